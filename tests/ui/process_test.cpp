#include "FakeDialogs.h"
#include "ui/ProcessLauncher.h"
#include "ui/ProcessRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vestra::test {
namespace {

// Records what one launch handed over; the cursor state is seen from inside Execute.
struct Seen {
    std::vector<std::string> params;
    bool modal = false;
    bool busyInside = false;
    int created = 0;
};

class RecordingScreen : public IProcessScreen {
public:
    RecordingScreen(Seen &seen, int result, bool fail)
        : seen_(seen), result_(result), fail_(fail) {}
    int Execute(bool modal) override {
        seen_.modal = modal;
        seen_.busyInside = BusyCursor().IsBusy();
        if (fail_)
            throw std::runtime_error("screen failed");
        return result_;
    }
    void SetParams(const std::vector<std::string> &lines) override { seen_.params = lines; }

private:
    Seen &seen_;
    int result_;
    bool fail_;
};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { Register("TestScreen", 1, false); }
    void TearDown() override {
        for (const char *name : {"TestScreen", "Failing", "Empty"})
            ProcessRegistry::Instance().Unregister(name);
        SetBusyCursor(nullptr);
    }
    void Register(const char *name, int result, bool fail) {
        ProcessRegistry::Instance().Register(name, [this, result, fail] {
            ++seen.created;
            return std::make_unique<RecordingScreen>(seen, result, fail);
        });
    }
    Seen seen;
    FakeDialogs dialogs;
};

TEST_F(LaunchTest, ModeDecidesModalityAndTheFormStyleLine) {
    struct Case {
        int mode;
        const char *params;
        bool modal;
        std::vector<std::string> lines;
    } cases[] = {
        {1,
         "SyoriType=3\rJyokenSet=1\rDataVerMajor=14",
         true,
         {"SyoriType=3", "JyokenSet=1", "DataVerMajor=14", "FormStyle=2"}},
        {0, "A=1\r\nB=2\n", false, {"A=1", "B=2", "FormStyle=0"}},
        {2, "", false, {"FormStyle=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(LaunchProcess("TestScreen", c.mode, c.params), 1);
        EXPECT_EQ(seen.modal, c.modal);
        EXPECT_EQ(seen.params, c.lines);
        EXPECT_TRUE(seen.busyInside);
        EXPECT_FALSE(BusyCursor().IsBusy());
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LaunchTest, RefusalsGiveMinusOne) {
    EXPECT_EQ(LaunchProcess("", 1, ""), -1);
    EXPECT_TRUE(dialogs.shown.empty());

    BusyCursor().SetBusy(true); // a launch is running
    EXPECT_EQ(LaunchProcess("TestScreen", 1, ""), -1);
    EXPECT_EQ(seen.created, 0);
    EXPECT_TRUE(BusyCursor().IsBusy()); // the running launch keeps its cursor
    BusyCursor().SetBusy(false);

    ProcessRegistry::Instance().Register("Empty", [] { return nullptr; });
    for (const char *name : {"HvUnknown", "Empty"}) {
        SCOPED_TRACE(name);
        dialogs.shown.clear();
        EXPECT_EQ(LaunchProcess(name, 1, "SyoriType=3"), -1);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error);
        EXPECT_EQ(dialogs.shown[0].text, kNoProcessInterface);
        EXPECT_FALSE(BusyCursor().IsBusy());
    }
}

TEST_F(LaunchTest, ResultPassesThroughAndAFailingScreenIsReported) {
    ProcessRegistry::Instance().Unregister("TestScreen");
    Register("TestScreen", 2, false);
    EXPECT_EQ(LaunchProcess("TestScreen", 1, ""), 2);
    Register("Failing", 1, true);
    EXPECT_EQ(LaunchProcess("Failing", 1, ""), -1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(dialogs.shown[0].text, "screen failed");
    EXPECT_FALSE(BusyCursor().IsBusy());
    EXPECT_EQ(LaunchProcess("TestScreen", 1, ""), 2); // not stuck behind the failed launch
}

TEST(ProcessRegistry, ANameIsTakenOnce) {
    ProcessRegistry &r = ProcessRegistry::Instance();
    auto none = [] { return std::unique_ptr<IProcessScreen>(); };
    EXPECT_TRUE(r.Register("Once", none));
    EXPECT_FALSE(r.Register("Once", none));
    EXPECT_FALSE(r.Register("", none));
    EXPECT_TRUE(r.Contains("Once"));
    r.Unregister("Once");
    EXPECT_FALSE(r.Contains("Once"));
}

TEST(MenuQueryHook, UnsetAnswersZero) {
    EXPECT_EQ(AskMenuQuery(10), 0);
    MenuQueryHook = [](int code, const std::string &) { return code == 10 ? 2 : 0; };
    EXPECT_EQ(AskMenuQuery(10), 2);
    MenuQueryHook = nullptr;
}

} // namespace
} // namespace vestra::test
