#include "platform/CallerLink.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace vestra::platform {
namespace {

TEST(CallerLink, ArgumentFields) {
    const struct {
        const char *argument;
        unsigned long window;
        std::uint32_t message;
        int functionId;
        const char *file;
    } cases[] = {
        {"1234,32769,5,/work/a.xml", 1234, 32769, 5, "/work/a.xml"},
        {"1234,32769,5,/work/a.xml,extra", 1234, 32769, 5, "/work/a.xml"},
        {"1234,32769", 1234, 32769, 0, ""},
        {",,,", 0, 0, 0, ""},
        {"4294967296,1,2,b.xml", 4294967296ul, 1, 2, "b.xml"},
    };
    for (const auto &c : cases) {
        const auto link = ParseCallerArgument(c.argument);
        ASSERT_TRUE(link) << c.argument;
        EXPECT_EQ(link->Window, c.window) << c.argument;
        EXPECT_EQ(link->Message, c.message) << c.argument;
        EXPECT_EQ(link->FunctionId, c.functionId) << c.argument;
        EXPECT_EQ(link->File, c.file) << c.argument;
    }
}

TEST(CallerLink, NumbersThatAreNotNumbersAreRefused) {
    for (const char *argument : {"abc,1,2,a.xml", "12 ,1,2,a.xml", "-1,1,2,a.xml",
                                 "1,4294967296,2,a.xml", "1,1,0x5,a.xml"})
        EXPECT_FALSE(ParseCallerArgument(argument)) << argument;
}

TEST(CallerLink, NoWindowOrNoDisplayIsAnAnswerNotACrash) {
    EXPECT_FALSE(NotifyCaller({}, 0));
    const char *display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(NotifyCaller({1234, 32769, 5, ""}, 2));
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace vestra::platform
