#include "DataModule/SettingsStores.h"

#include "appinfo/AppInfo.h"
#include "appinfo/EraDisplay.h"
#include "dm_TestEnv.h"
#include "fb/Fb.h"
#include "util/Wareki.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace vestra {
namespace {
namespace fs = std::filesystem;
using test::Exec;

// ---------------------------------------------------------------- conversions

TEST(RegConversion, StoredTextsReadByTypeName) {
    const TDate apr1 = EncodeDate(2024, 4, 1);
    const TDateTime noonish = apr1 + (12 * 3600 + 30 * 60 + 15) / 86400.0;
    struct Case {
        const char *type;
        std::string text;
        bool sysReg;
        RegValue expected;
    };
    const Case cases[] = {
        {"文字", "㈱テスト", true, std::string("㈱テスト")},
        {"論理", "TRUE", true, true},
        {"論理", "true", true, false},
        {"論理", "true", false, true},
        {"論理", " ", false, false},
        {"日付", "2024/04/01", true, RegDate{apr1}},
        {"日付", " ", false, RegDate{0}},
        {"日付", "2024/13/01", false, RegDate{0}},
        {"整数", "42", true, std::int32_t{42}},
        {"整数", "-7", false, std::int32_t{-7}},
        {"整数", " ", true, std::int32_t{0}},
        {"整数", " ", false, std::int32_t{0}},
        {"整数", "2147483648", false, std::int32_t{0}},
        {"整数", "12a", false, std::int32_t{0}},
        {"整数", "$FFFFFFFF", true, std::int32_t{-1}},
        {"整数", " 0x10 ", false, std::int32_t{16}},
        {"金額", "1234.5678", true, Currency::FromRaw(12345678)},
        {"金額", "922337203685477.5807", false, Currency::FromRaw(LLONG_MAX)},
        {"金額", " ", false, Currency{}},
        {"実数", "2.5", false, 2.5},
        {"実数", "2.5", true, std::string("Data Type Error")},
        {"日時", "2024/04/01 12:30:15", false, RegDateTime{noonish}},
        {"日時", "x", false, RegDateTime{0}},
        {"日時", "2024/04/01 12:30:15", true, std::string("Data Type Error")},
        {"不明", "1", false, std::string("Data Type Error")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegValueOf(c.type, c.text, c.sysReg), c.expected)
            << c.type << " '" << c.text << "' sysReg=" << c.sysReg;
}

TEST(RegConversion, ValuesWrittenAsTextOfTheirType) {
    const TDate apr1 = EncodeDate(2024, 4, 1);
    struct Case {
        const char *type;
        RegValue value;
        bool sysReg;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"論理", true, true, "TRUE"},
        {"論理", false, false, "FALSE"},
        {"日付", RegDate{apr1}, true, "2024/04/01"},
        {"日付", RegDate{0}, true, ""},
        {"整数", std::int32_t{-15}, true, "-15"},
        {"金額", Currency::FromRaw(12345000), true, "1234.5"},
        {"金額", Currency::FromRaw(LLONG_MIN + 1), false, "-922337203685477.5807"},
        {"実数", 0.1, false, "0.1"},
        {"日時", RegDateTime{apr1 + 0.5}, false, "2024/04/01 12:00:00"},
        {"文字", std::int32_t{5}, false, "5"},
        {"実数", 0.1, true, std::nullopt},
        {"日時", RegDateTime{apr1 + 0.0}, true, std::nullopt},
        {"不明", std::string("x"), false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegTextOf(c.type, c.value, c.sysReg), c.expected) << c.type;
}

TEST(RegConversion, CurrencyAndDateTimeSurviveTheRoundTrip) {
    for (const char *text : {"0.0001", "-123456789012.3456", "922337203685477.5807"})
        EXPECT_EQ(RegTextOf("金額", RegValueOf("金額", text, false), false), text);
    for (const char *text : {"2024/02/29 23:59:59", "1899/12/30 00:00:01", "2099/12/31 00:00:00"})
        EXPECT_EQ(RegTextOf("日時", RegValueOf("日時", text, false), false), text);
}

// ---------------------------------------------------------------- database fixture

// The first column of every row as text ("<null>" for NULL), through an attachment of its own.
std::vector<std::string> Select(const std::string &database, const std::string &sql) {
    fb::ConnectParams params;
    params.database = database;
    fb::Attachment attachment(params);
    fb::Transaction transaction(attachment);
    transaction.Start();
    fb::Statement statement(attachment, transaction);
    statement.Prepare(sql);
    statement.Execute();
    std::vector<std::string> rows;
    while (statement.Fetch()) {
        fb::Field &f = statement.FieldByIndex(0);
        rows.push_back(f.IsNull() ? "<null>" : f.AsString());
    }
    transaction.Commit();
    return rows;
}

std::string One(const std::string &database, const std::string &sql) {
    const auto rows = Select(database, sql);
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
}

class StoresTest : public test::DmTest {
protected:
    void SetUp() override {
        DmTest::SetUp();
        savedSettings_ = OperatorSettings;
        savedEras_ = GengoArray;
        savedOem_ = OemEdition;
        savedConstants_ = ProductConstants;
        OperatorSettings = {};
        AppEnvironment.WorkTempDir = (root_ / "work").string();
        ASSERT_TRUE(dm_->fnAccDefConnected("", 1));
        ASSERT_TRUE(dm_->fnAccDatConnected("", DataDir(), 0));
    }
    void TearDown() override {
        OperatorSettings = savedSettings_;
        GengoArray = savedEras_;
        OemEdition = savedOem_;
        ProductConstants = savedConstants_;
        ApplyOperatorFont = nullptr;
        DmTest::TearDown();
    }
    std::string SysDb() const { return SystemDir() + "/tlaccdef.fdb"; }
    std::string AccReg(const std::string &column, const std::string &key) const {
        return One(DataDb(), "SELECT " + column + " FROM ACCREG WHERE ACODE='" + key + "'");
    }

private:
    TOperatorSettings savedSettings_;
    TGengoArray savedEras_;
    std::uint8_t savedOem_ = 0;
    TProductConstants savedConstants_;
};

// ---------------------------------------------------------------- ACCREG

TEST_F(StoresTest, MissingAccRegKeyIsInsertedWithTheDefaultAndReadBackLater) {
    EXPECT_EQ(GetAccRegValue(*dm_, "基本設定", "合算データ数", "整数", "3"),
              RegValue(std::int32_t{3}));
    EXPECT_EQ(AccReg("ATYPE", "合算データ数"), "整数");
    EXPECT_EQ(AccReg("ATEXT", "合算データ数"), "3");
    // The second read finds the stored text, whatever default it names.
    EXPECT_EQ(GetAccRegValue(*dm_, "基本設定", "合算データ数", "整数", "9"),
              RegValue(std::int32_t{3}));
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
}

TEST_F(StoresTest, AccRegValuesRoundTripExactly) {
    struct Case {
        const char *key;
        const char *type;
        RegValue value;
        const char *stored;
    };
    const Case cases[] = {
        {"金額", "金額", Currency::FromRaw(1234567890123456), "123456789012.3456"},
        {"論理", "論理", true, "TRUE"},
        {"日付", "日付", RegDate{EncodeDate(2025, 3, 31)}, "2025/03/31"},
        {"空日付", "日付", RegDate{0}, "<null>"},
        {"日時", "日時", RegDateTime{EncodeDate(2024, 4, 1) + 0.75}, "2024/04/01 18:00:00"},
        {"実数", "実数", 1.25, "1.25"},
        {"文字", "文字", std::string("㈱テスト①"), "㈱テスト①"},
    };
    for (const auto &c : cases) {
        PutAccRegValue(*dm_, "試験", c.key, c.type, c.value);
        const RegValue read = GetAccRegValue(*dm_, "試験", c.key, c.type, "");
        if (std::string(c.stored) == "<null>") {
            // An empty text comes back as " ", which is no date.
            EXPECT_EQ(AccReg("ATEXT", c.key), "");
            EXPECT_EQ(read, RegValue(RegDate{0}));
        } else {
            EXPECT_EQ(AccReg("ATEXT", c.key), c.stored) << c.key;
            EXPECT_EQ(read, c.value) << c.key;
        }
    }
}

TEST_F(StoresTest, AccRegUpdateKeepsTheStoredTypeAndDeleteRemovesTheRow) {
    PutAccRegValue(*dm_, "基本設定", "科目コード桁数", "整数", std::int32_t{4});
    PutAccRegValue(*dm_, "基本設定", "科目コード桁数", "文字", std::string("5"));
    EXPECT_EQ(AccReg("ATYPE", "科目コード桁数"), "整数");
    EXPECT_EQ(AccReg("ATEXT", "科目コード桁数"), "5");
    DeleteAccRegValue(*dm_, "基本設定", "科目コード桁数");
    EXPECT_EQ(AccReg("ATEXT", "科目コード桁数"), "<0 rows>");
}

TEST_F(StoresTest, AccRegUnknownTypeStoresNoValueAndReadsAsTypeError) {
    PutAccRegValue(*dm_, "試験", "謎", "不明", std::int32_t{1});
    EXPECT_EQ(AccReg("ATEXT", "謎"), "<null>");
    EXPECT_EQ(GetAccRegValue(*dm_, "試験", "謎", "不明", "1"),
              RegValue(std::string("Data Type Error")));
}

TEST_F(StoresTest, AccRegErrorsReachTheCallerWithoutAMessage) {
    ASSERT_TRUE(dm_->AccDatDisconnect(""));
    EXPECT_ANY_THROW(GetAccRegValue(*dm_, "基本設定", "合算データ数", "整数", "0"));
    EXPECT_ANY_THROW(PutAccRegValue(*dm_, "基本設定", "合算データ数", "整数", std::int32_t{1}));
    EXPECT_TRUE(dialogs_.shown.empty());
}

// ---------------------------------------------------------------- both typed stores

TEST_F(StoresTest, LowerCaseTrueIsFalseInSysRegButTrueInAccReg) {
    ASSERT_TRUE(PutSysRegValue(*dm_, "試験論理", "文字", std::string("true")));
    PutAccRegValue(*dm_, "試験", "試験論理", "文字", std::string("true"));
    RegValue sys;
    ASSERT_TRUE(GetSysRegValue(*dm_, "試験論理", "論理", sys, "FALSE"));
    EXPECT_EQ(sys, RegValue(false));
    EXPECT_EQ(GetAccRegValue(*dm_, "試験", "試験論理", "論理", "FALSE"), RegValue(true));
}

TEST_F(StoresTest, EmptyIntegerTextReadsZeroInBothStores) {
    ASSERT_TRUE(PutSysRegValue(*dm_, "試験整数", "文字", std::string()));
    PutAccRegValue(*dm_, "試験", "試験整数", "文字", std::string());
    RegValue sys = std::int32_t{99};
    ASSERT_TRUE(GetSysRegValue(*dm_, "試験整数", "整数", sys, "5"));
    EXPECT_EQ(sys, RegValue(std::int32_t{0}));
    EXPECT_EQ(GetAccRegValue(*dm_, "試験", "試験整数", "整数", "5"), RegValue(std::int32_t{0}));
}

// ---------------------------------------------------------------- SYSREG

TEST_F(StoresTest, SysRegMissingKeyIsCreatedPerOperatorAndUpdatesKeepTheType) {
    RegValue v;
    ASSERT_TRUE(funcGetSysReg(*dm_, "試算表タイトル", "文字", v, 10, "試　算　表"));
    EXPECT_EQ(v, RegValue(std::string("試　算　表")));
    ASSERT_TRUE(funcGetSysReg(*dm_, "試算表タイトル", "文字", v, 11, "別"));
    EXPECT_EQ(v, RegValue(std::string("別")));
    ASSERT_TRUE(funcPutSysReg(*dm_, "試算表タイトル", "整数", 10, std::int32_t{7}));
    EXPECT_EQ(One(SysDb(), "SELECT STYPE FROM SYSREG WHERE OPCODE=10 AND SCODE='試算表タイトル'"),
              "文字");
    ASSERT_TRUE(funcGetSysReg(*dm_, "試算表タイトル", "文字", v, 10, "x"));
    EXPECT_EQ(v, RegValue(std::string("7")));
    ASSERT_TRUE(funcPutSysReg(*dm_, "期間", "実数", 10, 1.5));
    EXPECT_EQ(One(SysDb(), "SELECT STEXT FROM SYSREG WHERE OPCODE=10 AND SCODE='期間'"), "<null>");
    EXPECT_FALSE(dm_->IBTransactionDEF.Active());
}

TEST_F(StoresTest, SysRegErrorsAreReportedAndGiveFalse) {
    dm_->IBDatabaseDEF.Close();
    RegValue v;
    EXPECT_FALSE(funcGetSysReg(*dm_, "試験", "整数", v, 10, "0"));
    EXPECT_FALSE(funcPutSysReg(*dm_, "試験", "整数", 10, std::int32_t{1}));
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_NE(dialogs_.shown[0].text.find("システム共通変数の取得に失敗しました。"),
              std::string::npos);
    EXPECT_NE(dialogs_.shown[1].text.find("システム共通変数の保存に失敗しました。"),
              std::string::npos);
}

// ---------------------------------------------------------------- ACCREG_BLOB_BINARY

TEST_F(StoresTest, JpgPictureKeepsItsTypeAndComesBackAsAJpgFile) {
    const std::string bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\xFF\xD9", 15);
    test::WriteFileBytes(root_ / "logo.jpg", bytes);
    PutAccRegBlob(*dm_, "ヴェストラ連動", "ロゴ", "JPG", (root_ / "logo.jpg").string());
    EXPECT_EQ(One(DataDb(), "SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY='ロゴ'"), "JPG");

    std::string type = "ignored";
    const auto first = GetAccRegBlob(*dm_, "ヴェストラ連動", "ロゴ", type);
    const auto second = GetAccRegBlob(*dm_, "ヴェストラ連動", "ロゴ", type);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(type, "画像");
    EXPECT_EQ(fs::path(*first).extension(), ".jpg");
    EXPECT_EQ(fs::path(*first).parent_path(), root_ / "work");
    EXPECT_TRUE(fs::path(*first).filename().string().starts_with("accreg-"));
    // Two reads within one second must not share a file.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(test::ReadFileBytes(*first), bytes);
    EXPECT_EQ(test::ReadFileBytes(*second), bytes);
}

TEST_F(StoresTest, BmpTypeIsStoredAsGivenAndReadAsABmpPicture) {
    test::WriteFileBytes(root_ / "p.bmp", "BM\x01\x02");
    PutAccRegBlob(*dm_, "画像", "印影", "BMP", (root_ / "p.bmp").string());
    EXPECT_EQ(One(DataDb(), "SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY='印影'"), "BMP");
    std::string type;
    const auto path = GetAccRegBlob(*dm_, "画像", "印影", type);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).extension(), ".bmp");
    EXPECT_EQ(type, "画像");
}

