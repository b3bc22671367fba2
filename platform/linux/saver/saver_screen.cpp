#include "platform/linux/saver/saver_screen.h"

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <vector>

#include "platform/parts/palette.h"
#include "platform/parts/picture_fit.h"
#include "platform/parts/pixel_path.h"

// Xlib last: it defines None, Bool and Status as macros
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

namespace saver {

namespace {

// The window is someone else's: it may go away at any moment, and every
// request about it then fails. Those failures are not fatal; the last one
// is kept for the checks at start-up.
int lastError = 0;
int KeepError(Display*, XErrorEvent* event) {
    lastError = event->error_code;
    return 0;
}

// The largest picture drawn: 8 times 320 x 240, as the terminal's pictures
// (a larger one would cost more than it shows, and a window of 32767 x
// 32767 would take 4 GB). A larger window gets it centred, letterboxed.
constexpr int MostWidth = FrameWidth * 8, MostHeight = parts::FourByThreeHeight * 8;

parts::Viewport FitWithin(int width, int height) {
    const int w = width < MostWidth ? width : MostWidth, h = height < MostHeight ? height : MostHeight;
    parts::Viewport v = parts::FitFourByThree(w, h);
    v.x += (width - w) / 2;
    v.y += (height - h) / 2;
    return v;
}

// A picture that cannot be made ends the run with one line, never an abort.
[[noreturn]] void NoMemoryFor(int width, int height) {
    const std::string line =
        "quavers: no memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
}

bool LittleEndian() {
    const uint32_t one = 1;
    return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

class SaverScreen final : public runtime::Screen {
public:
    SaverScreen(runtime::Mailbox& mailbox, Display* x, Window window, const XWindowAttributes& attributes, int wake)
        : Screen(mailbox),
          x_(x),
          window_(window),
          visual_(attributes.visual),
          depth_(attributes.depth),
          width_(attributes.width),
          height_(attributes.height),
          mapped_(attributes.map_state != IsUnmapped),
          hidden_(!mapped_),
          wake_(wake) {
        gc_ = XCreateGC(x_, window_, 0, nullptr);
        XSetForeground(x_, gc_, 0);  // black in true colour
        shared_ = XShmQueryExtension(x_) && ImageByteOrder(x_) == (LittleEndian() ? LSBFirst : MSBFirst);
    }

    ~SaverScreen() override {
        FreeImage();
        XFreeGC(x_, gc_);
        XSelectInput(x_, window_, NoEventMask);
        XCloseDisplay(x_);
        close(wake_);
    }

    void Wake() override {
        const uint64_t one = 1;
        // a full counter already wakes the loop
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    }

    void Run() override {
        for (;;) {
            while (XPending(x_)) {
                XEvent event;
                XNextEvent(x_, &event);
                Handle(event);
            }
            Service();
            if (mailbox().ShowDone()) return;
            // drawing may have read events into the queue
            if (XQLength(x_) > 0) continue;
            pollfd ready[2] = {{ConnectionNumber(x_), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (poll(ready, 2, -1) <= 0) continue;
            if (ready[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = read(wake_, &count, sizeof count);
            }
        }
    }

private:
    void EnterGraphics() override {
        letterbox_ = true;
        mailbox().SetHidden(hidden_);
        DrawFrame();
    }

    void LeaveGraphics() override { mailbox().SetHidden(false); }

    // Draws shown(), or black before the first frame.
    void DrawFrame() override {
        if (hidden_ || gone_) return;
        static const vga::Palette black;
        const vga::Palette& palette = hasFrame() ? shown().palette : black;
        const parts::Viewport v = FitWithin(width_, height_);
        if (!image_ || image_->width != v.width || image_->height != v.height) {
            FreeImage();
            if (!MakeImage(v.width, v.height)) NoMemoryFor(v.width, v.height);
            path_.Resize(v.width, v.height);
            path_.Invalidate();
            letterbox_ = true;
        }
        path_.Draw(shown().frame, palette, reinterpret_cast<uint32_t*>(image_->data), image_->bytes_per_line);
        // the whole picture after a change of size or an exposure, else
        // the rows that changed
        auto put = [&](const parts::RowSpan& span) {
            const unsigned rows = static_cast<unsigned>(span.count);
            if (segment_.shmaddr)
                XShmPutImage(x_, window_, gc_, image_, 0, span.first, v.x, v.y + span.first,
                             static_cast<unsigned>(v.width), rows, False);
            else
                XPutImage(x_, window_, gc_, image_, 0, span.first, v.x, v.y + span.first,
                          static_cast<unsigned>(v.width), rows);
        };
        if (letterbox_) {
            const parts::Letterbox box = parts::LetterboxAround(width_, height_, v);
            XRectangle bars[4];
            for (int i = 0; i < box.count; ++i)
                bars[i] = XRectangle{static_cast<short>(box.bars[i].x), static_cast<short>(box.bars[i].y),
                                     static_cast<unsigned short>(box.bars[i].width),
                                     static_cast<unsigned short>(box.bars[i].height)};
            if (box.count) XFillRectangles(x_, window_, gc_, bars, box.count);
            letterbox_ = false;
            put(parts::RowSpan{0, v.height});
        } else {
            for (const parts::RowSpan& span : path_.changed()) put(span);
        }
        // the server has the picture before the buffer is written again,
        // and a slow server slows the drawing instead of queueing frames
        XSync(x_, False);
    }

    // An image of width x height in the window's format: in shared memory
    // when the server offers it, else in this process's memory.
    bool MakeImage(int width, int height) {
        if (shared_) {
            image_ = XShmCreateImage(x_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image_ && image_->bits_per_pixel == 32) {
                const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height);
                segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
                if (segment_.shmid >= 0) {
                    void* address = shmat(segment_.shmid, nullptr, 0);
                    segment_.shmaddr = address == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(address);
                    segment_.readOnly = False;
                    lastError = 0;
                    const bool attached = segment_.shmaddr && XShmAttach(x_, &segment_);
                    XSync(x_, False);
                    // gone from the system once both sides let go, whatever
                    // way this process ends
                    shmctl(segment_.shmid, IPC_RMID, nullptr);
                    if (attached && lastError == 0) {
                        image_->data = segment_.shmaddr;
                        return true;
                    }
                    if (segment_.shmaddr) shmdt(segment_.shmaddr);
                }
            }
            if (image_) XDestroyImage(image_);
            image_ = nullptr;
            segment_ = XShmSegmentInfo{};
            shared_ = false;  // a server that refused once refuses again
        }
        image_ = XCreateImage(x_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!image_) return false;
        if (image_->bits_per_pixel != 32) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        // the pixels are written as this processor's words; Xlib reorders
        // them for a server of the other byte order
        image_->byte_order = LittleEndian() ? LSBFirst : MSBFirst;
        memory_.assign(static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(height) / 4, 0);
        image_->data = reinterpret_cast<char*>(memory_.data());
        return true;
    }

    void FreeImage() {
        if (!image_) return;
        if (segment_.shmaddr) {
            XShmDetach(x_, &segment_);
            XSync(x_, False);
            shmdt(segment_.shmaddr);
            segment_ = XShmSegmentInfo{};
        }
        image_->data = nullptr;  // not Xlib's to free
        XDestroyImage(image_);
        image_ = nullptr;
    }

    void UpdateHidden() {
        const bool hidden = !mapped_ || obscured_;
        if (hidden == hidden_) return;
        hidden_ = hidden;
        mailbox().SetHidden(hidden);
        if (!hidden) {
            letterbox_ = true;
            DrawFrame();
        }
    }

    void Handle(const XEvent& event) {
        if (event.xany.window != window_) return;
        switch (event.type) {
        case ConfigureNotify:
            if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
                width_ = event.xconfigure.width;
                height_ = event.xconfigure.height;
                letterbox_ = true;
                DrawFrame();
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) {
                letterbox_ = true;
                DrawFrame();
            }
            break;
        case MapNotify:
            mapped_ = true;
            UpdateHidden();
            break;
        case UnmapNotify:
            mapped_ = false;
            UpdateHidden();
            break;
        case VisibilityNotify:
            obscured_ = event.xvisibility.state == VisibilityFullyObscured;
            UpdateHidden();
            break;
        case DestroyNotify:
            // nowhere left to draw: the show ends
            gone_ = true;
            mailbox().RequestQuit();
            break;
        default: break;
        }
    }

    Display* x_;
    Window window_;
    Visual* visual_;
    int depth_;
    int width_, height_;
    bool mapped_;
    bool obscured_ = false;
    bool hidden_ = false;
    bool gone_ = false;
    bool letterbox_ = true;
    int wake_;
    GC gc_ = nullptr;
    bool shared_ = false;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    std::vector<uint32_t> memory_;  // the image's pixels when not shared
    parts::PixelPath path_;
};

std::string Hex(uint32_t id) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

}  // namespace

void ClearRootWindow() {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return;
    XClearWindow(x, DefaultRootWindow(x));
    XSync(x, False);
    XCloseDisplay(x);
}

std::unique_ptr<runtime::Screen> OpenSaverScreen(runtime::Mailbox& mailbox, const Target& target,
                                                 std::string& refusal) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        const char* name = XDisplayName(nullptr);
        refusal = std::string("quavers: cannot open the X display '") + (name ? name : "") + "'\n";
        return nullptr;
    }
    XSetErrorHandler(KeepError);
    const Window window =
        target.kind == Target::Kind::Window ? static_cast<Window>(target.window) : DefaultRootWindow(x);
    const std::string named = target.kind == Target::Kind::Window
        ? Hex(target.window) + " (" + target.source + ")"
        : Hex(static_cast<uint32_t>(window)) + " (the root window)";
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, window, &attributes)) {
        refusal = "quavers: no window " + named + "\n";
        XCloseDisplay(x);
        return nullptr;
    }
    const Visual* visual = attributes.visual;
    if (!visual || visual->c_class != TrueColor || (attributes.depth != 24 && attributes.depth != 32) ||
        visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        refusal = "quavers: window " + named + " is not 24-bit true colour (depth " + std::to_string(attributes.depth) +
            "); quavers cannot draw there\n";
        XCloseDisplay(x);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        refusal = "quavers: no event descriptor\n";
        XCloseDisplay(x);
        return nullptr;
    }
    // no keys, no pointer: the daemon owns the input
    lastError = 0;
    XSelectInput(x, window, StructureNotifyMask | VisibilityChangeMask | ExposureMask);
    XSync(x, False);
    if (lastError != 0) {
        // gone between the two requests
        refusal = "quavers: no window " + named + "\n";
        close(wake);
        XCloseDisplay(x);
        return nullptr;
    }
    return std::make_unique<SaverScreen>(mailbox, x, window, attributes, wake);
}

}  // namespace saver
