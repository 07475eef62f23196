#include "TempDir.h"
#include "platform/Machine.h"
#include "platform/NamedMutex.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestra::platform {
namespace {

namespace fs = std::filesystem;

// The machine of the test: every runtime file under one temporary root.
class NamedMutexTest : public ::testing::Test {
protected:
    test::TempDir root;
    ScopedMachine machine{std::make_unique<LinuxMachine>([this](const std::string &name) {
        return name == "VESTRA_ROOT" ? std::optional<std::string>(root.str()) : std::nullopt;
    })};
    fs::path LockFile(const std::string &name) const { return root / "run" / (name + ".lock"); }
};

TEST_F(NamedMutexTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    EXPECT_FALSE(NamedMutex::IsHeld("VESTRA_RENDO"));
    {
        NamedMutex first("VESTRA_RENDO");
        EXPECT_TRUE(NamedMutex::IsHeld("VESTRA_RENDO"));
        EXPECT_THROW(NamedMutex("VESTRA_RENDO"), NamedMutexHeld);
        EXPECT_FALSE(NamedMutex::IsHeld("CORVALO000")); // names are independent
        NamedMutex moved(std::move(first));
        EXPECT_TRUE(NamedMutex::IsHeld("VESTRA_RENDO"));
    }
    EXPECT_FALSE(NamedMutex::IsHeld("VESTRA_RENDO"));
    EXPECT_NO_THROW(NamedMutex("VESTRA_RENDO"));
}

TEST_F(NamedMutexTest, TestingANameLeavesNoFile) {
    EXPECT_FALSE(NamedMutex::IsHeld("CORVALO_TOOLS"));
    EXPECT_FALSE(fs::exists(LockFile("CORVALO_TOOLS")));
}

TEST_F(NamedMutexTest, TheLockFolderIsPrivate) {
    NamedMutex m("VESTRA_RENDO");
    struct stat st {};
    ASSERT_EQ(::stat((root / "run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(NamedMutexTest, AFolderOthersMayWriteIsRefused) {
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::all);
    EXPECT_THROW(NamedMutex("VESTRA_RENDO"), std::runtime_error);
    fs::remove(root / "run");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "run");
    EXPECT_THROW(NamedMutex::IsHeld("VESTRA_RENDO"), std::runtime_error);
}

TEST_F(NamedMutexTest, NamesThatAreNotPlainFileNamesAreRefused) {
    for (const char *name : {"", "../x", "a/b", ".hidden", "sp ace"})
        EXPECT_THROW(NamedMutex{name}, std::runtime_error) << name;
}

// A process that holds the name and dies without any clean-up leaves nothing behind.
TEST_F(NamedMutexTest, AHolderThatDiesReleasesTheName) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex m("VESTRA_RENDO");
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_TRUE(NamedMutex::IsHeld("VESTRA_RENDO"));
    EXPECT_THROW(NamedMutex("VESTRA_RENDO"), NamedMutexHeld);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(NamedMutex::IsHeld("VESTRA_RENDO"));
    EXPECT_NO_THROW(NamedMutex("VESTRA_RENDO"));
}

} // namespace
} // namespace vestra::platform
