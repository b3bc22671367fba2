// What the Windows program's window and its screen saver share: a runtime
// screen whose loop is the thread's Win32 message loop around one window of
// a class of its own, woken by a posted message, and that paints the show's
// picture letterboxed in its 4:3 viewport through the shared pixel path
// (parts::PixelPath: only the rows that changed since the last frame are
// converted, scaled and put up).
//
// Keys: Windows hands them over one message at a time. The set-1 bytes of
// the messages waiting at once go to the key table as one batch, as the
// other hosts deliver theirs (a press and its release in one batch are
// seen by a frame, platform/parts/key_batches.h); a batch that ends in a
// press waits a few milliseconds for a release sent with it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/parts/picture_fit.h"
#include "platform/parts/pixel_path.h"
#include "platform/runtime/screen.h"

namespace windows {

// Fills what lies outside viewport v in a client area of width x height
// black: the letterbox.
void FillLetterbox(HDC dc, int width, int height, const parts::Viewport& v);

class MessageWindow : public runtime::Screen {
public:
    // How long a batch that ends in a key press waits for more messages.
    static constexpr DWORD PressCompanionMs = 8;

    ~MessageWindow() override;

    // The message loop until the show is done; the keys of the messages
    // waiting at once go to the key table as one batch.
    void Run() override;
    // Any thread: the loop looks at the mailbox soon.
    void Wake() override;

protected:
    explicit MessageWindow(runtime::Mailbox& mailbox) : Screen(mailbox) {}

    // Registers the window class name (once per process) with this
    // program's icon and the arrow cursor; WM_PAINT paints everything.
    static void RegisterWindowClass(const wchar_t* name, UINT style);
    // Creates the window of class name, whose messages go to Handle; false
    // when Windows refuses.
    bool CreateMessageWindow(DWORD exStyle, const wchar_t* name, DWORD style, int x, int y, int width, int height,
                             HWND parent);

    // The window's messages, but for the wake message (Serve).
    virtual LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // The hand-off with the show; the loop ends once the show is done.
    void Serve();

    // The key bytes for the batch being gathered.
    void QueueKeys(const uint8_t* bytes, size_t count) { keys_.insert(keys_.end(), bytes, bytes + count); }

    // The viewport in the client area now.
    parts::Viewport ClientViewport(int& width, int& height) const;
    // Paints the letterbox black and the viewport with the newest frame
    // shown (black without one or when picture is false). changedOnly: put
    // up only the rows that changed since the last paint (a new frame), not
    // the whole picture (WM_PAINT).
    void PaintPicture(HDC dc, bool picture, bool changedOnly);

    HWND window_ = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Dispatches the messages waiting now; false once WM_QUIT came.
    bool DispatchWaiting();
    void DeliverKeys();

    std::atomic<bool> wakePending_{false};
    std::vector<uint8_t> keys_;
    parts::PixelPath path_;
    bool letterboxDrawn_ = false;
};

}  // namespace windows
