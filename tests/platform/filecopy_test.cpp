#include "TempDir.h"
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vestra::platform {
namespace {

namespace fs = std::filesystem;

TEST(CopyFileOverwrite, ReplacesTheDestination) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "a", "new");
    test::WriteFileBytes(dir / "b", "old");
    EXPECT_TRUE(CopyFileOverwrite((dir / "a").string(), (dir / "b").string()));
    EXPECT_EQ(test::ReadFileBytes(dir / "b"), "new");
    EXPECT_TRUE(CopyFileOverwrite((dir / "a").string(), (dir / "c").string()));
    EXPECT_EQ(test::ReadFileBytes(dir / "c"), "new");
    EXPECT_FALSE(CopyFileOverwrite((dir / "none").string(), (dir / "d").string()));
    EXPECT_FALSE(fs::exists(dir / "d"));
}

// A reader that has the destination open keeps reading the old file: the new one took its place
// instead of being written into it.
TEST(CopyFileOverwrite, TheNewFileTakesThePlaceOfTheOld) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "a", std::string(200000, 'n'));
    test::WriteFileBytes(dir / "b", "old");
    const int reader = ::open((dir / "b").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(CopyFileOverwrite((dir / "a").string(), (dir / "b").string()));
    char buf[8] = {};
    EXPECT_EQ(::pread(reader, buf, sizeof buf, 0), 3);
    EXPECT_EQ(std::string(buf, 3), "old");
    ::close(reader);
    EXPECT_EQ(test::ReadFileBytes(dir / "b").size(), 200000u);
}

TEST(CopyFileOverwrite, AFailedCopyLeavesTheDestinationAndNoTemporaryFile) {
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    test::WriteFileBytes(dir / "b", "old");
    // A folder cannot be read as a file.
    EXPECT_FALSE(CopyFileOverwrite((dir / "folder").string(), (dir / "b").string()));
    EXPECT_EQ(test::ReadFileBytes(dir / "b"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

} // namespace
} // namespace vestra::platform
