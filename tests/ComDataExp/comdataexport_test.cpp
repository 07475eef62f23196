#include "ComDataExp/DataExportError.h"
#include "ExportFixture.h"
#include "util/IniFile.h"

#include <filesystem>

namespace vestra::test {
namespace {

namespace fs = std::filesystem;

class DescriptorTest : public ExportFixture {};

TEST_F(DescriptorTest, ConstructionGivesTheValuesOfKindRcG) {
    RegisterProduct("TolvaneZaimu14", "トルヴェイン財務", "14.2.0");
    TTestExport e("", 0);
    EXPECT_EQ(e.ExportKind, "RC_G");
    EXPECT_EQ(e.Title,
              "連結納税のヴェストラ（平成25年度版 以降） from トルヴェイン財務（減価償却）");
    EXPECT_EQ(e.TargetName, "連結納税のヴェストラ（減価償却）");
    EXPECT_EQ(e.GyoumuPrefix, "RC25");
    EXPECT_EQ(e.ConnectedProgramVer, "14.0.0");
    EXPECT_EQ(e.FormatVersion, 1);
    EXPECT_EQ(e.ProgramName, "トルヴェイン財務");
    EXPECT_EQ(e.ProgramVer, "14.2.0");
    EXPECT_EQ(e.RequiredProgramVer, "14.0.0");
    EXPECT_EQ(e.RequiredDataVer, "14.0");
    EXPECT_EQ(e.RequiredDataMajor, "14");
    EXPECT_EQ(e.SelectConditionType, 1);
    EXPECT_EQ(e.ClosingDay, 99);
    EXPECT_EQ(e.FiscalYearFrom, 0);
    EXPECT_EQ(e.ExeName, "TEST_COMDATAEXP");
    EXPECT_EQ(e.DataFolder, root.str() + "/var/lib/halvoret/tolvanezaimu");
    EXPECT_EQ(e.IniFolder, IniFolder());
    EXPECT_TRUE(fs::is_directory(IniFolder()));
}

TEST_F(DescriptorTest, WithoutARegistryTheProductIsUnknown) {
    TTestExport e("", 0);
    EXPECT_EQ(e.ProgramName, "");
    EXPECT_EQ(e.ProgramVer, "");
    EXPECT_FALSE(e.TargetName.empty());
}

TEST_F(DescriptorTest, KindDecidesTextsAndSelectCondition) {
    const struct {
        std::string kind;
        int selectCondition;
        bool hasTexts;
    } cases[] = {
        {"RC_G", 1, true}, {"HJ_G", 1, true}, {"ST_G", 2, false},
        {"SY", 0, false},  {"XX", 1, false},
    };
    for (const auto &c : cases) {
        TTestExport e("", 0, c.kind);
        EXPECT_EQ(e.SelectConditionType, c.selectCondition) << c.kind;
        EXPECT_EQ(!e.TargetName.empty(), c.hasTexts) << c.kind;
    }
}

TEST_F(DescriptorTest, AnUnknownKindNeitherReadsNorWritesVestraIni) {
    { TTestExport e("/w/a.xml", 0, "XX"); }
    EXPECT_FALSE(fs::exists(VestraIni()));
}

// --- Vestra.ini ---

class VestraIniTest : public ExportFixture {
protected:
    void WriteRemembered() {
        fs::create_directories(IniFolder());
        TIniFile ini(VestraIni());
        ini.WriteString("HOJINZEI_G", "KOMONSAKI", "other kind");
        ini.WriteString("RENKETUNOUZEI_G", "DATA", "remembered data");
        ini.WriteString("RENKETUNOUZEI_G", "KOMONSAKI", "㈱前回");
        ini.WriteString("RENKETUNOUZEI_G", "EXPORTFILE", "/x/last.xml");
    }
    std::string Read(const std::string &key) const {
        return TIniFile(VestraIni()).ReadString("RENKETUNOUZEI_G", key, "<none>");
    }
};

TEST_F(VestraIniTest, StandaloneRunReadsAndWritesTheExportFile) {
    WriteRemembered();
    {
        TTestExport e("", 0);
        EXPECT_EQ(e.RememberedData, "remembered data");
        EXPECT_EQ(e.KomonsakiName, "㈱前回");
        EXPECT_EQ(e.ExportFile, "/x/last.xml");
        e.KomonsakiName = "㈱今回";
        e.ExportFile = "/x/this.xml";
    }
    EXPECT_EQ(Read("DATA"), "remembered data");
    EXPECT_EQ(Read("KOMONSAKI"), "㈱今回");
    EXPECT_EQ(Read("EXPORTFILE"), "/x/this.xml");
    EXPECT_EQ(TIniFile(VestraIni()).ReadString("HOJINZEI_G", "KOMONSAKI", ""), "other kind");
}

TEST_F(VestraIniTest, CalledRunKeepsItsFileAndLeavesExportFileAlone) {
    WriteRemembered();
    {
        TTestExport e("/w/from-caller.xml", 7);
        EXPECT_EQ(e.OutputFunctionId, 7);
        EXPECT_EQ(e.ExportFile, "/w/from-caller.xml");
        EXPECT_EQ(e.KomonsakiName, "㈱前回");
        e.ExportFile = "/w/changed.xml";
    }
    EXPECT_EQ(Read("EXPORTFILE"), "/x/last.xml");
}

TEST_F(VestraIniTest, AMissingSectionIsCreatedOnExit) {
    const struct {
        int functionId;
        std::string exportFile;
    } cases[] = {{0, ""}, {7, "<none>"}};
    for (const auto &c : cases) {
        fs::remove(VestraIni());
        {
            TTestExport e("", c.functionId);
            EXPECT_EQ(e.RememberedData, "");
            EXPECT_EQ(e.KomonsakiName, "");
            EXPECT_EQ(e.ExportFile, "");
        }
        EXPECT_EQ(Read("DATA"), "") << c.functionId;
        EXPECT_EQ(Read("KOMONSAKI"), "") << c.functionId;
        EXPECT_EQ(Read("EXPORTFILE"), c.exportFile) << c.functionId;
    }
}

TEST_F(VestraIniTest, AFailedWriteRaisesAndTheDestructorReportsIt) {
    {
        TTestExport e("", 0);
        fs::create_directories(VestraIni()); // a folder where the file should be
        EXPECT_THROW(e.WriteSettings(), Exception);
        EXPECT_TRUE(dialogs.shown.empty());
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error);
}

} // namespace
} // namespace vestra::test
