#include "CatalogFixture.h"
#include "catalog/DataKensaku.h"

#include <gtest/gtest.h>

namespace vestra::test {
namespace {

constexpr int kOperator = kGroup * 10000 + 10;

class KensakuTest : public ::testing::Test, public CatalogFixture {
protected:
    void SetUp() override { ASSERT_TRUE(dm->fnAccDefConnected("")); }
    int Rows() { return QueryInt(SystemDb(), "SELECT COUNT(*) FROM KENSAKUJYOKEN"); }
};

TEST_F(KensakuTest, FirstReadInsertsAnEmptyRowThenTheSortIsKept) {
    TDataKensakuRec rec;
    rec.DATATYPE = 9; // overwritten by the read
    ASSERT_TRUE(ReadKensakuJyoken(*dm, kOperator, kListTypeDataSentaku, rec));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(rec.DATATYPE, 0);
    EXPECT_EQ(rec.SORTCOL, 0);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    ASSERT_TRUE(UpdateKensakuSort(*dm, kOperator, kListTypeDataSentaku, 3, true));
    ASSERT_TRUE(ReadKensakuJyoken(*dm, kOperator, kListTypeDataSentaku, rec));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(rec.SORTCOL, 1); // データ名 is stored as 1
    EXPECT_EQ(rec.SORTTYPE, 1);
    EXPECT_EQ(SortColumnFromCode(rec.SORTCOL), 3);

    Exec(SystemDb(), {"UPDATE KENSAKUJYOKEN SET JYOKENUSE=1, DATATYPE=2, DATACODE='A', "
                      "DATAVER='12.1' WHERE OPCODE=" +
                      std::to_string(kOperator)});
    ASSERT_TRUE(ReadKensakuJyoken(*dm, kOperator, kListTypeDataSentaku, rec));
    EXPECT_EQ(rec.JYOKENUSE, 1);
    EXPECT_EQ(rec.DATATYPE, 2);
    EXPECT_EQ(rec.DATACODE, "A");
    EXPECT_EQ(rec.DATAVER, "12.1");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(KensakuTest, DatabaseFailureIsReported) {
    Exec(SystemDb(), {"DROP TABLE KENSAKUJYOKEN"});
    TDataKensakuRec rec;
    EXPECT_FALSE(ReadKensakuJyoken(*dm, kOperator, kListTypeDataSentaku, rec));
    EXPECT_FALSE(UpdateKensakuSort(*dm, kOperator, kListTypeDataSentaku, 1, false));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].text.rfind("検索条件レコードの参照に失敗しました。", 0), 0u);
    EXPECT_EQ(dialogs.shown[1].text.rfind("検索条件レコードの更新に失敗しました。", 0), 0u);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
}

TEST(KensakuSortCodes, ColumnsAndStoredCodesMapBothWays) {
    const std::pair<int, int> codeToColumn[] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 6},
                                                {5, 7}, {6, 1}, {7, 0}, {-1, 0}};
    for (const auto &[code, column] : codeToColumn)
        EXPECT_EQ(SortColumnFromCode(code), column) << code;
    for (int column : {3, 4, 5, 6, 7, 1})
        EXPECT_EQ(SortColumnFromCode(SortCodeFromColumn(column)), column);
    EXPECT_EQ(SortCodeFromColumn(0), 0);
    EXPECT_EQ(SortCodeFromColumn(-1), 0);
    EXPECT_EQ(SortCodeFromColumn(2), 0); // the cloud column never sorts
}

TEST(DataSentakuParams, Lines) {
    struct Case {
        std::vector<std::string> lines;
        int syoriType, formStyle, dataType, codeType;
        std::string dataVer;
        int verMatch;
        bool jyokenSet, manualFree;
    } cases[] = {
        {{"SyoriType=3", "JyokenSet=1", "DataType=-13", "CodeType=0", "DataVerMajor=14",
          "FormStyle=2"},
         3,
         2,
         -13,
         0,
         "14",
         kVerSameMajor,
         true,
         false},
        {{"SyoriType=x", "DataType=abc", "CodeType=", "ManualFree=1"},
         0,
         0,
         0,
         0,
         "",
         kVerExact,
         false,
         true},
        // The later of DataVer, DataVerMajor, DataVerMore wins, whatever the line order.
        {{"DataVerMore=12.3", "DataVer=11.0"}, 0, 0, 0, 0, "12.3", kVerOrLater, false, false},
        {{"DataVerMajor=12", "DataVer=11.0"}, 0, 0, 0, 0, "12", kVerSameMajor, false, false},
        {{"DataVer=11.0", "ManualFree=0"}, 0, 0, 0, 0, "11.0", kVerExact, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.front());
        const DataSentakuParams p = ParseDataSentakuParams(c.lines);
        EXPECT_EQ(p.SyoriType, c.syoriType);
        EXPECT_EQ(p.FormStyle, c.formStyle);
        EXPECT_EQ(p.Conditions.DATATYPE, c.dataType);
        EXPECT_EQ(p.Conditions.CODETYPE, c.codeType);
        EXPECT_EQ(p.Conditions.DATAVER, c.dataVer);
        EXPECT_EQ(p.Conditions.VerMatch, c.verMatch);
        EXPECT_EQ(p.JyokenSet, c.jyokenSet);
        EXPECT_EQ(p.ManualFree, c.manualFree);
    }
    for (const char *bad : {"SyoriType=6", "SyoriType=-1"}) {
        try {
            ParseDataSentakuParams({bad});
            ADD_FAILURE() << bad;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "処理タイプに範囲外の値が設定されました。");
        }
    }
}

TEST(DataSentakuParams, ActiveConditions) {
    TDataKensakuRec saved;
    saved.DATATYPE = 2;
    saved.DATACODE = "A1";
    saved.DATANAME = "テスト";
    saved.SORTCOL = 6;
    saved.SORTTYPE = 1;

    TDataKensakuRec active = ActiveConditions(saved, {}); // not in use: only the sort stays
    EXPECT_EQ(active.DATATYPE, 0);
    EXPECT_EQ(active.DATACODE, "");
    EXPECT_EQ(active.DATANAME, "");
    EXPECT_EQ(active.SORTCOL, 6);

    saved.JYOKENUSE = 1;
    active = ActiveConditions(saved, {});
    EXPECT_EQ(active.DATACODE, "A1");

    const DataSentakuParams p =
        ParseDataSentakuParams({"SyoriType=3", "JyokenSet=1", "DataType=-13", "DataVerMajor=14"});
    active = ActiveConditions(saved, p);
    EXPECT_EQ(active.JYOKENUSE, 1);
    EXPECT_EQ(active.DATATYPE, -13);
    EXPECT_EQ(active.DATACODE, ""); // the saved conditions are replaced
    EXPECT_EQ(active.DATAVER, "14");
    EXPECT_EQ(active.SORTCOL, 6);
    EXPECT_EQ(active.SORTTYPE, 1);
}

} // namespace
} // namespace vestra::test
