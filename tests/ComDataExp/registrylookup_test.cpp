#include "ExportFixture.h"
#include "util/Cp932.h"

namespace vestra::test {
namespace {

TEST(ReadProductRegistry, WalksTheSubKeysBackwardsBySubstring) {
    const struct {
        std::string name, registry, expected;
        int major = 14;
    } cases[] = {
        {"two matches: the later one wins",
         "[SOFTWARE\\Halvoret\\TolvaneZaimu14]\nVersion=14.0.0\n"
         "[SOFTWARE\\Halvoret\\Kaikei14]\nVersion=9.9.9\n"
         "[SOFTWARE\\Halvoret\\TolvaneZaimu14Plus]\nVersion=14.3.0\n",
         "14.3.0"},
        {"a name merely containing the word matches",
         "[SOFTWARE\\Halvoret\\NewTOLVANEZAIMU14Pro]\nVersion=14.1.0\n", "14.1.0"},
        {"another major version does not match",
         "[SOFTWARE\\Halvoret\\TolvaneZaimu13]\nVersion=13.5.0\n", ""},
        {"the major version is written with two digits",
         "[SOFTWARE\\Halvoret\\TolvaneZaimu5]\nVersion=5\n[SOFTWARE\\Halvoret\\TolvaneZaimu05]\n"
         "Version=05\n",
         "05", 5},
        {"the matching key decides even without the value",
         "[SOFTWARE\\Halvoret\\TolvaneZaimu14]\nVersion=14.0.0\n"
         "[SOFTWARE\\Halvoret\\TolvaneZaimu14b]\nProduct=x\n",
         ""},
        {"only sub-keys of the root count",
         "[SOFTWARE\\Elsewhere\\TolvaneZaimu14]\nVersion=14.0.0\n", ""},
        {"no registry at all", "", ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "registry.ini", ToCp932(c.registry));
        const platform::TRegistryFile reg((dir / "registry.ini").string());
        EXPECT_EQ(
            ReadProductRegistry(reg, "\\SOFTWARE\\Halvoret", "TOLVANEZAIMU", c.major, "Version"),
            c.expected)
            << c.name;
    }
}

} // namespace
} // namespace vestra::test