TEST_F(StoresTest, MemoIsStoredAsCp932LinesAndReadBackJoined) {
    PutAccRegBlob(*dm_, "ヴェストラ連動", "設定情報", "メモ", "㈱一行目\n二行目\r\n三行目");
    fb::ConnectParams params;
    params.database = DataDb();
    fb::Attachment attachment(params);
    fb::Transaction transaction(attachment);
    fb::Statement s(attachment, transaction);
    s.Prepare("SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FKEY='設定情報'");
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByName("FVALUE").AsBlob(), ToCp932("㈱一行目\r\n二行目\r\n三行目\r\n"));
    s.Close();
    transaction.Commit();

    std::string type;
    EXPECT_EQ(GetAccRegBlob(*dm_, "ヴェストラ連動", "設定情報", type),
              std::optional<std::string>("㈱一行目\r\n二行目\r\n三行目"));
    EXPECT_EQ(type, "メモ");
}

TEST_F(StoresTest, BlobWithoutRowOrWithAnUnknownTypeHasNoValue) {
    std::string type;
    EXPECT_EQ(GetAccRegBlob(*dm_, "ヴェストラ連動", "なし", type), std::nullopt);
    PutAccRegBlob(*dm_, "ヴェストラ連動", "謎", "XYZ", "ignored");
    EXPECT_EQ(One(DataDb(), "SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FKEY='謎'"), "<null>");
    EXPECT_EQ(GetAccRegBlob(*dm_, "ヴェストラ連動", "謎", type), std::nullopt);
    EXPECT_EQ(type, "XYZ");
}

