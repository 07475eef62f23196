#include "util/Version.h"

#include <gtest/gtest.h>

namespace vestra {
namespace {

TEST(VersionTest, ParsesOneToThreeParts) {
    struct Case {
        const char *text;
        std::array<int, 3> parts;
    };
    const Case cases[] = {
        {"14.0.0", {14, 0, 0}}, {"13.2.10", {13, 2, 10}}, {"14.0", {14, 0, 0}},
        {"14", {14, 0, 0}},     {"", {0, 0, 0}},          {"1.2.3.4", {0, 0, 0}},
        {"14.x.1", {14, 0, 1}}, {"14.-1.0", {14, 0, 0}},  {" 14.0.1 ", {14, 0, 1}},
        {"14..1", {14, 0, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.parts) << c.text;
}

TEST(VersionTest, ChecksAgainstTheRequiredVersion) {
    struct Case {
        const char *actual;
        const char *required;
        bool accepted;
    };
    const Case cases[] = {
        {"13.9.9", "14.0.0", false},
        {"14.0.0", "14.0.0", true},
        {"14.0.1", "14.0.0", true},
        {"14.0", "14.0.0", true},
        {"", "14.0.0", false},
        {"0.0.0", "0.0.0", false},
        {"15", "14.0.0", true},
        {"14.0.0", "14.0", true},
        {"abc", "14.0.0", false},
        // a part beyond two digits must not outrank a higher major version
        {"13.2.100", "14.0.0", false},
        {"14.0.100", "14.0.99", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fnVersionCheck(c.actual, c.required), c.accepted)
            << c.actual << " against " << c.required;
    EXPECT_LT(CompareVersions("13.2.10", "14.0.0"), 0);
    EXPECT_EQ(CompareVersions("14.0", "14.0.0"), 0);
    EXPECT_GT(CompareVersions("14.1", "14.0.9"), 0);
}

} // namespace
} // namespace vestra
