#include "CatalogFixture.h"
#include "catalog/DataInfomation.h"
#include "catalog/DataListRec.h"
#include "util/Cp932.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

namespace vestra::test {
namespace {

class StatusFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppEnvironment.OperatorCode = 100000010;
        AppEnvironment.OperatorName = "山田㈱";
        std::filesystem::create_directories(folder);
    }
    std::string Ini() const { return TDataInfomation::StatusFilePath(folder); }

    CatalogFixture fx;
    std::string folder = (fx.dir / "0001").string();
    TDataInfomation info{*fx.dm};
};

TEST_F(StatusFileTest, RoundTripInCp932) {
    TDataInfomationRec rec;
    rec.STATUS = dsInUse;
    rec.OPCODE = 100000010;
    rec.OPERATOR = "山田㈱";
    rec.SHARE_STATUS = 2;
    rec.SHARE_OPCODE = 100000011;
    rec.SHARE_OPERATOR = "鈴木";
    rec.UPDATE_LOCK = 1;
    rec.READ_ONLY = 1;
    rec.DATALISTNAME = "テスト①";
    rec.CODE = "1001";
    rec.DATAKBN = 1;
    rec.CODEKBN = 3;
    rec.SHOUGOU = "㈱テスト";
    rec.KANA = "ﾃｽﾄ";
    rec.NENDO = 15;
    rec.KISHU = "2024/04/01";
    rec.KIMATU = "2025/03/31";
    rec.TANTO = 7;
    rec.SITEN = 1;
    rec.SITENCNT = 2;
    rec.BUMON = 1;
    rec.BUMONCNT = 3;
    rec.SIWAKE = 120;
    rec.TOTALSIWAKE = 130;
    rec.VER_MAJOR = 14;
    rec.VER_MINOR1 = 1;
    rec.VER_MINOR2 = 2;
    rec.VERSION2 = "14.1";
    rec.GASSANKBN = 2;
    rec.USEMYNUMBER = 1;
    rec.CLOUD_SHARE = 1;
    info.WriteIniFile(folder, "", rec);
    TDataInfomationRec back;
    ASSERT_TRUE(info.ReadIniFile("", folder, back));
    EXPECT_EQ(back, rec);
    const std::string bytes = ReadFileBytes(Ini());
    EXPECT_NE(bytes.find("SHOUGOU=\x87\x8A"), std::string::npos); // ㈱ in CP932
    EXPECT_NE(bytes.find("VERSION1=14.1.2\r\n"), std::string::npos);
    EXPECT_EQ(bytes.rfind("[DATASTS]\r\nSTATUS=2\r\nOPCODE=100000010\r\n", 0), 0u);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] auto &entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(StatusFileTest, MissingKeysReadAsDefaults) {
    struct Case {
        const char *name;
        std::string file;
        int status;
        std::string listName;
        int major, minor1, minor2;
    } cases[] = {
        {"no status section", "[DATAINFO]\r\nDATALISTNAME=名前\r\n", 1, "名前", 0, 0, 0},
        {"two-part version", "[DATAINFO]\r\nVERSION1=11.0\r\n", 1, "", 11, 0, 0},
        {"empty name takes the company", "[DATASTS]\r\nSTATUS=3\r\n[DATAINFO]\r\nSHOUGOU=商号\r\n",
         3, "商号", 0, 0, 0},
        {"status not a number", "[DATASTS]\r\nSTATUS=x\r\n", 1, "", 0, 0, 0},
    };
    for (const Case &c : cases) {
        WriteFileBytes(Ini(), ToCp932(c.file));
        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadIniFile("", folder, rec)) << c.name;
        EXPECT_EQ(rec.STATUS, c.status) << c.name;
        EXPECT_EQ(rec.OPCODE, 0) << c.name;
        EXPECT_EQ(rec.SHARE_STATUS, 1) << c.name;
        EXPECT_EQ(rec.DATALISTNAME, c.listName) << c.name;
        EXPECT_EQ(rec.VER_MAJOR, c.major) << c.name;
        EXPECT_EQ(rec.VER_MINOR1, c.minor1) << c.name;
        EXPECT_EQ(rec.VER_MINOR2, c.minor2) << c.name;
    }
}

TEST_F(StatusFileTest, StatusWritesNameTheOperatorUnlessClosed) {
    info.WriteStatus(folder, dsSaving);
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("DATASTS", "STATUS", ""), "4");
    EXPECT_EQ(ini.ReadString("DATASTS", "OPCODE", ""), "100000010");
    EXPECT_EQ(ini.ReadString("DATASTS", "OPERATOR", ""), "山田㈱");
    info.WriteStatus(folder, dsUsable);
    EXPECT_EQ(ini.ReadString("DATASTS", "STATUS", ""), "1");
    EXPECT_FALSE(ini.ValueExists("DATASTS", "OPCODE"));
    EXPECT_FALSE(ini.ValueExists("DATASTS", "OPERATOR"));
    info.WriteShareStatus(folder, 2);
    EXPECT_EQ(ini.ReadString("DATASTS", "SHARE_OPCODE", ""), "100000010");
    info.WriteShareStatus(folder, 1);
    EXPECT_FALSE(ini.ValueExists("DATASTS", "SHARE_OPCODE"));
    EXPECT_EQ(ini.ReadString("DATASTS", "STATUS", ""), "1");

    // The data server keeps the status itself: nothing is written there.
    TDataInfomation server(*fx.dm);
    server.PlaceKind = 1;
    server.WriteStatus(folder, dsSaving);
    EXPECT_EQ(ini.ReadString("DATASTS", "STATUS", ""), "1");
}

TEST_F(StatusFileTest, FirstReadOfADataSetWritesItsStatusFile) {
    const std::string data = fx.MakeDataSet("0002");
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadIniFile("", data, rec));
    EXPECT_EQ(rec.STATUS, dsUsable);
    EXPECT_EQ(rec.SHOUGOU, "テスト㈱");
    EXPECT_EQ(rec.KISHU, "2024/04/01");
    EXPECT_EQ(rec.VER_MAJOR, 14);
    EXPECT_TRUE(FileExists(TDataInfomation::StatusFilePath(data)));
    EXPECT_FALSE(fx.dm->IBDatabaseDEF.Connected() && fx.dm->IBDatabaseDAT.Connected());
    EXPECT_FALSE(fx.dm->IBDatabaseDAT.Connected());
    // Neither data file nor status file: nothing there.
    EXPECT_FALSE(info.ReadIniFile("", (fx.dir / "none").string(), rec));
    EXPECT_TRUE(fx.dialogs.shown.empty());
}

TEST(VersionName, ProductListAndTrialVersion) {
    struct Case {
        int major, minor1;
        const char *name;
    } cases[] = {{0, 3, "評価版"}, {2, 0, "10版"}, {3, 0, "11版"}, {2, 5, "2.5"}, {14, 0, "14.0"}};
    OemEdition = 0;
    CatalogFixture fx;
    TDataInfomation info(*fx.dm);
    for (const Case &c : cases)
        EXPECT_EQ(info.VersionName(c.major, c.minor1), c.name) << c.major << "." << c.minor1;
}

} // namespace
} // namespace vestra::test
