#include "platform/CallerLink.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <memory>

namespace vestra::platform {

namespace {

// Field n (from 1) of text split at ","; empty when there are fewer.
std::string Field(const std::string &text, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const auto comma = text.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    const auto end = text.find(',', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

template <typename T> bool ToNumber(const std::string &text, T &value) {
    value = 0;
    if (text.empty())
        return true;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Xlib reports a vanished window through a process-wide handler that by default ends the
// process; this one only remembers that something failed.
bool xFailed = false;
int RememberXError(Display *, XErrorEvent *) {
    xFailed = true;
    return 0;
}

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};

} // namespace

std::optional<CallerLink> ParseCallerArgument(const std::string &argument) {
    CallerLink link;
    if (!ToNumber(Field(argument, 1), link.Window) || !ToNumber(Field(argument, 2), link.Message) ||
        !ToNumber(Field(argument, 3), link.FunctionId))
        return std::nullopt;
    link.File = Field(argument, 4);
    return link;
}

bool NotifyCaller(const CallerLink &caller, int resultCode) {
    if (caller.Window == 0)
        return false;
    // Without DISPLAY (Wayland only, a service, a terminal) the exit status is the only answer.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    Display *d = display.get();
    const Window window = caller.Window;
    xFailed = false;
    const auto previous = XSetErrorHandler(RememberXError);

    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 1; // source: an application
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);

    XEvent result{};
    result.xclient.type = ClientMessage;
    result.xclient.window = window;
    result.xclient.message_type = XInternAtom(d, kCallerResultAtom, False);
    result.xclient.format = 32;
    result.xclient.data.l[0] = static_cast<long>(caller.Message);
    result.xclient.data.l[1] = caller.FunctionId;
    result.xclient.data.l[2] = resultCode;
    const Status sent = XSendEvent(d, window, False, NoEventMask, &result);
    XSync(d, False);
    XSetErrorHandler(previous);
    return sent != 0 && !xFailed;
}

} // namespace vestra::platform
