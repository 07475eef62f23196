#include "ui/ProcessRegistry.h"

namespace vestra {

MenuQueryHookFn MenuQueryHook;

int AskMenuQuery(int code, const std::string &text) {
    return MenuQueryHook ? MenuQueryHook(code, text) : 0;
}

ProcessRegistry &ProcessRegistry::Instance() {
    static ProcessRegistry registry;
    return registry;
}

bool ProcessRegistry::Register(const std::string &name, Factory factory) {
    if (name.empty() || !factory)
        return false;
    return factories_.emplace(name, std::move(factory)).second;
}

void ProcessRegistry::Unregister(const std::string &name) {
    factories_.erase(name);
}

bool ProcessRegistry::Contains(const std::string &name) const {
    return factories_.contains(name);
}

std::unique_ptr<IProcessScreen> ProcessRegistry::Create(const std::string &name) const {
    const auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : it->second();
}

} // namespace vestra
