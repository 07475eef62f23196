#include "appinfo/AppInfo.h"
#include "appinfo/EraDisplay.h"
#include "appinfo/SystemDef.h"
#include "util/Cp932.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vestra {
namespace {

using test::TempDir;

class AppInfoTest : public ::testing::Test {
protected:
    void TearDown() override { ProductConstants = TProductConstants{}; }
    // The executable's path: AppInfo.ini is looked for beside it.
    std::string exe() const { return (dir / "vestra-link").string(); }
    void WriteAppInfo(std::string text) const {
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.insert(at, "\r");
        test::WriteFileBytes(dir / "AppInfo.ini", ToCp932(text));
    }
    TempDir dir;
};

TEST_F(AppInfoTest, MissingFileLeavesTheRecordAlone) {
    TAppInfoRec rec;
    rec.Zaimu.AppName = "untouched";
    EXPECT_EQ(ReadAppInfo(exe(), rec), AppInfoMissing);
    EXPECT_EQ(rec.Zaimu.AppName, "untouched");
}

TEST_F(AppInfoTest, OnlyTheOemKeyGivesEmptyValues) {
    WriteAppInfo("[Application]\nOEM=-\n");
    TAppInfoRec rec = DefaultAppInfo(); // no default survives a successful read
    ASSERT_EQ(ReadAppInfo(exe(), rec), AppInfoRead);
    TAppInfoRec expected;
    expected.Application.OEM = "-";
    expected.Zaimu.DataListCnt = 120;
    EXPECT_EQ(rec, expected);
}

TEST_F(AppInfoTest, WithoutOemTheRecordHoldsTheBuiltInDefaults) {
    for (const char *application :
         {"", "[Application]\nOEM=\n", "[Application]\nOEM=   \n", "[Application]\nSince=1999\n"}) {
        WriteAppInfo(std::string(application) + "[Zaimu]\nAppName=other\nDataFile=x.fdb\n");
        TAppInfoRec rec;
        EXPECT_EQ(ReadAppInfo(exe(), rec), AppInfoNoOem) << application;
        EXPECT_EQ(rec, DefaultAppInfo()) << application;
    }
}

TEST_F(AppInfoTest, ReadsNamesWithoutCaseAndCp932Values) {
    WriteAppInfo("[application]\noem=Ostrelda\n[ZAIMU]\nAppTitle=㈱トルヴェイン財務\n"
                 "ServerDir=\\srv\\data\n");
    TAppInfoRec rec;
    ASSERT_EQ(ReadAppInfo(exe(), rec), AppInfoRead);
    EXPECT_EQ(rec.Application.OEM, PartnerOemName);
    EXPECT_EQ(rec.Zaimu.AppTitle, "㈱トルヴェイン財務");
    EXPECT_EQ(rec.Zaimu.ServerDir, "\\srv\\data"); // the record keeps the file's text
    CopyProductConstants(rec, true);
    EXPECT_EQ(ProductConstants.ServerDir, "/srv/data");
}

TEST_F(AppInfoTest, IntegersFromDecimalText) {
    using Field = int (*)(const TAppInfoRec &);
    struct Case {
        const char *lines; // after [Application] OEM=-
        Field field;
        int expected;
    };
    const Field dataListCnt = [](const TAppInfoRec &r) { return r.Zaimu.DataListCnt; };
    const Field optionBlind = [](const TAppInfoRec &r) { return r.Application.OptionBlind; };
    const Field verMajor = [](const TAppInfoRec &r) { return r.Application.VerMajorDiff; };
    const Field verMinor = [](const TAppInfoRec &r) { return r.Application.VerMinorDiff; };
    const Field verRev = [](const TAppInfoRec &r) { return r.Application.VerRevDiff; };
    const Case cases[] = {
        {"[Zaimu]\nDataListCnt=abc\n", dataListCnt, 120},
        {"[Zaimu]\nDataListCnt=\n", dataListCnt, 120},
        {"[Zaimu]\nDataListCnt= 50 \n", dataListCnt, 50},
        {"OptionBlind=2\n", optionBlind, 2},
        {"VerMajorDiff=x\n", verMajor, 0},
        {"VerMinorDiff=-1\n", verMinor, -1},
        {"VerRevDiff=$10\n", verRev, 0}, // decimal text only
        {"VerRevDiff=99999999999\n", verRev, 0},
    };
    for (const auto &c : cases) {
        WriteAppInfo(std::string("[Application]\nOEM=-\n") + c.lines);
        TAppInfoRec rec;
        ASSERT_EQ(ReadAppInfo(exe(), rec), AppInfoRead) << c.lines;
        EXPECT_EQ(c.field(rec), c.expected) << c.lines;
    }
}

TEST_F(AppInfoTest, UnreadableFileIsAnError) {
    std::filesystem::create_directory(dir / "AppInfo.ini");
    TAppInfoRec rec;
    EXPECT_EQ(ReadAppInfo(exe(), rec), AppInfoReadError);
}

TEST_F(AppInfoTest, ShippedFileHoldsTheBuiltInDefaults) {
    // The build puts AppInfo.ini beside the executables, this test's included.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string bytes = test::ReadFileBytes(AppInfoPath(self));
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1) << "lines end in CR LF";
    EXPECT_NO_THROW(FromCp932(bytes));
    TAppInfoRec rec;
    ASSERT_EQ(ReadAppInfo(self, rec), AppInfoRead);
    EXPECT_EQ(rec, DefaultAppInfo());
}

