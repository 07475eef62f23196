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
