#include "TempDir.h"
#include "platform/Registry.h"
#include "util/Cp932.h"

#include <gtest/gtest.h>

namespace vestra::platform {
namespace {

// Section order matters: sub-keys are listed in the order their first section appears.
const std::string kRegistry = "[SOFTWARE\\Halvoret\\TolvaneZaimu14]\r\n"
                              "Product=トルヴェイン財務\r\n"
                              "Version=14.1.0\r\n"
                              "[SOFTWARE\\Other]\r\n"
                              "X=1\r\n"
                              "[SOFTWARE\\Halvoret\\Kaikei\\Sub]\r\n"
                              "Y=2\r\n"
                              "[software\\halvoret\\TOLVANEZAIMU14\\Deep]\r\n";

class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteFileBytes(dir / "registry.ini", ToCp932(kRegistry)); }
    test::TempDir dir;
};

TEST_F(RegistryFileTest, KeysExistBySectionOrBySectionBelow) {
    TRegistryFile reg((dir / "registry.ini").string());
    for (const char *key : {"SOFTWARE", "\\SOFTWARE\\Halvoret", "software\\halvoret\\",
                            "SOFTWARE\\Halvoret\\Kaikei", "SOFTWARE\\Halvoret\\Kaikei\\Sub"})
        EXPECT_TRUE(reg.KeyExists(key)) << key;
    for (const char *key : {"SOFTWARE\\Halv", "SYSTEM", "SOFTWARE\\Halvoret\\Kaikei\\Sub\\X"})
        EXPECT_FALSE(reg.KeyExists(key)) << key;
}

TEST_F(RegistryFileTest, SubKeysInFileOrderOnceEach) {
    TRegistryFile reg((dir / "registry.ini").string());
    EXPECT_EQ(reg.SubKeyNames("\\SOFTWARE\\Halvoret"),
              (std::vector<std::string>{"TolvaneZaimu14", "Kaikei"}));
    EXPECT_EQ(reg.SubKeyNames("SOFTWARE"), (std::vector<std::string>{"Halvoret", "Other"}));
    EXPECT_TRUE(reg.SubKeyNames("SYSTEM").empty());
}

TEST_F(RegistryFileTest, ValuesAreReadAsUtf8) {
    TRegistryFile reg((dir / "registry.ini").string());
    EXPECT_EQ(reg.ReadString("SOFTWARE\\HALVORET\\tolvanezaimu14", "Product"), "トルヴェイン財務");
    EXPECT_EQ(reg.ReadString("\\SOFTWARE\\Halvoret\\TolvaneZaimu14", "Version"), "14.1.0");
    EXPECT_EQ(reg.ReadString("SOFTWARE\\Halvoret\\TolvaneZaimu14", "Missing"), std::nullopt);
    // A key that exists only because a section lies below it has no values.
    EXPECT_EQ(reg.ReadString("SOFTWARE\\Halvoret\\Kaikei", "Y"), std::nullopt);
}

TEST_F(RegistryFileTest, AMissingFileIsAnEmptyRegistry) {
    TRegistryFile reg((dir / "none.ini").string());
    EXPECT_FALSE(reg.KeyExists("SOFTWARE"));
    EXPECT_TRUE(reg.SubKeyNames("SOFTWARE").empty());
    EXPECT_EQ(reg.ReadString("SOFTWARE", "X"), std::nullopt);
}

TEST_F(RegistryFileTest, WriteStringCreatesTheFileInCp932) {
    const auto path = dir / "new" / "registry.ini";
    TRegistryFile::WriteString(path.string(), "\\SOFTWARE\\Halvoret\\TolvaneZaimu14\\", "Product",
                               "㈱財務");
    EXPECT_NE(test::ReadFileBytes(path).find(ToCp932("[SOFTWARE\\Halvoret\\TolvaneZaimu14]")),
              std::string::npos);
    EXPECT_NE(test::ReadFileBytes(path).find("\x87\x8A"), std::string::npos);
    EXPECT_EQ(
        TRegistryFile(path.string()).ReadString("SOFTWARE\\Halvoret\\TolvaneZaimu14", "Product"),
        "㈱財務");
}

} // namespace
} // namespace vestra::platform
