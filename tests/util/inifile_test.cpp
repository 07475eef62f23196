#include "util/Exception.h"
#include "util/IniFile.h"

#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vestra {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// ㈱テスト in CP932: ㈱ is one of the code page's own extensions.
const std::string kKabuTesutoSjis = "\x87\x8A\x83\x65\x83\x58\x83\x67";

const std::string kFixture = "; settings\r\n"
                             "[Main]\r\n"
                             "Name =  " +
                             kKabuTesutoSjis +
                             "  \r\n"
                             "Quoted=\" padded \"\r\n"
                             "Empty=\r\n"
                             "Num=42\r\n"
                             "Hex=$1F\r\n"
                             "Neg=-5\r\n"
                             "Bad=12a\r\n"
                             "no equals sign\r\n"
                             "\r\n"
                             "[other]\r\n"
                             "x=1\r\n";

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFileBytes(path(), kFixture); }
    std::string path() const { return (dir / "test.ini").string(); }
    TempDir dir;
};

TEST_F(IniFileTest, ReadsValuesAsWindowsDoes) {
    struct Case {
        const char *section;
        const char *key;
        const char *expected;
    };
    const Case cases[] = {
        {"main", "NAME", "㈱テスト"},     // names without case, value trimmed and decoded
        {" MAIN ", "quoted", " padded "}, // one pair of quotes removed, blanks inside kept
        {"Main", "Empty", ""},            // present but empty is not the default
        {"Main", "Missing", "DEF"},
        {"Nope", "Name", "DEF"},
        {"Main", "no equals sign", "DEF"},
        {"OTHER", "X", "1"},
    };
    const TIniFile ini(path());
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF"), c.expected) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, ReadsIntegersAndFlags) {
    struct Case {
        const char *key;
        int expected;
    };
    const TIniFile ini(path());
    for (const Case c : {Case{"Num", 42}, Case{"Hex", 31}, Case{"Neg", -5}, Case{"Bad", 7},
                         Case{"Empty", 7}, Case{"Missing", 7}})
        EXPECT_EQ(ini.ReadInteger("Main", c.key, 7), c.expected) << c.key;
    TIniFile writable(path());
    for (const auto &[text, expected] :
         {std::pair{"$FFFFFFFF", -1}, std::pair{"0x10", 16}, std::pair{"99999999999", 7},
          std::pair{"+3", 3}, std::pair{"1 2", 7}, std::pair{"$", 7}}) {
        writable.WriteString("Main", "Value", text);
        EXPECT_EQ(ini.ReadInteger("Main", "Value", 7), expected) << text;
    }
    EXPECT_TRUE(ini.ReadBool("Main", "Num", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Bad", false));
    EXPECT_TRUE(ini.ReadBool("Main", "Bad", true));
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrder) {
    const TIniFile ini(path());
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "other"}));
    EXPECT_EQ(ini.ReadSection("MAIN"),
              (std::vector<std::string>{"Name", "Quoted", "Empty", "Num", "Hex", "Neg", "Bad"}));
    EXPECT_TRUE(ini.SectionExists("Other"));
    EXPECT_FALSE(ini.SectionExists("settings"));
    EXPECT_TRUE(ini.ValueExists("main", "empty"));
    EXPECT_FALSE(ini.ValueExists("main", "no equals sign"));
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineByteForByte) {
    TIniFile ini(path());
    ini.WriteString("OTHER", "X", "2");       // replaced in place, the file's spelling kept
    ini.WriteString("main", "New", "新しい"); // added after the last line, before the blank one
    ini.WriteInteger("Added", "Count", -3);   // a new section goes to the end
    const std::string expected = "; settings\r\n"
                                 "[Main]\r\n"
                                 "Name =  " +
                                 kKabuTesutoSjis +
                                 "  \r\n"
                                 "Quoted=\" padded \"\r\n"
                                 "Empty=\r\n"
                                 "Num=42\r\n"
                                 "Hex=$1F\r\n"
                                 "Neg=-5\r\n"
                                 "Bad=12a\r\n"
                                 "no equals sign\r\n"
                                 "New=\x90\x56\x82\xb5\x82\xa2\r\n"
                                 "\r\n"
                                 "[other]\r\n"
                                 "x=2\r\n"
                                 "[Added]\r\n"
                                 "Count=-3\r\n";
    EXPECT_EQ(ReadFileBytes(path()), expected);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    TIniFile ini(path());
    ini.EraseSection("MAIN");
    ini.DeleteKey("other", "missing"); // nothing to do, nothing written
    EXPECT_EQ(ReadFileBytes(path()), "; settings\r\n[other]\r\nx=1\r\n");
    ini.DeleteKey("OTHER", "X");
    EXPECT_EQ(ReadFileBytes(path()), "; settings\r\n[other]\r\n");
    EXPECT_FALSE(ini.ValueExists("other", "x"));
    EXPECT_FALSE(ini.SectionExists("main"));
}

