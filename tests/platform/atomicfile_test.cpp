#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "util/Exception.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vestra::platform {
namespace {

namespace fs = std::filesystem;

std::size_t EntryCount(const fs::path &dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, WithoutCommitNothingChanges) {
    test::TempDir dir;
    const auto target = dir / "a.txt";
    test::WriteFileBytes(target, "old");
    {
        TAtomicFile file(target.string());
        file.Write("new content");
        EXPECT_EQ(EntryCount(dir.path()), 2u); // the temporary file sits beside the target
    }
    EXPECT_EQ(test::ReadFileBytes(target), "old");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(AtomicFile, CommitReplacesAndCreates) {
    test::TempDir dir;
    const auto existing = dir / "a.txt";
    test::WriteFileBytes(existing, "old");
    WriteFileAtomic(existing.string(), "new");
    WriteFileAtomic((dir / "b.txt").string(), std::string("\0\x87\x8A", 3));
    EXPECT_EQ(test::ReadFileBytes(existing), "new");
    EXPECT_EQ(test::ReadFileBytes(dir / "b.txt"), std::string("\0\x87\x8A", 3));
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

TEST(AtomicFile, RefusesWhatCannotBeReplaced) {
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    test::WriteFileBytes(dir / "ro.txt", "keep");
    fs::permissions(dir / "ro.txt", fs::perms::owner_read);
    for (const auto &target : {dir / "folder", dir / "ro.txt", dir / "missing" / "x.txt"}) {
        try {
            WriteFileAtomic(target.string(), "new");
            ADD_FAILURE() << "no exception for " << target;
        } catch (const Exception &e) {
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "ro.txt"), "keep");
    EXPECT_EQ(EntryCount(dir.path()), 2u);
}

} // namespace
} // namespace vestra::platform
