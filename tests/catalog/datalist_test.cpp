#include "CatalogFixture.h"
#include "catalog/DataInfomation.h"
#include "catalog/DataSentakuListCtl.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vestra::test {
namespace {

// One data list row as the tests write it, built by its setters.
struct Row {
    Row &Table(const char *v) { return table = v, *this; }
    Row &Rec(int v) { return rec = v, *this; }
    Row &RowNo(int v) { return rowNo = v, *this; }
    Row &Name(std::string v) { return name = std::move(v), *this; }
    Row &Path(std::string v) { return pasname = std::move(v), *this; }
    Row &Shared(int v) { return netdrive = v, *this; }
    Row &Gassan(int v) { return gassan = v, *this; }
    Row &Nendo(int v) { return nendo = v, *this; }
    Row &Code(std::string v) { return code = std::move(v), *this; }
    Row &TakenOut(int v) { return kyoyulock = v, *this; }

    const char *table = "DATALIST";
    int rec = 0;
    int rowNo = 0;
    std::string name;
    std::string pasname;
    int netdrive = 0;
    int gassan = 0;
    int nendo = 1;
    std::string code;
    int kyoyulock = 0;
    int major = 14;
};

std::string Quoted(const std::string &text) {
    return "'" + text + "'";
}

class DataListTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysDbVersion = {14, 0, 0};
        AppEnvironment.SystemDataDir = fx.dir.str();
        ASSERT_TRUE(fx.dm->fnAccDefConnected(""));
    }
    void TearDown() override { SysDbVersion = {}; }

    void Insert(const Row &r) {
        const bool child = std::string(r.table) == "CHILD_DATALIST";
        std::string sql =
            std::string("INSERT INTO ") + r.table + " (REC, " + (child ? "ROWNO, " : "") +
            "GROUPID, PASNAME, ENTTEXT, SHOUGOU, NETDRIVE, GASSAN, NENDO, KISHU, "
            "KIMATU, DATACODE, KYOYULOCK, VER_MAJOR, VER_TEXT) VALUES (" +
            std::to_string(r.rec) + ", " + (child ? std::to_string(r.rowNo) + ", " : "") +
            "10000, " + Quoted(r.pasname) + ", " + Quoted(r.name) + ", " +
            Quoted(r.name.empty() ? "" : r.name + "㈱") + ", " + std::to_string(r.netdrive) + ", " +
            std::to_string(r.gassan) + ", " + std::to_string(r.nendo) +
            ", DATE '2024-04-01', DATE '2025-03-31', " + Quoted(r.code) + ", " +
            std::to_string(r.kyoyulock) + ", " + std::to_string(r.major) + ", '" +
            std::to_string(r.major) + ".0')";
        Exec(fx.SystemDb(), {sql});
    }

    std::string Folder(const std::string &name) const { return (fx.dir / name).string(); }

    CatalogFixture fx;
};

std::vector<int> Recs(const TDataSentakuRecArray &items) {
    std::vector<int> recs;
    for (const auto &item : items)
        recs.push_back(item.REC);
    return recs;
}

TEST_F(DataListTest, UnnamedRowsFollowNamedOnesInEverySort) {
    // Named rows 1 "B" (term 2, code 20), 3 "A" (term 5, code 10); unnamed 2 and 4.
    Insert(Row().Rec(1).Name("B").Path(Folder("0001")).Nendo(2).Code("20"));
    Insert(Row().Rec(2).Path(Folder("0002")));
    Insert(Row().Rec(3).Name("A").Path(Folder("0003")).Nendo(5).Code("10"));
    Insert(Row().Rec(4).Path(Folder("0000")));
    struct Case {
        int sort;
        bool desc;
        std::vector<int> recs;
    } cases[] = {
        {dlsRec, false, {1, 2, 3, 4}},   {dlsRec, true, {4, 3, 2, 1}},
        {dlsName, false, {3, 1, 2, 4}},  {dlsName, true, {1, 3, 4, 2}},
        {dlsNendo, false, {1, 3, 2, 4}}, {dlsNendo, true, {3, 1, 4, 2}},
        {dlsKishu, false, {1, 3, 2, 4}}, {dlsPath, false, {1, 3, 4, 2}},
        {dlsPath, true, {3, 1, 2, 4}},   {dlsVersion, true, {3, 1, 4, 2}},
        {dlsCode, false, {3, 1, 2, 4}},  {dlsCode, true, {1, 3, 4, 2}},
    };
    TDataSentakuListCtl ctl(*fx.dm);
    for (const Case &c : cases) {
        ASSERT_TRUE(ctl.Execute(c.sort, c.desc));
        EXPECT_EQ(Recs(ctl.Items()), c.recs) << "sort " << c.sort << (c.desc ? " desc" : "");
    }
    EXPECT_EQ(ctl.Items()[0].DisplayName, "B");
    EXPECT_EQ(ctl.Items()[0].SHOUGOU, "B㈱");
    EXPECT_EQ(ctl.Items()[0].PeriodText, "2024/04/01 ～ 2025/03/31");
    EXPECT_EQ(ctl.Items()[0].GROUPID, 10000);
}

