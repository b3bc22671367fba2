// quavers.exe --door FILE as a Windows board runs it, under wine: the test
// is the board. It makes the caller's connection (a loopback TCP
// connection: the caller's end and the board's accepted SOCKET), marks the
// board's end inheritable, writes door32.sys with that handle on line 2 and
// starts the door with handles inherited; then reads what the caller gets.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Connection {
    SOCKET caller = INVALID_SOCKET, board = INVALID_SOCKET;
    ~Connection() {
        if (caller != INVALID_SOCKET) closesocket(caller);
        if (board != INVALID_SOCKET) closesocket(board);
    }
};

class Door : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }

    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        folder_ = std::string(temp) + "quavers-door-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder_.c_str(), nullptr);
        // the caller's connection, the board's end inheritable
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(listener, INVALID_SOCKET);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        line_.caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_EQ(connect(line_.caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        line_.board = accept(listener, nullptr, nullptr);
        closesocket(listener);
        ASSERT_NE(line_.board, INVALID_SOCKET);
        ASSERT_TRUE(
            SetHandleInformation(reinterpret_cast<HANDLE>(line_.board), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    }

    void TearDown() override {
        DeleteFileA((folder_ + "\\door32.sys").c_str());
        DeleteFileA((folder_ + "\\stderr.txt").c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    // door32.sys with these lines 1, 2, 9 and 10 (CR LF lines).
    std::string DropFile(int comm, const std::string& handle, int minutes, int emulation) const {
        return std::to_string(comm) + "\r\n" + handle + "\r\n38400\r\nThe Test Board\r\n7\r\nA Caller\r\ncaller\r\n" +
            "30\r\n" + std::to_string(minutes) + "\r\n" + std::to_string(emulation) + "\r\n1\r\n";
    }
    std::string BoardHandle() const { return std::to_string(static_cast<unsigned long long>(line_.board)); }

    void Write(const std::string& text) {
        HANDLE file = CreateFileA((folder_ + "\\door32.sys").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    // Starts quavers.exe --door ARGUMENT with handles inherited and
    // standard error to a file.
    PROCESS_INFORMATION Start(const std::string& argument) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE err = CreateFileA((folder_ + "\\stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = nullptr;
        start.hStdOutput = nullptr;
        start.hStdError = err;
        PROCESS_INFORMATION process{};
        std::string command = "\"" + std::string(QUAVERS_EXE) + "\" --door \"" + argument + "\"";
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
            process = PROCESS_INFORMATION{};
        CloseHandle(err);
        if (process.hThread) CloseHandle(process.hThread);
        return process;
    }

    // Reads as the caller until the door has ended; its exit code (-1:
    // still running after seconds, then ended; -2: not started).
    int Finish(PROCESS_INFORMATION& process, double seconds) {
        if (!process.hProcess) return -2;
        const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        int code = -1;
        while (static_cast<LONG>(end - GetTickCount()) > 0) {
            Receive(20);
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
                DWORD exit = 0;
                GetExitCodeProcess(process.hProcess, &exit);
                code = static_cast<int>(exit);
                break;
            }
        }
        if (code == -1) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        process.hProcess = nullptr;
        Receive(200);
        return code;
    }

    // Runs quavers.exe --door ARGUMENT to its end, reading as the caller.
    int RunDoor(const std::string& argument, double seconds) {
        PROCESS_INFORMATION process = Start(argument);
        return Finish(process, seconds);
    }

    // Reads as the caller until done(received) holds; false after seconds.
    template <typename Done>
    bool ReceiveUntil(Done done, double seconds) {
        const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
        while (!done(received_)) {
            if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
            Receive(20);
        }
        return true;
    }

    // What reaches the caller within milliseconds.
    void Receive(int milliseconds) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(line_.caller, &readable);
        timeval wait{0, milliseconds * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return;
        char bytes[4096];
        const int n = recv(line_.caller, bytes, sizeof bytes, 0);
        if (n > 0) received_.append(bytes, static_cast<size_t>(n));
    }

    std::string Errors() const {
        std::string text;
        HANDLE file = CreateFileA((folder_ + "\\stderr.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return text;
        char bytes[4096];
        DWORD n = 0;
        while (ReadFile(file, bytes, sizeof bytes, &n, nullptr) && n > 0) text.append(bytes, n);
        CloseHandle(file);
        return text;
    }

    // The board's end still carries the call: what the board sends now
    // reaches the caller.
    bool BoardStillHasTheCaller() {
        const std::string after = received_;
        static const char hello[] = "back at the board";
        if (send(line_.board, hello, sizeof hello - 1, 0) != static_cast<int>(sizeof hello - 1)) return false;
        for (int i = 0; i < 50 && received_.find(hello, after.size()) == std::string::npos; ++i) Receive(100);
        return received_.find(hello, after.size()) != std::string::npos;
    }

    std::string folder_;
    Connection line_;
    std::string received_;
};

TEST_F(Door, MalformedDropFilesGetOneLineOnStandardErrorAndNothingToTheCaller) {
    const std::string good = DropFile(2, BoardHandle(), 30, 1);
    // an open handle that the door inherits, but a file's, not a socket's
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA((folder_ + "\\other.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string fileHandle = std::to_string(reinterpret_cast<unsigned long long>(file));
    struct Case {
        const char* name;
        std::string text;  // empty: no file at all
    };
    const Case cases[] = {
        {"missing", ""},
        {"missing lines", good.substr(0, good.find("A Caller"))},
        {"a handle that is no socket", DropFile(2, "4242", 30, 1)},
        {"a file's handle", DropFile(2, fileHandle, 30, 1)},
        {"a handle that is not a number", DropFile(2, "COM1", 30, 1)},
        {"binary", std::string("MZ\x90\0\x03\0\0\0", 8) + good},
        {"huge", good + std::string(1 << 20, 'x')},
        {"an emulation past 4", DropFile(2, BoardHandle(), 30, 9)},
        {"a serial line", DropFile(1, "1", 30, 1)},
        {"local (standard streams, which the Windows program does not serve)", DropFile(0, "0", 30, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA((folder_ + "\\door32.sys").c_str());
        if (!c.text.empty()) Write(c.text);
        received_.clear();
        EXPECT_EQ(RunDoor(folder_ + "\\door32.sys", 30), 2);
        const std::string errors = Errors();
        EXPECT_EQ(errors.rfind("quavers: --door: ", 0), 0u) << errors;
        EXPECT_EQ(errors.find("\r\n"), errors.size() - 2) << "not one line: " << errors;
        EXPECT_EQ(received_, "");
    }
    CloseHandle(file);
    DeleteFileA((folder_ + "\\other.txt").c_str());
    EXPECT_TRUE(BoardStillHasTheCaller());
}

TEST_F(Door, ACallerWithoutAnsiGetsOneLineAndTheBoardKeepsTheCall) {
    // the drop file's name in another case of letters, found through its folder
    Write(DropFile(2, BoardHandle(), 30, 0));
    MoveFileA((folder_ + "\\door32.sys").c_str(), (folder_ + "\\DOOR32.SYS").c_str());
    EXPECT_EQ(RunDoor(folder_, 30), 0) << Errors();
    EXPECT_EQ(received_, "This show needs an ANSI terminal; set your terminal to ANSI and call again.\r\n");
    EXPECT_EQ(Errors(), "");
    EXPECT_TRUE(BoardStillHasTheCaller());
}

TEST_F(Door, AnAnsiCallerSeesTheShowAndEscEndsItWithTheFarewell) {
    Write(DropFile(2, BoardHandle(), 30, 1));
    // the door in the background while the test reads as the caller
    PROCESS_INFORMATION process = Start(folder_ + "\\door32.sys");
    ASSERT_NE(process.hProcess, nullptr);
    // the ANSI-BBS picture: CP437 half blocks in the 16 colours, no UTF-8
    // and no 256 colours
    EXPECT_TRUE(ReceiveUntil([](const std::string& got) { return got.size() > 20000; }, 60));
    EXPECT_NE(received_.find_first_of("\xdf\xdc"), std::string::npos);
    EXPECT_EQ(received_.find("\xe2\x96"), std::string::npos);
    EXPECT_EQ(received_.find("38;5;"), std::string::npos);
    // cursor keys are not Esc
    send(line_.caller, "\x1b[A\x1bOB", 6, 0);
    ReceiveUntil([](const std::string&) { return false; }, 1.5);
    EXPECT_EQ(received_.find("0531-748261"), std::string::npos) << "a cursor key ended the show";
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    send(line_.caller, "\x1b", 1, 0);
    EXPECT_TRUE(ReceiveUntil([](const std::string& got) { return got.find("0531-748261") != std::string::npos; }, 30))
        << "no farewell";
    EXPECT_EQ(Finish(process, 30), 0) << Errors();
    EXPECT_TRUE(BoardStillHasTheCaller());
}

TEST_F(Door, TheShowEndsBeforeTheCallersMinutesDo) {
    // no time left: nothing at all; one minute: the show ends itself 15 s
    // before it is up, with the farewell
    Write(DropFile(2, BoardHandle(), 0, 1));
    EXPECT_EQ(RunDoor(folder_ + "\\door32.sys", 30), 0);
    EXPECT_EQ(received_, "");
    Write(DropFile(2, BoardHandle(), 1, 1));
    EXPECT_EQ(RunDoor(folder_ + "\\door32.sys", 58), 0) << Errors();
    EXPECT_NE(received_.find("0531-748261"), std::string::npos) << "no farewell";
    EXPECT_TRUE(BoardStillHasTheCaller());
}

}  // namespace
