#pragma once
#include "ui/Dialogs.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace vestra::test {

// Records every message box and answers from a queue (the default button when it runs dry).
// Installs itself as the process's dialog layer for its lifetime.
class FakeDialogs : public IDialogs {
public:
    struct Shown {
        MsgKind kind;
        std::string caption;
        std::string text;
        MsgButtons buttons;
    };

    FakeDialogs() { SetDialogs(this); }
    ~FakeDialogs() override { SetDialogs(nullptr); }
    FakeDialogs(const FakeDialogs &) = delete;
    FakeDialogs &operator=(const FakeDialogs &) = delete;

    MsgResult MessageBox(MsgKind kind, const std::string &caption, const std::string &text,
                         MsgButtons buttons, MsgResult defaultButton) override {
        shown.push_back({kind, caption, text, buttons});
        if (answers.empty())
            return defaultButton;
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    void ShowProgress(const std::string &caption, const std::string &text) override {
        progress.push_back(caption + ": " + text);
        ++progressDepth;
    }
    void HideProgress() override { --progressDepth; }
    void ProgressCount(long long done) override { progressSteps.emplace_back(done, expected); }
    void ProgressTotal(long long total) override { expected = total; }
    bool ShowsProgressCount() const override { return showsCount; }
    bool showsCount = true;

    std::vector<Shown> shown;
    std::deque<MsgResult> answers;
    std::vector<std::string> progress;
    int progressDepth = 0;
    long long expected = 0;
    std::vector<std::pair<long long, long long>> progressSteps; // done, the total then
};

} // namespace vestra::test
