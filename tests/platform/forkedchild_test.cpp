// Helper processes made by fork: the child's exit status, records over pipes both ways, and a
// record cut short.
#include "platform/ForkedChild.h"
#include "platform/Termination.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vestra::platform {
namespace {

using test::TempDir;
using test::WriteFileBytes;

int ExitStatus(pid_t pid) {
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw))
        return -1;
    return WEXITSTATUS(raw);
}

TEST(ForkedChild, RecordsTravelBothWaysAndTheBodyGivesTheStatus) {
    int down[2], up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    const pid_t pid = ForkChild(
        [&] {
            std::vector<std::string> fields;
            int echoed = 0;
            while (ReadRecord(down[0], fields)) {
                fields.push_back(std::to_string(fields.size()));
                if (!WriteRecord(up[1], fields))
                    return 3;
                ++echoed;
            }
            return echoed;
        },
        {down[1], up[0]});
    ::close(down[0]);
    ::close(up[1]);
    const std::vector<std::vector<std::string>> records = {
        {"1001", "/data/0001", "/out/1001.xml"},
        {},
        {"", std::string("a\0b\n\xff", 5), std::string(100000, 'x')},
    };
    for (const auto &sent : records) {
        ASSERT_TRUE(WriteRecord(down[1], sent));
        std::vector<std::string> back;
        ASSERT_TRUE(ReadRecord(up[0], back));
        std::vector<std::string> expected = sent;
        expected.push_back(std::to_string(sent.size()));
        EXPECT_EQ(back, expected);
    }
    ::close(down[1]);
    EXPECT_EQ(ExitStatus(pid), static_cast<int>(records.size()));
    std::vector<std::string> none;
    EXPECT_FALSE(ReadRecord(up[0], none));
    ::close(up[0]);
}

TEST(ForkedChild, ARecordCutShortIsRefused) {
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"length only", std::string("\x08\0\0\0", 4)},
        {"field longer than the record", std::string("\x08\0\0\0\x01\0\0\0\x09\0\0\0", 12)},
        {"bytes left over", std::string("\x09\0\0\0\x00\0\0\0x\0\0\0\0", 13)},
    };
    for (const Case &c : cases) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        ASSERT_EQ(::write(p[1], c.bytes.data(), c.bytes.size()),
                  static_cast<ssize_t>(c.bytes.size()));
        ::close(p[1]);
        std::vector<std::string> fields;
        EXPECT_FALSE(ReadRecord(p[0], fields)) << c.name;
        ::close(p[0]);
    }
}

// A stopped child cleans up what it registered itself, never what the parent registered.
TEST(ForkedChild, StoppedChildCleansOnlyItsOwn) {
    TempDir dir("vestra-forked");
    const std::string parents = (dir / "parents.tmp").string();
    const std::string childs = (dir / "childs.tmp").string();
    WriteFileBytes(parents, "p");
    const CleanupToken parentsFile = RegisterFileCleanup(parents);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ForkChild(
        [&] {
            WriteFileBytes(childs, "c");
            const CleanupToken own = RegisterFileCleanup(childs);
            WriteRecord(ready[1], {});
            for (;;)
                ::pause();
            return 0;
        },
        {ready[0]});
    ::close(ready[1]);
    std::vector<std::string> none;
    ASSERT_TRUE(ReadRecord(ready[0], none));
    ::close(ready[0]);
    StopChildren({pid}, 2000);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(std::filesystem::exists(childs));
    EXPECT_TRUE(std::filesystem::exists(parents));
}

} // namespace
} // namespace vestra::platform
