#include "ComDataExp/DataExportError.h"
#include "ComDataExp/MojiBunkatu.h"
#include "util/Cp932.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vestra {
namespace {

TEST(MojiBunkatu, StartsEmptyWithCommaDelimiter) {
    TMojiBunkatu m;
    EXPECT_EQ(m.Delimiter, ',');
    EXPECT_EQ(m.Count, 0);
    EXPECT_EQ(m.Get(0), "");
}

TEST(MojiBunkatu, Split) {
    struct Case {
        char delimiter;
        std::string text;
        std::vector<std::string> items;
    };
    for (const Case &c : std::array<Case, 14>{{
             {'.', "14.0.0", {"14", "0", "0"}},
             {'.', "14 .0.1", {"14", "0", "1"}}, // the blank separates; no empty item
             {'.', "14. 0", {"14", "0"}},
             {'.', "  14.2  ", {"14", "2"}},
             {',', "a,b,", {"a", "b", ""}},
             {',', "a,,b", {"a", "", "b"}},
             {',', ",a", {"", "a"}},
             {',', "a b", {"a", "b"}},
             {',', "\"a, b\",c", {"a, b", "c"}},
             {',', "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
             {',', "\"open, to the end", {"open, to the end"}},
             {',', "株式会社,テスト", {"株式会社", "テスト"}},
             {',', "", {""}},
             {',', "   ", {""}},
         }}) {
        TMojiBunkatu m;
        m.Delimiter = c.delimiter;
        m.Split(c.text);
        EXPECT_EQ(m.Items, c.items) << c.text;
        EXPECT_EQ(m.Count, static_cast<int>(c.items.size())) << c.text;
    }
}

TEST(MojiBunkatu, SplitReplacesThePreviousResult) {
    TMojiBunkatu m;
    m.Split("a,b,c");
    m.Split("x");
    EXPECT_EQ(m.Count, 1);
    EXPECT_EQ(m.Get(0), "x");
    EXPECT_EQ(m.Get(1), "");
    EXPECT_EQ(m.Get(-1), "");
}

TEST(MojiBunkatu, SplitByBytesNeverCutsACharacter) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    for (const Case &c : std::array<Case, 7>{{
             {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNOP"}},
             {"ABCDEFGHIJKLMNOPQRST", {"ABCDEFGHIJKLMNOP", "QRST"}},
             {"ABCDEFGHIJKLMNO備", {"ABCDEFGHIJKLMNO", "備"}},
             {"あいうえおかきく", {"あいうえおかきく"}},
             {"あいうえおかきくけ", {"あいうえおかきく", "け"}},
             {"㈱ABCDEFGHIJKLMN①", {"㈱ABCDEFGHIJKLMN", "①"}},
             {"", {""}},
         }}) {
        TMojiBunkatu m;
        m.SplitByBytes(c.text, 16);
        EXPECT_EQ(m.Items, c.pieces) << c.text;
        EXPECT_EQ(m.Count, static_cast<int>(c.pieces.size()));
        for (const auto &piece : m.Items)
            EXPECT_LE(Cp932Length(piece), 16u);
    }
}

TEST(MojiBunkatu, SplitByBytesRejectsWhatCp932Lacks) {
    TMojiBunkatu m;
    EXPECT_THROW(m.SplitByBytes("名前😀", 16), Cp932Error);
}

TEST(DataExportError, CarriesMessageDetailAndKind) {
    try {
        throw EDataExportError("取得年月が設定されていません。", "資産名:車両",
                               EDataExportError::KindNoAcquisitionDate);
    } catch (const Exception &e) {
        const auto *error = dynamic_cast<const EDataExportError *>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->what(), "取得年月が設定されていません。");
        EXPECT_EQ(error->Detail, "資産名:車両");
        EXPECT_EQ(error->Kind, 4);
        EXPECT_FALSE(error->IsNotice());
        EXPECT_EQ(error->DialogText(), "取得年月が設定されていません。\r資産名:車両\r");
    }
}

TEST(DataExportError, OnlyKinds16And6AreNotices) {
    for (int kind : {4, 7, 256, 0})
        EXPECT_FALSE(EDataExportError("m", "", kind).IsNotice()) << kind;
    for (int kind : {16, 6})
        EXPECT_TRUE(EDataExportError("m", "", kind).IsNotice()) << kind;
}

} // namespace
} // namespace vestra
