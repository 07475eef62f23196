#pragma once
#include <string>
#include <vector>

namespace vestra {

// The process's busy (hourglass) cursor. A launch shows it while the screen runs, and a launch
// that finds it shown returns at once: it guards against launching from inside a launch.
class IBusyCursor {
public:
    virtual ~IBusyCursor() = default;
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

// The process's cursor; a plain flag until the program installs its own.
IBusyCursor &BusyCursor();
// Installs a cursor (not owned); nullptr restores the plain flag.
void SetBusyCursor(IBusyCursor *cursor);

// Parameter text to lines: split at "\r\n", "\r" or "\n"; empty lines are dropped.
std::vector<std::string> SplitParamLines(const std::string &text);

// Launches the screen registered under `name`: mode 1 modal, anything else modeless; the
// parameter lines get "FormStyle=2" (modal) or "FormStyle=0" added. → the screen's result, or
// -1 when the name is empty, a launch is running, nothing can be created under the name, or the
// screen throws (an error box for the last two). The program installs it as the ProcessLauncher
// hook.
int LaunchProcess(const std::string &name, int mode, const std::string &params);

extern const char *const kNoProcessInterface;

} // namespace vestra
