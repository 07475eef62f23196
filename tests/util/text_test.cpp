#include "util/Cp932.h"
#include "util/TextUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace vestra {
namespace {

// CP932 bytes of a few characters, to build byte-exact fixtures.
const std::string Zen = "\x82\xa0";      // あ
const std::string ZenBlank = "\x81\x40"; // "　"
const std::string FwA = "\x82\x81";      // ａ: its second byte 0x81 looks like a blank's first
const std::string Utf8Blank = "\xE3\x80\x80"; // U+3000

std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(SjisBytes, LeadAndTrailRanges) {
    struct Case {
        unsigned char b;
        bool lead;
        bool trail;
    };
    for (const Case &c : std::array<Case, 12>{{{0x3F, false, false},
                                               {0x40, false, true},
                                               {0x7E, false, true},
                                               {0x7F, false, false},
                                               {0x80, false, true},
                                               {0x81, true, true},
                                               {0x9F, true, true},
                                               {0xA0, false, true},
                                               {0xDF, false, true},
                                               {0xE0, true, true},
                                               {0xFC, true, true},
                                               {0xFD, false, false}}}) {
        EXPECT_EQ(sjis::IsLeadByte(c.b), c.lead) << int(c.b);
        EXPECT_EQ(sjis::IsTrailByte(c.b), c.trail) << int(c.b);
    }
}

TEST(SjisBytes, IsLeadByteAtScansFromTheStart) {
    // 0x82 0x82 0x82 0xA0: the second 0x82 is a second byte, the third a lead byte again.
    const std::string text = "A\x82\x82\x82\xa0";
    struct Case {
        int p;
        bool lead;
    };
    for (const Case &c : std::array<Case, 8>{{{0, false},
                                              {1, false},
                                              {2, true},
                                              {3, false},
                                              {4, true},
                                              {5, false},
                                              {99, false},
                                              {-3, false}}})
        EXPECT_EQ(sjis::IsLeadByteAt(text, c.p), c.lead) << c.p;
    EXPECT_TRUE(sjis::IsLeadByteAt("ab\x82", 10)) << "beyond the end: the last byte's state";
    EXPECT_FALSE(sjis::IsLeadByteAt("", 1));
    EXPECT_TRUE(IsLeadByteAt("aあ", 2)) << "UTF-8 text counts its CP932 bytes";
}

TEST(SjisBytes, FixBrokenDbcsBlanksCutAndMalformedCharacters) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case &c : std::array<Case, 5>{{{"ab" + Zen, "ab" + Zen},
                                              {"ab\x82", "ab "},
                                              {"\x82"
                                               "1x",
                                               "  x"},
                                              {"\x82\x7f" + Zen, "  " + Zen},
                                              {"", ""}}}) {
        const std::string fixed = sjis::FixBrokenDbcs(c.in);
        EXPECT_EQ(fixed, c.out);
        EXPECT_EQ(fixed.size(), c.in.size());
    }
}

TEST(TextHelpers, SpaceStrLimits) {
    EXPECT_EQ(SpaceStr(3), "   ");
    EXPECT_EQ(SpaceStr(510).size(), 510u);
    EXPECT_EQ(SpaceStr(511), "");
    EXPECT_EQ(SpaceStr(0), "");
    EXPECT_EQ(SpaceStr(-1), "");
}

TEST(SjisBytes, LeftBCutsPadsAndRepairs) {
    // 15 single bytes then a double-byte character straddling byte 16, then one more byte.
    const std::string name18 = "ABCDEFGHIJKLMNO" + Zen + "P";
    struct Case {
        std::string in;
        int n;
        std::string out;
    };
    for (const Case &c : std::array<Case, 7>{{
             {name18, 16, "ABCDEFGHIJKLMNO "},
             {"", 16, SpaceStr(16)},
             {"abc", 600, "abc"},
             {"abc", 5, "abc  "},
             {Repeat(Zen, 8), 16, Repeat(Zen, 8)},
             {"abc", 0, ""},
             {"abc", -2, ""},
         }})
        EXPECT_EQ(sjis::LeftB(c.in, c.n), c.out) << c.in << " / " << c.n;
}

TEST(TextHelpers, LeftBOnUtf8CountsCp932Bytes) {
    EXPECT_EQ(LeftB("ABCDEFGHIJKLMNOあP", 16), "ABCDEFGHIJKLMNO ");
    EXPECT_EQ(LeftB("㈱テスト①", 16), "㈱テスト①      ");
    EXPECT_EQ(LeftB("ｶﾅ", 4), "ｶﾅ  ") << "half-width katakana are one byte";
    EXPECT_THROW(LeftB("😀", 16), Cp932Error) << "no character is silently dropped";
}

