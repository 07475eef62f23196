#include "catalog/DataSentakuModel.h"

#include <gtest/gtest.h>

namespace vestra::test {
namespace {

TDataSentakuRec Row(int rec, std::string name, std::string code, int type = 1, int major = 14,
                    int minor1 = 0) {
    TDataSentakuRec r;
    r.REC = rec;
    r.ENTTEXT = name;
    r.DisplayName = name;
    r.DATACODE = std::move(code);
    r.DATATYPE = type;
    r.CODETYPE = 1;
    r.NENDO = rec;
    r.VER_MAJOR = major;
    r.VER_MINOR1 = minor1;
    r.PASNAME = "/srv/root/data/" + std::to_string(1000 + rec);
    r.LocalPath = r.PASNAME;
    r.PeriodText = "2024/04/01 ～ 2025/03/31";
    return r;
}

std::vector<int> Recs(const DataSentakuModel &m) {
    std::vector<int> recs;
    for (int row = 0; row < m.RowCount(); ++row)
        recs.push_back(m.Record(row).REC);
    return recs;
}

TEST(DataSentakuModel, FilterByKindVersionCodeAndName) {
    TDataSentakuRecArray rows = {
        Row(1, "甲", "A100", 1, 12, 3),          Row(2, "乙", "a120", 2, 12, 0),
        Row(3, "丙", "B100", 3, 11, 9),          Row(4, "丁", "A1", 3, 13, 0),
        Row(5, "ｶﾌﾞｼｷｶﾞｲｼｬabc", "C1", 1, 12, 5),
    };
    struct Case {
        const char *name;
        TDataKensakuRec cond;
        std::vector<int> recs;
    };
    auto cond = [](int type, int codeType, std::string ver, int match, std::string code = "",
                   std::string dataName = "") {
        TDataKensakuRec c;
        c.DATATYPE = type;
        c.CODETYPE = codeType;
        c.DATAVER = std::move(ver);
        c.VerMatch = match;
        c.DATACODE = std::move(code);
        c.DATANAME = std::move(dataName);
        return c;
    };
    const Case cases[] = {
        {"no condition", {}, {1, 2, 3, 4, 5}},
        {"corporate kinds", cond(-13, 0, "", 0), {1, 3, 4, 5}},
        {"individual kind", cond(2, 0, "", 0), {2}},
        {"kind and code kind as one text", cond(3, 1, "", 0), {3, 4}},
        {"kind and another code kind", cond(3, 2, "", 0), {}},
        {"same major", cond(0, 0, "12", kVerSameMajor), {1, 2, 5}},
        {"this version or later", cond(0, 0, "12.3", kVerOrLater), {1, 4, 5}},
        {"exact major and minor", cond(0, 0, "12.0", kVerExact), {2}},
        {"code prefix in any case, trimmed", cond(0, 0, "", 0, " a1 "), {1, 2, 4}},
        {"code longer than the row's", cond(0, 0, "", 0, "A1000"), {}},
        {"name in half-width finds full-width", cond(0, 0, "", 0, "", "ｶﾞｲｼｬＡＢ"), {5}},
    };
    for (const Case &c : cases) {
        DataSentakuModel m;
        m.Load(rows);
        m.SetConditions(c.cond);
        EXPECT_EQ(Recs(m), c.recs) << c.name;
    }
}

TEST(DataSentakuModel, SortingTwiceDescendsWithUnnamedRowsLast) {
    TDataSentakuRecArray rows = {Row(1, "", ""), Row(2, "ウ", "C"), Row(3, "ア", "B"),
                                 Row(4, "", ""), Row(5, "イ", "A"), Row(6, "ア", "B")};
    rows[5].NENDO = 9; // same name: the later term first in both directions
    DataSentakuModel m;
    m.Load(rows);
    EXPECT_EQ(Recs(m), (std::vector<int>{1, 2, 3, 4, 5, 6})); // REC order until sorted
    EXPECT_EQ(m.HeaderTitle(kColName), "データ名  ");

    ASSERT_TRUE(m.ClickHeader(kColName));
    EXPECT_EQ(Recs(m), (std::vector<int>{6, 3, 5, 2, 1, 4}));
    EXPECT_EQ(m.HeaderTitle(kColName), "データ名  ▲");
    ASSERT_TRUE(m.ClickHeader(kColName));
    EXPECT_TRUE(m.Descending());
    EXPECT_EQ(Recs(m), (std::vector<int>{2, 5, 6, 3, 4, 1}));
    EXPECT_EQ(m.HeaderTitle(kColName), "データ名  ▼");
    EXPECT_EQ(m.HeaderTitle(kColCode), "コード");

    ASSERT_TRUE(m.ClickHeader(kColCode)); // a new column starts ascending
    EXPECT_FALSE(m.Descending());
    EXPECT_EQ(Recs(m), (std::vector<int>{5, 6, 3, 2, 1, 4}));
    EXPECT_FALSE(m.ClickHeader(kColShareIcon));
    EXPECT_EQ(m.SortColumn(), kColCode);

    ASSERT_TRUE(m.ClickHeader(kColNo)); // by number the unnamed rows take their places
    ASSERT_TRUE(m.ClickHeader(kColNo));
    EXPECT_EQ(Recs(m), (std::vector<int>{6, 5, 4, 3, 2, 1}));
}

TEST(DataSentakuModel, GridRowsTextsAndIcons) {
    TDataSentakuRec parent = Row(7, "合算", "G1");
    parent.GASSAN = kGassanConsolidated;
    parent.PASNAME = "/Srv/Root/data/0007";
    parent.LocalPath = parent.PASNAME;
    parent.NETDRIVE = 1;
    parent.KYOYULOCK = 0;
    parent.DATALOCK = 3;
    TDataListRec child = Row(7, "支店", "G1-1");
    child.ROWNO = 1;
    child.GASSAN = kGassanChild;
    parent.Children = {child};
    parent.ChildCount = 1;
    TDataSentakuRec empty = Row(8, "空き領域", "");
    empty.DATA_STATUS = 1;
    TDataSentakuRec hidden = Row(9, "子だけ", "X");
    hidden.GASSAN = kGassanChild; // a child kind among the parents is not shown

    DataSentakuModel m;
    m.SetEnvironment(0, "/srv/root");
    m.Load({parent, empty, hidden});
    ASSERT_EQ(m.RowCount(), 3);
    EXPECT_EQ(m.Text(0, kColNo), "7");
    EXPECT_EQ(m.Text(1, kColNo), ""); // child rows carry no number
    EXPECT_EQ(m.Text(1, kColParentIndex), "0");
    EXPECT_EQ(m.Text(1, kColChildIndex), "1");
    EXPECT_EQ(m.Text(0, kColNendo), "7 期");
    EXPECT_EQ(m.Text(0, kColFolder), "~/data/0007"); // the root in any letter case
    EXPECT_EQ(m.Text(0, kColShare), "0");
    EXPECT_EQ(m.Icon(0, kColShareIcon), GridIcon::Shared);
    EXPECT_EQ(m.Icon(0, kColLockIcon), GridIcon::Lock);
    EXPECT_EQ(m.Text(0, kColVersionNumbers), "14.0.0");
    EXPECT_TRUE(m.IsKeptShared(0));
    EXPECT_EQ(m.Text(2, kColNendo), ""); // an empty slot
    EXPECT_EQ(m.Text(2, kColPeriod), "～");
    EXPECT_EQ(m.Text(2, kColShare), "");
    EXPECT_EQ(m.Shade(2), RowShade::Damaged);
    EXPECT_EQ(m.Shade(1), RowShade::Alternate);
    EXPECT_EQ(m.Shade(0), RowShade::Background);

    EXPECT_EQ(DataSentakuModel::ColumnWidth(kColShareIcon, 0), 32);
    EXPECT_EQ(DataSentakuModel::ColumnWidth(kColLockIcon, 0), 0);
    EXPECT_EQ(DataSentakuModel::ColumnWidth(kColLockIcon, 1), 32);
    EXPECT_EQ(DataSentakuModel::ColumnWidth(kColCloudIcon, 1), 0);

    m.MarkDamaged(0);
    EXPECT_EQ(m.Shade(0), RowShade::Damaged);
    EXPECT_EQ(m.FindByLocalPath("/SRV/ROOT/DATA/0007/"), 0);
    EXPECT_EQ(m.FindByLocalPath("/srv/root/data/0070"), -1);
}

TEST(DataSentakuModel, IncrementalSearchWrapsFromTheRowAfterTheCurrent) {
    DataSentakuModel m;
    m.Load({Row(1, "a", "A10"), Row(2, "b", "b20"), Row(3, "c", "a1x"), Row(4, "d", "A2")});
    struct Case {
        int current;
        const char *typed;
        int found;
    } cases[] = {
        {0, "A1", 2},  // the current row itself comes last
        {2, "A1", 0},  // wraps to the top
        {-1, "a1", 0}, // no current row: from the top
        {1, "B2", 1},  // only the current row matches
        {0, "Z", -1},  {0, "", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.FindByCode(c.current, c.typed), c.found) << c.current << " " << c.typed;
    DataSentakuModel none;
    EXPECT_EQ(none.FindByCode(-1, "A"), -1);
}

} // namespace
} // namespace vestra::test
