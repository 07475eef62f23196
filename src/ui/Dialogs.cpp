#include "ui/Dialogs.h"

#include <algorithm>
#include <iostream>

namespace vestra {
namespace {
StderrDialogs g_stderrDialogs;
IDialogs *g_dialogs = &g_stderrDialogs;

const char *KindLabel(MsgKind kind) {
    switch (kind) {
    case MsgKind::Warning:
        return "警告";
    case MsgKind::Error:
        return "エラー";
    case MsgKind::Information:
        return "情報";
    case MsgKind::Confirmation:
        return "確認";
    }
    return "";
}
} // namespace

IDialogs &Dialogs() {
    return *g_dialogs;
}
void SetDialogs(IDialogs *dialogs) {
    g_dialogs = dialogs ? dialogs : &g_stderrDialogs;
}

MsgResult StderrDialogs::MessageBox(MsgKind kind, const std::string &caption,
                                    const std::string &text, MsgButtons, MsgResult defaultButton) {
    std::string body = text;
    std::replace(body.begin(), body.end(), '\r', '\n');
    std::cerr << "[" << KindLabel(kind) << "] ";
    if (!caption.empty())
        std::cerr << caption << ": ";
    std::cerr << body << std::endl;
    return defaultButton;
}

} // namespace vestra