TEST_F(StoresTest, MissingPictureFileFailsWithoutWritingARow) {
    EXPECT_THROW(PutAccRegBlob(*dm_, "画像", "ロゴ", "JPG", (root_ / "none.jpg").string()),
                 Exception);
    EXPECT_EQ(One(DataDb(), "SELECT COUNT(*) FROM ACCREG_BLOB_BINARY"), "0");
}

// ---------------------------------------------------------------- SYSTEMINI

TEST_F(StoresTest, MissingSystemRowReadsAsZerosAndAnEmptyText) {
    TSystemIniRec rec;
    rec.REC = 77;
    rec.RESERVE3 = 5;
    rec.SSTR = "old";
    EXPECT_TRUE(GetSysIni(*dm_, rec));
    EXPECT_EQ(rec.REC, 77);
    EXPECT_EQ(rec.RESERVE3, 0);
    EXPECT_EQ(rec.SSTR, "");
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(StoresTest, SystemRowIsInsertedThenUpdated) {
    TSystemIniRec rec;
    rec.REC = 20;
    rec.RESERVE1 = 1;
    rec.SSTR = "NAME=㈱会計";
    ASSERT_TRUE(SetSysIni(*dm_, rec));
    rec.RESERVE5 = -3;
    ASSERT_TRUE(SetSysIni(*dm_, rec));
    TSystemIniRec read;
    read.REC = 20;
    ASSERT_TRUE(GetSysIni(*dm_, read));
    EXPECT_EQ(read.RESERVE1, 1);
    EXPECT_EQ(read.RESERVE5, -3);
    EXPECT_EQ(read.SSTR, "NAME=㈱会計");
    EXPECT_EQ(One(SysDb(), "SELECT COUNT(*) FROM SYSTEMINI WHERE REC=20"), "1");
}

TEST_F(StoresTest, SystemRowErrorOutsideACallersTransactionIsReported) {
    dm_->IBDatabaseDEF.Close();
    TSystemIniRec rec;
    rec.REC = 10;
    EXPECT_FALSE(GetSysIni(*dm_, rec));
    EXPECT_FALSE(SetSysIni(*dm_, rec));
    ASSERT_EQ(dialogs_.shown.size(), 2u);
    EXPECT_NE(dialogs_.shown[0].text.find("システム情報の取得に失敗しました。"), std::string::npos);
    EXPECT_NE(dialogs_.shown[1].text.find("システム情報の書き込みに失敗しました。"),
              std::string::npos);
}

// ---------------------------------------------------------------- operator settings

TEST_F(StoresTest, NewOperatorGetsTheDefaultRowAndCommonVariables) {
    struct Case {
        std::uint8_t oem;
        std::int32_t clientColor2, dicSwitch, dicTekAuto, dicTorAuto;
        const char *tekRensou, *torJidou, *nextItem;
    };
    const Case cases[] = {
        {0, 14807295, 0, 1, 1, "0", "1", "<0 rows>"},
        {1, 15925230, 2, 2, 0, "1", "0", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.oem));
        OemEdition = c.oem;
        ProductConstants.ClientColor2 = c.clientColor2;
        AppEnvironment.OperatorCode = 20 + c.oem;
        const std::string op = std::to_string(AppEnvironment.OperatorCode);
        ASSERT_TRUE(fnGetSysDef(*dm_));
        const std::string row = " FROM SYSDEF WHERE OPCODE=" + op;
        EXPECT_EQ(One(SysDb(), "SELECT SANKAKUPLUS" + row), "1");
        EXPECT_EQ(One(SysDb(), "SELECT COLHEADERCOLOR" + row), "14408667");
        EXPECT_EQ(One(SysDb(), "SELECT PLINECOLOR2" + row), "30976");
        EXPECT_EQ(One(SysDb(), "SELECT CLIENTCOLOR2" + row), std::to_string(c.clientColor2));
        EXPECT_EQ(One(SysDb(), "SELECT DICSWITCH" + row), std::to_string(c.dicSwitch));
        EXPECT_EQ(One(SysDb(), "SELECT DICTEKAUTO" + row), std::to_string(c.dicTekAuto));
        EXPECT_EQ(One(SysDb(), "SELECT DICTORAUTO" + row), std::to_string(c.dicTorAuto));

        const auto reg = [&](const std::string &key, const std::string &opcode) {
            return One(SysDb(), "SELECT STEXT FROM SYSREG WHERE OPCODE=" + opcode + " AND SCODE='" +
                                    key + "'");
        };
        // Rows of the new operator: the later value of a key wins.
        EXPECT_EQ(reg("摘要＿自動開く区分", op), "1");
        EXPECT_EQ(reg("摘要＿連想開く区分", op), c.tekRensou);
        EXPECT_EQ(reg("取引先＿自動開く区分", op), c.torJidou);
        EXPECT_EQ(reg("次項目移動区分", op), c.nextItem);
        // Rows the settings read created.
        EXPECT_EQ(reg("試算表タイトル", op), "試　算　表");
        EXPECT_EQ(reg("試算表製造集計行出区", op), "1");
        EXPECT_EQ(reg("消費税コード印刷区分", op), "1");
        EXPECT_EQ(
            reg("データ破損チェック区", std::to_string(AppEnvironment.GroupId * 10000 + 9999)),
            "1");
        EXPECT_EQ(dm_->DataDamageCheck, 1);
        EXPECT_EQ(OperatorSettings.CommonInt("摘要＿連想開く区分"), std::stoi(c.tekRensou));
    }
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_FALSE(dm_->IBTransactionDEF.Active());
}