TEST(SjisBytes, RightBTakesTheLastBytesWithoutRepair) {
    struct Case {
        std::string in;
        int n;
        std::string out;
    };
    for (const Case &c : std::array<Case, 5>{{{"abcdef", 2, "ef"},
                                              {"ab", 4, "  ab"},
                                              {"ab", 600, "ab"},
                                              {"a" + Zen, 1, "\xa0"},
                                              {"ab", 0, ""}}})
        EXPECT_EQ(sjis::RightB(c.in, c.n), c.out);
}

TEST(TextHelpers, RightBOnUtf8BlanksACutCharacter) {
    struct Case {
        const char *in;
        int n;
        const char *out;
    };
    for (const Case &c : std::array<Case, 4>{
             {{"aあい", 3, " い"}, {"aあい", 4, "あい"}, {"あ", 4, "  あ"}, {"", 2, "  "}}})
        EXPECT_EQ(RightB(c.in, c.n), c.out) << c.in;
}

TEST(SjisBytes, TrimZen) {
    const std::string framed = ZenBlank + " " + ZenBlank + "abc" + ZenBlank + " " + ZenBlank;
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case &c : std::array<Case, 7>{{
             {framed, "abc"},
             {"\t a b \r\n", "a b"},
             {ZenBlank + Zen + ZenBlank + Zen + ZenBlank, Zen + ZenBlank + Zen},
             {ZenBlank + ZenBlank, ""},
             {"", ""},
             // ａ followed by "@" ends in the bytes 81 40 without ending in a blank: kept whole.
             {FwA + "@", FwA + "@"},
             {FwA + "@" + ZenBlank, FwA + "@"},
         }})
        EXPECT_EQ(sjis::TrimZen(c.in), c.out);
}

TEST(TextHelpers, TrimZenOnUtf8MatchesTheByteForm) {
    for (const char *text : {"　 　株式会社　テスト　 　", "ａ@", "\t　x\r\n", "　", "abc"}) {
        const std::string expected = FromCp932(sjis::TrimZen(ToCp932(text)));
        EXPECT_EQ(TrimZen(text), expected) << text;
    }
    EXPECT_EQ(TrimZen("　😀　"), "😀") << "characters CP932 lacks are no error here";
}

TEST(TextHelpers, DelSpacesAndDelCtrlChars) {
    EXPECT_EQ(DelSpaces(" 株式会社　テスト ｶﾅ "), "株式会社テストｶﾅ");
    EXPECT_EQ(sjis::DelSpaces(" " + Zen + ZenBlank + "a"), Zen + "a");
    // 0x81 0x20 is no character: the lead byte stays, the blank goes.
    EXPECT_EQ(sjis::DelSpaces("\x81 a"), "\x81"
                                         "a");
    // The second byte 0x40 of "ａ" + "@"... only whole characters count.
    EXPECT_EQ(sjis::DelSpaces(FwA + "@"), FwA + "@");
    EXPECT_EQ(DelCtrlChars("a\tb\r\nc\n"), "abc");
    EXPECT_EQ(DelCtrlChars(""), "");
}

TEST(TextHelpers, ToFullWidthAndFullWidthUpper) {
    struct Case {
        const char *text, *full, *upper;
    } cases[] = {
        {"Abc 12", "Ａｂｃ　１２", "ＡＢＣ　１２"},
        {"ｶﾞｯｺｳ ﾊﾟﾝ ｳﾞ", "ガッコウ　パン　ヴ", "ガッコウ　パン　ヴ"},
        {"ｱﾞ ﾞ", "ア゛　゛", "ア゛　゛"}, // no voiced form: the mark stays a character of its own
        {"株式会社ｔｅｓｔ", "株式会社ｔｅｓｔ", "株式会社ＴＥＳＴ"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToFullWidth(c.text), c.full);
        EXPECT_EQ(FullWidthUpper(ToFullWidth(c.text)), c.upper);
    }
}

TEST(TextHelpers, GetField) {
    struct Case {
        std::string text;
        std::string sep;
        int n;
        std::string out;
    };
    for (const Case &c : std::array<Case, 10>{{
             {"1,2,,4", ",", 1, "1"},
             {"1,2,,4", ",", 3, ""},
             {"1,2,,4", ",", 4, "4"},
             {"1,2,,4", ",", 5, ""},
             {"1,2,,4", ",", 0, ""},
             {"1,2,", ",", 3, ""},
             {"a::b::c", "::", 3, "c"},
             {"a\rb\nc", ",", 3, "c"},
             {"", ",", 1, ""},
             {"123,456,7,C:/データ/a.xml", ",", 4, "C:/データ/a.xml"},
         }})
        EXPECT_EQ(GetField(c.text, c.sep, c.n), c.out) << c.text << " #" << c.n;
}

TEST(TextHelpers, SplitStr) {
    struct Case {
        std::string text;
        int last;
        std::vector<std::string> fields;
    };
    for (const Case &c : std::array<Case, 6>{{
             {"a,b,c", 2, {"a", "b", "c"}},
             {"a,,c // note,x", 2, {"a", "", "c "}},
             {",a,", 2, {"", "a", ""}},
             {"only", 0, {"only"}},
             {"//all comment", 0, {}},
             {"", 0, {}},
         }}) {
        std::array<std::string, 4> fields{"?", "?", "?", "?"};
        EXPECT_EQ(SplitStr(c.text, ',', fields), c.last) << c.text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(fields[i], i < c.fields.size() ? c.fields[i] : "?") << c.text << " #" << i;
    }
}