TEST_F(DataListTest, ChildrenAttachToTheirParentOnly) {
    Insert(Row().Rec(5).Name("合算").Path(Folder("0005")).Gassan(1));
    Insert(Row()
               .Table("CHILD_DATALIST")
               .Rec(5)
               .RowNo(2)
               .Name("支店2")
               .Path(Folder("0005/02"))
               .Gassan(10));
    Insert(Row()
               .Table("CHILD_DATALIST")
               .Rec(5)
               .RowNo(1)
               .Name("支店1")
               .Path(Folder("0005/01"))
               .Gassan(10));
    Insert(Row()
               .Table("CHILD_DATALIST")
               .Rec(9)
               .RowNo(1)
               .Name("孤児")
               .Path(Folder("0009/01"))
               .Gassan(10));
    TDataSentakuListCtl ctl(*fx.dm);
    ASSERT_TRUE(ctl.Execute(dlsRec, false));
    ASSERT_EQ(ctl.Count(), 1);
    const TDataSentakuRec &parent = ctl.Items()[0];
    ASSERT_EQ(parent.ChildCount, 2);
    EXPECT_EQ(parent.Children[0].ROWNO, 1);
    EXPECT_EQ(parent.Children[1].ROWNO, 2);
    EXPECT_EQ(ctl.Children().size(), 3u); // the orphan stays in the flat list only
}

TEST(ResolveLocalPath, SharedRowsWorkUnderTheDataRoot) {
    struct Case {
        const char *name;
        int rec;
        int netdrive;
        int gassan;
        std::string pasname;
        std::string local;
    } cases[] = {
        {"own folder", 3, 0, 0, "/srv/x/0003/", "/srv/x/0003"},
        {"shared parent", 7, 1, 0, "/mnt/share/sv0003", "/root/data/0007"},
        {"shared consolidated", 7, 1, 2, "/mnt/share/sv0003", "/root/data/0007"},
        {"shared child", 7, 1, 10, "/mnt/share/sv0003/BR01", "/root/data/0007/BR01"},
        {"shared without path", 7, 1, 0, "", ""},
    };
    for (const Case &c : cases) {
        TDataListRec rec;
        rec.REC = c.rec;
        rec.NETDRIVE = c.netdrive;
        rec.GASSAN = static_cast<std::uint8_t>(c.gassan);
        rec.PASNAME = c.pasname;
        EXPECT_EQ(ResolveLocalPath(rec, "/root/data"), c.local) << c.name;
    }
}

TEST(SplitDataFolder, RecAndSubFolder) {
    struct Case {
        std::string path;
        std::string root;
        int rec;
        std::string sub;
    } cases[] = {
        {"/r/DATA/0012", "/elsewhere", 12, ""},
        {"/r/cb_data/0012/03", "/elsewhere", 12, "03"},
        {"/r/Data/abc", "/elsewhere", 0, ""},
        {"/r/none/0012", "/elsewhere", 0, ""},
        // Under the configured root its own folders count, whatever "data" lies above.
        {"/home/data/vestra/root/0004/BR1", "/home/data/vestra/root", 4, "BR1"},
    };
    for (const Case &c : cases) {
        const TDataFolderParts parts = SplitDataFolder(c.path, c.root);
        EXPECT_EQ(parts.rec, c.rec) << c.path;
        EXPECT_EQ(parts.subFolder, c.sub) << c.path;
    }
}

