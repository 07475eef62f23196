#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vestra {

// What every screen that can be launched by name implements: it takes the parameter lines of
// one launch ("name=value") and then runs. The launcher destroys the object when Execute
// returns, so a screen shown modeless keeps its window alive by itself and frees it on closing.
class IProcessScreen {
public:
    virtual ~IProcessScreen() = default;
    // Shows the screen (and waits when modal) → 1 OK, other values cancel or failure, -1 when it
    // refuses to open.
    virtual int Execute(bool modal) = 0;
    virtual void SetParams(const std::vector<std::string> &lines) = 0;
};

// The process-wide table of screens by registered name. Screens register once, at program
// initialisation; a name is taken only once.
class ProcessRegistry {
public:
    // Creates a fresh screen for one launch; may give nullptr when the screen cannot be made.
    using Factory = std::function<std::unique_ptr<IProcessScreen>()>;

    static ProcessRegistry &Instance();

    // False (and nothing changes) when the name is empty or already registered.
    bool Register(const std::string &name, Factory factory);
    // Forgets a name (tests and programs that register a screen of their own).
    void Unregister(const std::string &name);
    bool Contains(const std::string &name) const;
    // nullptr for an unknown name or when the factory makes nothing.
    std::unique_ptr<IProcessScreen> Create(const std::string &name) const;

private:
    std::map<std::string, Factory> factories_;
};

// Framework hook through which screens ask the host (code, optional text) → count; code 10 asks
// how many screens other than the menu are open. Unset means 0.
using MenuQueryHookFn = std::function<int(int code, const std::string &text)>;
extern MenuQueryHookFn MenuQueryHook;
// MenuQueryHook's answer, 0 while it is unset.
int AskMenuQuery(int code, const std::string &text = {});

} // namespace vestra
