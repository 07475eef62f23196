#include "FakeDialogs.h"
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

namespace vestra::test {
namespace {

TEST(StderrDialogs, PrintsEachCarriageReturnAsALineBreakAndTakesTheDefault) {
    StderrDialogs dialogs;
    testing::internal::CaptureStderr();
    const MsgResult answer = dialogs.MessageBox(MsgKind::Confirmation, "題名", "一行目\r二行目",
                                                MsgButtons::YesNo, MsgResult::No);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, MsgResult::No);
    EXPECT_EQ(printed, "[確認] 題名: 一行目\n二行目\n");
}

// On a terminal: one line rewritten when the percentage changes, cleared before a message and at
// the end; elsewhere nothing.
TEST(StderrDialogs, ProgressLineOnlyOnATerminal) {
    for (const bool terminal : {true, false}) {
        StderrDialogs dialogs(terminal);
        testing::internal::CaptureStderr();
        dialogs.ShowProgress("作成中", "");
        dialogs.ProgressCount(7); // nothing expected yet
        dialogs.ProgressTotal(200);
        dialogs.ProgressCount(0);
        dialogs.ProgressCount(1); // still 0 %
        dialogs.ProgressCount(100);
        dialogs.MessageBox(MsgKind::Error, "", "x", MsgButtons::Ok, MsgResult::Ok);
        dialogs.ProgressCount(300);
        dialogs.HideProgress();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, terminal ? "\r作成中 0 / 200 件 (0%)\r作成中 100 / 200 件 (50%)"
                                      "\r\x1b[K[エラー] x\n\r作成中 300 / 200 件 (100%)\r\x1b[K"
                                    : "[エラー] x\n");
    }
}

TEST(Dialogs, InstalledLayerAnswersUntilRemoved) {
    {
        FakeDialogs fake;
        fake.answers.push_back(MsgResult::Yes);
        EXPECT_EQ(Dialogs().MessageBox(MsgKind::Warning, "", "a", MsgButtons::YesNo, MsgResult::No),
                  MsgResult::Yes);
        {
            ProgressScope progress("題名", "処理中");
            EXPECT_EQ(fake.progressDepth, 1);
            EXPECT_EQ(fake.progress.back(), "題名: 処理中");
        }
        EXPECT_EQ(fake.progressDepth, 0);
        ASSERT_EQ(fake.shown.size(), 1u);
        EXPECT_EQ(fake.shown[0].text, "a");
    }
    EXPECT_NE(dynamic_cast<StderrDialogs *>(&Dialogs()), nullptr);
}

} // namespace
} // namespace vestra::test