TEST_F(DataListTest, SharedRowWhoseFolderIsItsLocalPathIsNotShared) {
    Insert(Row().Rec(7).Name("共有").Path(Folder("0007")).Shared(1));
    Insert(Row().Rec(8).Name("共有2").Path("/mnt/share/sv0001").Shared(1));
    TDataSentakuListCtl ctl(*fx.dm);
    ASSERT_TRUE(ctl.Execute(dlsRec, false));
    ASSERT_EQ(ctl.Count(), 2);
    EXPECT_EQ(ctl.Items()[0].NETDRIVE, 0);
    EXPECT_EQ(ctl.Items()[1].NETDRIVE, 1);
    EXPECT_EQ(ctl.Items()[1].LocalPath, Folder("0008"));
}

TEST_F(DataListTest, LocalFolderToRegisteredFolder) {
    AppEnvironment.SystemDataDir = Folder("data");
    Insert(Row().Rec(3).Name("登録").Path("/srv/own/0003"));
    Insert(Row().Rec(12).Name("共有").Path("/mnt/share/sv0002").Shared(1).TakenOut(1));
    struct Case {
        std::string local;
        std::string registered;
        int takenOut;
        int shared;
    } cases[] = {
        {"/srv/own/0003", "/srv/own/0003", 0, 0},
        {Folder("data") + "/0012", "/mnt/share/sv0002", 1, 1},
        {Folder("data") + "/0012/BR01", "/mnt/share/sv0002/BR01", 1, 1},
        {Folder("data") + "/0099", Folder("data") + "/0099", 0, 0},
    };
    TDataSentakuListCtl ctl(*fx.dm);
    for (const Case &c : cases) {
        std::string registered;
        int takenOut = -1;
        int shared = -1;
        ASSERT_TRUE(ctl.ConvLocalPathToSharePath(c.local, registered, takenOut, shared));
        EXPECT_EQ(registered, c.registered) << c.local;
        EXPECT_EQ(takenOut, c.takenOut) << c.local;
        EXPECT_EQ(shared, c.shared) << c.local;
    }
    std::string registered;
    int a = 0;
    int b = 0;
    EXPECT_FALSE(ctl.ConvLocalPathToSharePath("  ", registered, a, b));

    TDataSentakuRec row;
    EXPECT_EQ(ctl.GetDataListRecordByPath(Folder("data") + "/0012", row), 1);
    EXPECT_EQ(row.REC, 12);
    EXPECT_EQ(row.ENTTEXT, "共有");
    EXPECT_EQ(row.LocalPath, Folder("data") + "/0012");
    EXPECT_EQ(ctl.GetDataListRecordByPath(Folder("data") + "/0099", row), 0);
}

TEST_F(DataListTest, DamageMarksTheRowAndTheStatusFile) {
    AppEnvironment.SystemDataDir = Folder("data");
    Insert(Row().Rec(4).Name("親").Path(Folder("data/0004")).Gassan(1));
    Insert(Row()
               .Table("CHILD_DATALIST")
               .Rec(4)
               .RowNo(2)
               .Name("子")
               .Path(Folder("data/0004/2"))
               .Gassan(10));
    std::filesystem::create_directories(Folder("data/0004/2"));
    TDataSentakuListCtl ctl(*fx.dm);
    ctl.MarkDamaged(Folder("data/0004/2"));
    EXPECT_EQ(QueryInt(fx.SystemDb(), "SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=4"), 1);
    EXPECT_EQ(QueryInt(fx.SystemDb(), "SELECT DATA_STATUS FROM DATALIST WHERE REC=4"), 0);
    ctl.MarkDamaged(Folder("data/0004"));
    EXPECT_EQ(QueryInt(fx.SystemDb(), "SELECT DATA_STATUS FROM DATALIST WHERE REC=4"), 1);
    TDataInfomation info(*fx.dm);
    TDataInfomationRec status;
    ASSERT_TRUE(info.ReadStatus(Folder("data/0004/2"), status));
    EXPECT_EQ(status.STATUS, dsDamaged);
    EXPECT_TRUE(fx.dialogs.shown.empty());
}

