#include "ui/Dialogs.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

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

StderrDialogs::StderrDialogs() : progressLine_(::isatty(STDERR_FILENO) == 1) {}

MsgResult StderrDialogs::MessageBox(MsgKind kind, const std::string &caption,
                                    const std::string &text, MsgButtons, MsgResult defaultButton) {
    ClearProgressLine();
    std::string body = text;
    std::replace(body.begin(), body.end(), '\r', '\n');
    std::cerr << "[" << KindLabel(kind) << "] ";
    if (!caption.empty())
        std::cerr << caption << ": ";
    std::cerr << body << std::endl;
    return defaultButton;
}

void StderrDialogs::ShowProgress(const std::string &caption, const std::string &) {
    caption_ = caption;
    expected_ = 0;
    percent_ = -1;
}

void StderrDialogs::HideProgress() {
    ClearProgressLine();
    percent_ = -1;
}

void StderrDialogs::ProgressTotal(long long expected) {
    expected_ = expected;
}

void StderrDialogs::ProgressCount(long long done) {
    if (!progressLine_ || expected_ <= 0)
        return;
    const int percent = static_cast<int>(std::clamp(done, 0LL, expected_) * 100 / expected_);
    if (percent == percent_)
        return;
    percent_ = percent;
    shown_ = true;
    std::cerr << "\r" << caption_ << " " << done << " / " << expected_ << " 件 (" << percent << "%)"
              << std::flush;
}

void StderrDialogs::ClearProgressLine() {
    if (!shown_)
        return;
    shown_ = false;
    std::cerr << "\r\x1b[K" << std::flush;
}

} // namespace vestra