TEST_F(StoresTest, OperatorSettingsAreReadAndWrittenBackUnchanged) {
    // Reserve2: flag 2; Reserve4: flags 5 and 7 and a bit the flags do not cover.
    Exec(SysDb(), {"INSERT INTO SYSDEF(OPCODE,DATADIR,FONTNAME,FONTSIZE,SHOUHYOU,"
                   "COLHEADERGRADCOLOR1,COLHEADERGRADCOLOR2,RESERVE2,RESERVE4,SSTR) "
                   "VALUES(10,'/data/㈱会社','IPAGothic',11,7,0,0,2,1048656,'memo')",
                   "INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,SSTR) "
                   "VALUES(10,1,2,3,'NAME=山田会計' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
                   "'JYUSHO=東京都' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'TEL=03-1234')",
                   "INSERT INTO SYSTEMINI(REC,RESERVE1) VALUES(20,1)"});
    std::string fontSeen;
    ApplyOperatorFont = [&](const TOperatorSettings &s) { fontSeen = s.FontName; };
    ASSERT_TRUE(fnGetSysDef(*dm_));
    const TOperatorSettings &s = OperatorSettings;
    EXPECT_EQ(AppEnvironment.DataPath, "/data/㈱会社");
    EXPECT_EQ(fontSeen, "IPAGothic");
    EXPECT_EQ(s.Int("FontSize"), 11);
    EXPECT_EQ(s.Int("ColHeaderGradColor1"), 16777215);
    EXPECT_EQ(s.Int("ColHeaderGradColor2"), 12303291);
    EXPECT_EQ(s.Reserve2Flags, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(AppEnvironment.AutoShareMode, 0);
    EXPECT_EQ(s.Reserve4Choice, 1);
    EXPECT_TRUE(s.Reserve4Flags[6]);
    EXPECT_EQ(s.OfficeName, "山田会計");
    EXPECT_EQ(s.OfficeAddress, "東京都");
    EXPECT_EQ(s.OfficeTel, "03-1234");
    EXPECT_EQ(s.OfficeReserve, (std::array<std::int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(s.RightsCheckOff, 1);
    // Flag 7 is the default of the ledger balance setting.
    EXPECT_EQ(s.CommonInt("元帳最終行残高出力区"), 1);

    AppEnvironment.DataPath = "/data/別の会社";
    AppEnvironment.AutoShareMode = 1;
    ASSERT_TRUE(fnPutSysDef(*dm_));
    const std::string row = " FROM SYSDEF WHERE OPCODE=10";
    EXPECT_EQ(One(SysDb(), "SELECT DATADIR" + row), "/data/別の会社");
    EXPECT_EQ(One(SysDb(), "SELECT FONTSIZE" + row), "11");
    EXPECT_EQ(One(SysDb(), "SELECT RESERVE2" + row), "3");
    EXPECT_EQ(One(SysDb(), "SELECT RESERVE4" + row), "1048656");
    EXPECT_EQ(One(SysDb(), "SELECT SSTR" + row), "memo");
    // The column this system never reads keeps the source product's value.
    EXPECT_EQ(One(SysDb(), "SELECT SHOUHYOU" + row), "7");
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(StoresTest, PackedFlagColumnsReachTheEnvironment) {
    // Flag 4 of Reserve4 prints branches, flag 10 shows dates in the era calendar.
    Exec(SysDb(), {"INSERT INTO SYSDEF(OPCODE,RESERVE1,RESERVE2,RESERVE3,RESERVE4) "
                   "VALUES(10,5,2,7,520)"});
    ASSERT_TRUE(fnGetSysDef(*dm_));
    EXPECT_EQ(AppEnvironment.Reserve1, 5);
    EXPECT_EQ(AppEnvironment.Reserve2, 2);
    EXPECT_EQ(AppEnvironment.Reserve3, 7);
    EXPECT_EQ(AppEnvironment.Reserve4, 520);
    EXPECT_TRUE(EraDisplayOn());
}

// Both end only a transaction they started; a caller's stays open for the caller to end.
TEST_F(StoresTest, OperatorSettingsLeaveTheTransactionAsFound) {
    TIBTransaction &tr = dm_->IBTransactionDEF;
    for (const bool callerTx : {false, true}) {
        SCOPED_TRACE(callerTx ? "caller's transaction" : "no transaction");
        if (callerTx)
            tr.StartTransaction();
        ASSERT_TRUE(fnGetSysDef(*dm_));
        EXPECT_EQ(tr.Active(), callerTx);
        ASSERT_TRUE(fnPutSysDef(*dm_));
        EXPECT_EQ(tr.Active(), callerTx);
    }
    tr.Commit();
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(StoresTest, SettingsNeverReadAreNotWritten) {
    Exec(SysDb(), {"INSERT INTO SYSDEF(OPCODE,FONTSIZE) VALUES(10,11)"});
    EXPECT_FALSE(fnPutSysDef(*dm_));
    EXPECT_EQ(One(SysDb(), "SELECT FONTSIZE FROM SYSDEF WHERE OPCODE=10"), "11");
    ASSERT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(StoresTest, OperatorSettingsFailureIsReportedAndRolledBack) {
    dm_->IBDatabaseDEF.Close();
    EXPECT_FALSE(fnGetSysDef(*dm_));
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_NE(dialogs_.shown.back().text.find("システム情報の取得に失敗しました。"),
              std::string::npos);
    EXPECT_FALSE(OperatorSettings.Loaded);
}

// ---------------------------------------------------------------- version and eras

TEST_F(StoresTest, SystemVersionIsTheHighestRowOrZeroOnError) {
    Exec(SysDb(), {"DELETE FROM VERSION", "INSERT INTO VERSION VALUES(13,5,0)",
                   "INSERT INTO VERSION VALUES(14,2,1)", "INSERT INTO VERSION VALUES(14,0,9)"});
    GetSysDbVersion(*dm_);
    EXPECT_EQ(SysDbVersion, (TSysDbVersion{14, 2, 1}));
    dm_->IBDatabaseDEF.Close();
    GetSysDbVersion(*dm_);
    EXPECT_EQ(SysDbVersion, (TSysDbVersion{0, 0, 0}));
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(StoresTest, EraTableIsReadNewestFirstAndFallsBackToTheBuiltInEras) {
    Exec(SysDb(), {"DELETE FROM GENGO", "INSERT INTO GENGO VALUES('平成','H','1989-01-08',1988)",
                   "INSERT INTO GENGO VALUES('未来','M','2100-01-01',2099)"});
    LoadEraTable(*dm_);
    ASSERT_EQ(GengoArray.size(), 2u);
    EXPECT_EQ(GengoArray[0].Name, "未来");
    EXPECT_EQ(GengoArray[0].StartDate, EncodeDate(2100, 1, 1));
    EXPECT_EQ(GengoArray[1].Sign, "H");
    EXPECT_EQ(GengoArray[1].YearOffset, 1988);

    Exec(SysDb(), {"DELETE FROM GENGO"});
    LoadEraTable(*dm_);
    ASSERT_EQ(GengoArray.size(), DefaultEras().size());
    EXPECT_EQ(GengoArray[0].Name, DefaultEras()[0].Name);
    EXPECT_TRUE(dialogs_.shown.empty());
}

} // namespace
} // namespace vestra