TEST_F(DataListTest, OldSystemDatabaseWithoutCloudColumn) {
    SysDbVersion = {11, 0, 0};
    fx.dm->IBDatabaseDEF.Close();
    Exec(fx.SystemDb(),
         {"ALTER TABLE DATALIST DROP CLOUD", "ALTER TABLE CHILD_DATALIST DROP CLOUD"});
    ASSERT_TRUE(fx.dm->fnAccDefConnected(""));
    Insert(Row().Rec(1).Name("旧").Path(Folder("0001")));
    TDataSentakuListCtl ctl(*fx.dm);
    EXPECT_FALSE(ctl.HasCloudColumn());
    EXPECT_TRUE(ctl.HasReadOnlyColumn() == false);
    ASSERT_TRUE(ctl.Execute(dlsName, false));
    ASSERT_EQ(ctl.Count(), 1);
    TDataListRec row = ctl.Items()[0];
    EXPECT_EQ(row.CLOUD, 0);
    row.ENTTEXT = "新名";
    row.CLOUD = 1;
    ASSERT_TRUE(ctl.UpdateDataListRecord(row));
    ASSERT_TRUE(ctl.Execute(dlsRec, false));
    EXPECT_EQ(ctl.Items()[0].ENTTEXT, "新名");
    EXPECT_TRUE(fx.dialogs.shown.empty());
}

TEST_F(DataListTest, ServerPlaceUpdatesOnlyTheRowThatStillHasItsFolder) {
    Insert(Row().Rec(1).Name("元").Path(Folder("a")));
    TDataSentakuListCtl ctl(*fx.dm);
    ctl.PlaceKind = 1;
    ASSERT_TRUE(ctl.Execute(dlsRec, false));
    TDataListRec stale = ctl.Items()[0];
    stale.PASNAME = Folder("b"); // REC 1 now names another folder
    stale.ENTTEXT = "上書き";
    EXPECT_TRUE(ctl.UpdateDataListRecord(stale));
    TDataListRec same = ctl.Items()[0];
    same.ENTTEXT = "更新";
    EXPECT_TRUE(ctl.UpdateDataListRecord(same));
    ASSERT_TRUE(ctl.Execute(dlsRec, false));
    EXPECT_EQ(ctl.Items()[0].ENTTEXT, "更新");
    EXPECT_EQ(ctl.Items()[0].PASNAME, Folder("a"));
}

TEST_F(DataListTest, RowOperationsKeepTheTransactionDiscipline) {
    Insert(Row().Rec(2).Name("既存").Path(Folder("0002")));
    TDataSentakuListCtl ctl(*fx.dm);
    EXPECT_EQ(ctl.GetDataFolderName(1), 3);
    EXPECT_TRUE(ctl.IsDataPathToroku(Folder("0002")));
    EXPECT_FALSE(ctl.IsDataPathToroku(Folder("0003")));
    EXPECT_EQ(ctl.FindRecByPath(Folder("0002")), 2);
    EXPECT_FALSE(fx.dm->IBTransactionDEF.Active());
    // Inside a caller's transaction the operation leaves it open.
    fx.dm->IBTransactionDEF.StartTransaction();
    TDataListRec row;
    row.REC = 2;
    ASSERT_TRUE(ctl.GetDataListRecord(false, row));
    EXPECT_EQ(row.ENTTEXT, "既存");
    EXPECT_TRUE(fx.dm->IBTransactionDEF.Active());
    fx.dm->IBTransactionDEF.Commit();
    // A database failure is reported under the operation's own text and gives false.
    fx.dm->IBDatabaseDEF.Close();
    Exec(fx.SystemDb(), {"ALTER TABLE DATALIST DROP YOBI3"});
    ASSERT_TRUE(fx.dm->fnAccDefConnected(""));
    EXPECT_FALSE(ctl.Execute(dlsRec, false));
    ASSERT_FALSE(fx.dialogs.shown.empty());
    EXPECT_NE(fx.dialogs.shown.back().text.find("データリストの取得に失敗しました。"),
              std::string::npos);
    EXPECT_FALSE(fx.dm->IBTransactionDEF.Active());
    EXPECT_THROW(ctl.GetDataListRecord(false, row, false), fb::FbError);
}

} // namespace
} // namespace vestra::test
