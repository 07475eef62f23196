// The export run around the builder: what the data page copies into the descriptor, and the
// result code and closing messages of each outcome.
#include "ComDataExp/DataExportError.h"
#include "DataModule/AccInfo.h"
#include "ScheduleDb.h"
#include "appinfo/SystemDef.h"
#include "hj19/ExportRun.h"
#include "hj19/HojinZeiGenkaDataExport.h"

#include <filesystem>

namespace vestra::test {
namespace {

// A descriptor of any kind of the family with an empty body.
class KindExport : public TComDataExport {
public:
    explicit KindExport(const std::string &kind) : TComDataExport(kind, "", "", 0) {}
    void SetDataNode(TXmlSaveDoc &) override {}
};

class ExportRunTest : public ScheduleDb {
protected:
    std::string Out() const { return (root_ / "out.xml").string(); }
};

TEST_F(ExportRunTest, DataPageCopiesTheOpenedDataSet) {
    TACCINF info;
    info.SHOUGOU = "㈱テスト商事";
    info.NENDO = 12;
    info.KISHU = EncodeDate(2024, 4, 1);
    info.KIMATU = EncodeDate(2025, 3, 31);
    info.SIME = 20;
    info.StartSlot = 2;
    info.EndSlot = 14;
    info.TAXDEFUH = 1;
    info.TAXKANNI = 1;
    info.TAXJIGYOU = 5;
    info.SDAI_HASUU1 = 2;
    AppEnvironment.DataPath = "/data/0001";
    const struct {
        std::string kind;
        int dataType, codeType;
        int incomeKind, fractionMode;
    } cases[] = {
        {"RC_G", 1, 0, 0, 0}, // corporations have no income kind
        {"RC_G", 2, 0, 1, 0}, // individual: business income by default
        {"RC_G", 2, 2, 3, 0}, // real estate code system
        {"RC_G", 2, 4, 4, 0}, // agriculture code system
        {"RC_G", 3, 2, 0, 0}, // the code system counts for individual data only
        {"ST_G", 2, 1, 1, 2}, // ST_G alone takes the fraction rule
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind + " " + std::to_string(c.dataType) + "/" + std::to_string(c.codeType));
        info.DATATYPE = c.dataType;
        info.CODETYPE = c.codeType;
        KindExport e(c.kind);
        e.AccumulationMethod = 1;
        CopyDataInfoToExporter(info, e);
        EXPECT_EQ(e.IncomeKind, c.incomeKind);
        EXPECT_EQ(e.FractionMode, c.fractionMode);
        EXPECT_EQ(e.DataType, c.dataType);
        EXPECT_EQ(e.CodeType, c.codeType);
        EXPECT_EQ(e.DataKey, "/data/0001");
        EXPECT_EQ(e.KomonsakiName, "㈱テスト商事");
        EXPECT_EQ(e.FiscalTermNo, 12);
        EXPECT_EQ(e.FiscalYearFrom, info.KISHU);
        EXPECT_EQ(e.FiscalYearTo, info.KIMATU);
        EXPECT_EQ(e.ClosingDay, 20);
        EXPECT_EQ(e.StartPeriodNo, 2);
        EXPECT_EQ(e.EndPeriodNo, 14);
        EXPECT_EQ(e.LastPeriodNo, 14);
        EXPECT_EQ(e.TaxExcluded, 1);
        EXPECT_EQ(e.SimplifiedTax, 1);
        EXPECT_EQ(e.TaxBusinessKind, 5);
        EXPECT_EQ(e.AccumulationMethod, 0);
    }
}

struct OutcomeCase {
    const char *name;
    int gshouhou;
    const char *syutodate;
    const char *file;
    int code; // -1: the error leaves the run
    MsgKind lastKind;
    const char *lastText;
};

class ExportOutcomeTest : public ExportRunTest,
                          public ::testing::WithParamInterface<OutcomeCase> {};

// Notice and failure end with their code and boxes and keep the old file; any other error leaves
// the run with the progress window closed and no closing message.
TEST_P(ExportOutcomeTest, GivesItsCodeAndMessages) {
    const OutcomeCase &c = GetParam();
    MakeDataSet();
    AddAsset(1, "A1", "102", c.gshouhou, c.syutodate);
    Open();
    const std::string out = (root_ / c.file).string();
    if (c.code >= 0)
        WriteFileBytes(out, "previous file");
    THojinZeiGenkaDataExport exporter("", out, 0);
    exporter.ExportFile = out;
    CopyDataInfoToExporter(AccInf, exporter);
    if (c.code < 0) {
        EXPECT_THROW(RunExport(exporter, false), Exception);
        EXPECT_TRUE(dialogs_.shown.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    } else {
        EXPECT_EQ(RunExport(exporter, false), c.code);
        ASSERT_FALSE(dialogs_.shown.empty());
        EXPECT_EQ(dialogs_.shown.back().kind, c.lastKind);
        EXPECT_EQ(dialogs_.shown.back().text, c.lastText);
        EXPECT_EQ(ReadFileBytes(out), "previous file");
    }
    EXPECT_EQ(dialogs_.progress,
              std::vector<std::string>{"連動データの作成中: 連動データの作成中です…"});
    EXPECT_EQ(dialogs_.progressDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExportOutcomeTest,
    ::testing::Values(OutcomeCase{"notice", 7, "2020-04-01", "out.xml", 1, MsgKind::Information,
                                  "対象の減価償却資産が登録されていません。\r\r"},
                      OutcomeCase{"failure", 2, "", "out.xml", 2, MsgKind::Error,
                                  "中間ファイルの作成に失敗しました。\r"},
                      OutcomeCase{"unhandled", 1, "2020-04-01", "missing/out.xml", -1,
                                  MsgKind::Error, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Finish again after a notice, once the data set has an asset: a whole new document.
TEST_F(ExportRunTest, ASecondFinishAfterANoticeBuildsTheFileFromNothing) {
    MakeDataSet();
    AddAsset(1, "X7", "101", 7, "2020-04-01");
    Open();
    THojinZeiGenkaDataExport exporter("", Out(), 0);
    exporter.ExportFile = Out();
    CopyDataInfoToExporter(AccInf, exporter);
    EXPECT_EQ(RunExport(exporter, true), 1);
    AddAsset(2, "A1", "101", 1, "2020-04-01");
    EXPECT_EQ(RunExport(exporter, true), 0);
    const std::string text = DocumentText(ReadFileBytes(Out()));
    for (const char *once : {"<REPORT>", "<SYSTEM>", "<BASIC>", "<DATA>"}) {
        const auto first = text.find(once);
        EXPECT_NE(first, std::string::npos) << once;
        EXPECT_EQ(text.find(once, first + 1), std::string::npos) << once;
    }
}

} // namespace
} // namespace vestra::test
