#include "util/Cp932.h"

#include <gtest/gtest.h>

#include <array>
#include <iconv.h>
#include <string>

namespace vestra {
namespace {

TEST(Cp932, WindowsExtensionsRoundTrip) {
    struct Case {
        const char *utf8;
        std::string cp932;
    };
    for (const Case &c : std::array<Case, 6>{{
             {"㈱", "\x87\x8a"},
             {"①", "\x87\x40"},
             {"～", "\x81\x60"}, // U+FF5E
             {"株式会社", "\x8a\x94\x8e\xae\x89\xef\x8e\xd0"},
             {"ｱ", "\xb1"},
             {"a\\~", "a\\~"},
         }}) {
        EXPECT_EQ(ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(FromCp932(c.cp932), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Cp932Length("㈱テスト①"), 10u);
    EXPECT_EQ(ToCp932(""), "");
}

// ASCII text is taken as it is, without the converter: it must say the same for every byte.
TEST(Cp932, AsciiIsWhatTheConverterMakesOfIt) {
    const auto viaIconv = [](const char *to, const char *from, char byte) {
        iconv_t cd = iconv_open(to, from);
        char in[1] = {byte}, out[8];
        char *src = in, *dst = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        const std::size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
        iconv_close(cd);
        return rc == static_cast<std::size_t>(-1) ? std::string("?")
                                                  : std::string(out, sizeof out - outLeft);
    };
    for (int b = 0; b < 0x80; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(FromCp932(std::string(1, c)), viaIconv("UTF-8", "CP932", c)) << b;
        EXPECT_EQ(ToCp932(std::string(1, c)), viaIconv("CP932", "UTF-8", c)) << b;
    }
}

TEST(Cp932, LongTextConvertsWhole) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i)
        utf8 += "あa";
    EXPECT_EQ(ToCp932(utf8).size(), 15000u);
    EXPECT_EQ(FromCp932(ToCp932(utf8)), utf8);
}

TEST(Cp932, BadBytesNameTheirPosition) {
    struct Case {
        std::string bytes;
        std::size_t position;
    };
    for (const Case &c : std::array<Case, 5>{{
             {"ab\x80", 2},
             {"\xff", 0},
             {"abc\x85\x40", 3}, // an unassigned double-byte code
             {"a\x82 ", 1},      // a lead byte followed by no second byte
             {"xy\x82", 2},      // cut at the end
         }}) {
        try {
            FromCp932(c.bytes);
            ADD_FAILURE() << "no error for byte " << c.position;
        } catch (const Cp932Error &e) {
            EXPECT_EQ(e.position(), c.position);
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.position + 1) + " バイト目"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Cp932, CharactersCp932LacksNameTheirPosition) {
    try {
        ToCp932("ab😀");
        ADD_FAILURE() << "no error";
    } catch (const Cp932Error &e) {
        EXPECT_EQ(e.position(), 2u);
    }
    EXPECT_THROW(ToCp932("a\xC3"), Cp932Error) << "invalid UTF-8";
}

TEST(Cp932, LossyDecodingReplacesOnlyTheBadBytes) {
    EXPECT_EQ(FromCp932Lossy("a\x80"
                             "b\x82\xa0"),
              "a\xEF\xBF\xBD"
              "bあ");
    EXPECT_EQ(FromCp932Lossy("\xff\xff"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace vestra