TEST(TextHelpers, SplitStrStoresOnlyWhatFits) {
    std::array<std::string, 2> fields;
    EXPECT_EQ(SplitStr("a,b,c,d", ',', fields), 3);
    EXPECT_EQ(fields[0], "a");
    EXPECT_EQ(fields[1], "b");
}

TEST(SjisBytes, SplitByBytes) {
    struct Case {
        std::string text;
        int n;
        std::vector<std::string> pieces;
    };
    const std::string a15 = "ABCDEFGHIJKLMNO";
    for (const Case &c : std::array<Case, 8>{{
             {a15 + "P", 16, {a15 + "P"}},
             {a15 + Zen, 16, {a15, Zen}},
             {a15 + Zen + "xyz", 16, {a15, Zen + "xyz"}},
             {Repeat(Zen, 8), 16, {Repeat(Zen, 8)}},
             {Repeat(Zen, 9), 16, {Repeat(Zen, 8), Zen}},
             {"", 16, {""}},
             {"a" + Zen + "b", 1, {"a", Zen, "b"}},
             {"ab\x82", 2, {"ab", "\x82"}},
         }})
        EXPECT_EQ(sjis::SplitByBytes(c.text, c.n), c.pieces) << c.text << " / " << c.n;
    EXPECT_THROW(sjis::SplitByBytes("abc", 0), Exception);
}

TEST(TextHelpers, BadCp932BytesNeverCrashTheByteHelpers) {
    for (const std::string &bad : {std::string("\x80\xff\x81"), std::string("\x82\x00\x82", 3),
                                   std::string("\xfd\x81\x40\xfe")}) {
        EXPECT_EQ(sjis::LeftB(bad, 16).size(), 16u);
        EXPECT_EQ(sjis::FixBrokenDbcs(bad).size(), bad.size());
        EXPECT_NO_THROW(sjis::RightB(bad, 2));
        EXPECT_NO_THROW(sjis::TrimZen(bad));
        EXPECT_NO_THROW(sjis::DelSpaces(bad));
        std::string joined;
        for (const auto &piece : sjis::SplitByBytes(bad, 2))
            joined += piece;
        EXPECT_EQ(joined, bad) << "no byte lost";
    }
}

// Any bytes at all: the cuts keep their lengths, lose no byte and never end inside a character.
TEST(SjisBytes, CutInvariantsOnArbitraryBytes) {
    std::mt19937 random(932);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
    for (int round = 0; round < 2000; ++round) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char &c : text)
            c = static_cast<char>(byte(random));
        const int n = 2 + round % 17;
        const std::string left = sjis::LeftB(text, n);
        ASSERT_EQ(left.size(), static_cast<std::size_t>(n));
        ASSERT_FALSE(sjis::IsLeadByteAt(left, n));
        std::string joined;
        for (const auto &piece : sjis::SplitByBytes(text, n)) {
            ASSERT_LE(piece.size(), static_cast<std::size_t>(n));
            const bool last = joined.size() + piece.size() == text.size();
            if (!last) {
                ASSERT_FALSE(
                    sjis::IsLeadByteAt(text, static_cast<int>(joined.size() + piece.size())));
            }
            joined += piece;
        }
        ASSERT_EQ(joined, text);
    }
}

TEST(TextHelpers, StrToCurrDef0) {
    struct Case {
        const char *text;
        std::int64_t raw;
    };
    for (const Case &c : std::array<Case, 6>{{{"1234", 12340000},
                                              {" -1.5 ", -15000},
                                              {"abc", 0},
                                              {"", 0},
                                              {"1,000", 0},
                                              {"99999999999999999999", 0}}})
        EXPECT_EQ(StrToCurrDef0(c.text).raw, c.raw) << c.text;
}

TEST(TextHelpers, StrToDateDef0AndDateToText) {
    const TDate date = EncodeDate(2024, 3, 5);
    EXPECT_EQ(StrToDateDef0("2024/03/05"), date);
    EXPECT_EQ(StrToDateDef0("2024/02/30"), 0);
    EXPECT_EQ(StrToDateDef0("あいう"), 0);
    struct Case {
        int kind;
        TDateTime value;
        const char *text;
    };
    for (const Case &c : std::array<Case, 5>{{{2, double(date), "24/03/05"},
                                              {4, double(date), "2024/03/05"},
                                              {0, date + 0.5, "2024/03/05 12:00"},
                                              {4, 0.0, ""},
                                              {2, 0.0, ""}}})
        EXPECT_EQ(DateToText(c.kind, c.value), c.text) << c.kind;
}

} // namespace
} // namespace vestra
