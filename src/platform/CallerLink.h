#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vestra::platform {

// The application that started this program and waits for its result. On X11 its window is an
// X window id; the message number is the caller's own and comes back in the notification.
struct CallerLink {
    unsigned long Window = 0;
    std::uint32_t Message = 0;
    int FunctionId = 0;
    std::string File; // the intermediate file the caller wants
};

// The one argument a caller passes: "window,message,function id,file". Missing fields are empty;
// the file is everything after the third comma up to a fourth. The first three must be decimal
// numbers in range (an empty one reads 0); nullopt otherwise.
std::optional<CallerLink> ParseCallerArgument(const std::string &argument);

// The atom of the result message (the ClientMessage's message_type).
constexpr const char *kCallerResultAtom = "VESTRA_RENDO_RESULT";

// Brings the caller's window forward (EWMH _NET_ACTIVE_WINDOW) and sends it the result as a
// ClientMessage of format 32: message_type kCallerResultAtom, data.l[0] = Message,
// data.l[1] = FunctionId, data.l[2] = resultCode. Does not wait for the caller. False when there
// is no window, no X display, or the window is gone; never throws, never ends the process.
bool NotifyCaller(const CallerLink &caller, int resultCode);

} // namespace vestra::platform