TEST_F(IniFileTest, CodePage932ExtensionsRoundTripOnDisk) {
    TIniFile ini(path());
    ini.WriteString("Company", "Name", "㈱①～");
    const std::string bytes = ReadFileBytes(path());
    EXPECT_NE(bytes.find("[Company]\r\nName=\x87\x8A\x87\x40\x81\x60\r\n"), std::string::npos);
    EXPECT_EQ(TIniFile(path()).ReadString("company", "name", ""), "㈱①～");
}

TEST_F(IniFileTest, BytesThatAreNotCp932NeitherCrashNorGetLost) {
    const std::string broken = "[S]\r\nA=\x82\r\nB=\xFF\xFF\r\n";
    WriteFileBytes(path(), broken);
    TIniFile ini(path());
    EXPECT_FALSE(ini.ReadString("S", "A", "").empty());
    ini.WriteString("S", "C", "ok");
    EXPECT_EQ(ReadFileBytes(path()), broken + "C=ok\r\n");
}

TEST_F(IniFileTest, ObjectsOnOneFileSeeEachOthersWrites) {
    TIniFile first(path());
    TIniFile second(path());
    EXPECT_EQ(first.ReadString("Main", "Num", ""), "42");
    second.WriteString("Main", "Num", "43");
    first.WriteString("other", "x", "9");
    EXPECT_EQ(first.ReadString("Main", "Num", ""), "43");
    EXPECT_EQ(second.ReadString("other", "x", ""), "9");
}

TEST(IniFileMissing, ReadsEmptyAndIsCreatedByTheFirstWrite) {
    TempDir dir;
    const std::string path = (dir / "new.ini").string();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "B", "def"), "def");
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.WriteBool("A", "B", true);
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\nB=1\r\n");
}

// The refused write names the file and leaves it as it was.
void ExpectRefused(const std::string &path, const std::function<void()> &write) {
    const std::string before = ReadFileBytes(path);
    try {
        write();
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(IniFileTest, RefusesTextThatWouldChangeTheFileStructure) {
    TIniFile ini(path());
    ExpectRefused(path(), [&] { ini.WriteString("Main", "Num", "1\r\n[Injected]"); });
    ExpectRefused(path(), [&] { ini.WriteString("Main", "a=b", "1"); });
    ExpectRefused(path(), [&] { ini.WriteString("Ma]in", "a", "1"); });
    ExpectRefused(path(), [&] { ini.WriteString("Main", " ", "1"); });
    ExpectRefused(path(), [&] { ini.WriteString("Main", "Emoji", "\xF0\x9F\x98\x80"); });
    EXPECT_EQ(ini.ReadString("Main", "Num", ""), "42");
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileIntact) {
    // A file size limit makes the write fail half-way, as a full disk would; root ignores
    // folder permissions, the limit it does not.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TIniFile ini(path());
    ExpectRefused(path(), [&] { ini.WriteString("Main", "Long", std::string(200, 'x')); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "temporary file left behind";
    EXPECT_EQ(ini.ReadString("Main", "Long", "none"), "none");
}

TEST_F(IniFileTest, ReadOnlyFolderRefusesTheWrite) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    TIniFile ini(path());
    ExpectRefused(path(), [&] { ini.WriteString("Main", "Num", "1"); });
}

TEST_F(IniFileTest, UpdateReachesTheDiskWholeAtCommitOrNotAtAll) {
    const std::string before = ReadFileBytes(path());
    TIniFile ini(path());
    {
        TIniFile::Update update(ini);
        ini.WriteString("Main", "Num", "7");
        ini.EraseSection("other");
        ini.WriteString("New", "Key", "v");
        // The writer sees its writes; the disk and other readers do not yet.
        EXPECT_EQ(ini.ReadString("Main", "Num", ""), "7");
        EXPECT_EQ(ReadFileBytes(path()), before);
        EXPECT_EQ(TIniFile(path()).ReadString("Main", "Num", ""), "42");
        update.Commit();
    }
    const TIniFile reread(path());
    EXPECT_EQ(reread.ReadString("Main", "Num", ""), "7");
    EXPECT_EQ(reread.ReadString("New", "Key", ""), "v");
    EXPECT_FALSE(reread.SectionExists("other"));

    // A refused write in the middle: the update is left, nothing of it is written.
    const std::string committed = ReadFileBytes(path());
    try {
        TIniFile::Update update(ini);
        ini.WriteString("Main", "Num", "8");
        ini.WriteString("Main", "Bad", "a\r\nb");
        update.Commit();
        ADD_FAILURE() << "no exception";
    } catch (const Exception &) {
    }
    EXPECT_EQ(ReadFileBytes(path()), committed);
    EXPECT_EQ(ini.ReadString("Main", "Num", ""), "7");
}

TEST(IniFileMissing, MissingFolderRefusesTheWrite) {
    TempDir dir;
    const std::string path = (dir / "absent" / "x.ini").string();
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString("A", "B", "1"), Exception);
}

} // namespace
} // namespace vestra