TEST_F(AppInfoTest, DefaultsCopyToTheBuiltInConstants) {
    CopyProductConstants(DefaultAppInfo(), false);
    EXPECT_EQ(ProductConstants, TProductConstants{});
    EXPECT_EQ(ProductConstants.HomeDir, "halvoret/tolvanezaimu");
    EXPECT_EQ(ProductConstants.DataInitFile11, "acc11.gbk");
    EXPECT_FALSE(ProductConstants.OptionsHidden);
}

TEST_F(AppInfoTest, ConstantsFromTheFile) {
    WriteAppInfo("[Application]\nOEM=-\nOptionBlind=1\n[Zaimu]\nDataInitFile=init%d.db\n"
                 "DataFile=own.fdb\nDataListCnt=abc\n");
    TAppInfoRec rec;
    ASSERT_EQ(ReadAppInfo(exe(), rec), AppInfoRead);
    CopyProductConstants(rec, false);
    const TProductConstants &p = ProductConstants;
    EXPECT_EQ(p.DataInitFile11, "init11.db");
    EXPECT_EQ(p.DataInitFile21, "init21.db");
    EXPECT_EQ(p.DataInitFile22, "init22.db");
    EXPECT_EQ(p.DataInitFile23, "init23.db");
    EXPECT_EQ(p.DataInitFile31, "init31.db");
    EXPECT_EQ(p.DataInitFile24, "acc24.gbk");
    EXPECT_EQ(p.DataFile, "own.fdb");
    EXPECT_EQ(p.DataListCnt, 120);
    EXPECT_TRUE(p.OptionsHidden);
}

TEST(AppInfoConstants, InitialDataNamesNeverUseTheFileAsAFormat) {
    struct Case {
        const char *pattern;
        const char *expected;
    };
    for (const Case c : {Case{"acc%d.gbk", "acc21.gbk"}, Case{"%s%n%d", "%s%n21"},
                         Case{"plain.gbk", "plain.gbk"}, Case{"a%d%d", "a21%d"}, Case{"", ""}})
        EXPECT_EQ(FormatInitFileName(c.pattern, 21), c.expected) << c.pattern;
}

TEST(AppInfoConstants, PartnerEditionListColours) {
    const TAppInfoRec rec = DefaultAppInfo();
    CopyProductConstants(rec, true);
    EXPECT_EQ(ProductConstants.ClientColor2, 15925230);
    EXPECT_EQ(ProductConstants.TotalColor, 14090184);
    EXPECT_EQ(ProductConstants.ActiveColor, 32768);
    CopyProductConstants(rec, false);
    EXPECT_EQ(ProductConstants.ClientColor2, 14807295);
    EXPECT_EQ(ProductConstants.TotalColor, 9357311);
    EXPECT_EQ(ProductConstants.ActiveColor, 2386943);
    ProductConstants = TProductConstants{};
}

TEST(EraDisplaySetting, FollowsFlagTenOfReserve4) {
    LoadDefaultEras();
    const TDate first = EncodeDate(2019, 4, 30);
    const TDate last = EncodeDate(2019, 5, 1);
    AppEnvironment.Reserve4 = 512 | 1;
    EXPECT_EQ(DateRangeText(first, last), "H 31/04/30 ～ R 01/05/01");
    EXPECT_EQ(DateToDisplay("yyyy年mm月dd日", EraTextSign, last), "R 01年05月01日");
    AppEnvironment.Reserve4 = 1023 & ~512;
    EXPECT_EQ(DateRangeText(first, last), "2019/04/30 ～ 2019/05/01");
    EXPECT_EQ(DateToDisplay("yyyy年m月d日", EraTextSign, last), "2019年 5月 1日");
    AppEnvironment.Reserve4 = 0;
    GengoArray.clear();
}

} // namespace
} // namespace vestra
