#include "hj19/ExportRun.h"

#include "ComDataExp/ComDataExport.h"
#include "ComDataExp/DataExportError.h"
#include "DataModule/AccInfo.h"
#include "DataModule/DM.h"
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "appinfo/AppInfo.h"
#include "appinfo/SystemDef.h"
#include "hj19/HojinZeiGenkaDataExport.h"
#include "platform/Machine.h"
#include "ui/Dialogs.h"
#include "util/Wareki.h"

namespace vestra {

bool OpenDataSet(TDM &dm, const std::string &host, const std::string &dataFolder,
                 const TOpenChecks &checks) {
    if (checks.BeforeConnect && !checks.BeforeConnect(dm))
        return false;
    AppEnvironment.DataPath = dataFolder;
    if (!dm.fnAccDatConnected(host, dataFolder))
        return false;
    if (!fnGetAccInfo(dm)) {
        Dialogs().MessageBox(MsgKind::Error, "", "データの接続に失敗しました。", MsgButtons::Ok);
        return false;
    }
    return !checks.AfterInfo || checks.AfterInfo(dm);
}

void CopyDataInfoToExporter(const TACCINF &info, TComDataExport &exporter) {
    exporter.DataKey = AppEnvironment.DataPath;
    exporter.KomonsakiName = info.SHOUGOU;
    exporter.FiscalTermNo = info.NENDO;
    exporter.FiscalYearFrom = info.KISHU;
    exporter.FiscalYearTo = info.KIMATU;
    exporter.ClosingDay = info.SIME;
    exporter.StartPeriodNo = info.StartSlot;
    exporter.EndPeriodNo = info.EndSlot;
    exporter.LastPeriodNo = info.EndSlot;
    exporter.TaxExcluded = info.TAXDEFUH;
    exporter.SimplifiedTax = info.TAXKANNI;
    exporter.TaxBusinessKind = info.TAXJIGYOU;
    exporter.AccumulationMethod = 0;
    exporter.DataType = info.DATATYPE;
    exporter.CodeType = info.CODETYPE;
    exporter.IncomeKind = 0;
    if (info.DATATYPE == 2)
        exporter.IncomeKind = info.CODETYPE == 2 ? 3 : info.CODETYPE == 4 ? 4 : 1;
    if (exporter.ExportKind == "ST_G")
        exporter.FractionMode = info.SDAI_HASUU1;
}

TRunResult ExportToFile(TComDataExport &exporter) {
    try {
        TXmlSaveDoc doc("1.0", "Shift_JIS", "");
        exporter.SetSystemNode(doc);
        exporter.SetBasicNode(doc);
        exporter.SetDataNode(doc);
        doc.SaveToFile(exporter.ExportFile);
        return TRunResult::Written;
    } catch (const EDataExportError &e) {
        const bool notice = e.IsNotice();
        Dialogs().MessageBox(notice ? MsgKind::Information : MsgKind::Error, "", e.DialogText(),
                             MsgButtons::Ok);
        return notice ? TRunResult::Notice : TRunResult::Failed;
    }
}

int RunExport(TComDataExport &exporter, bool callerPresent) {
    TRunResult result = TRunResult::Failed;
    {
        ProgressScope progress("連動データの作成中", "連動データの作成中です…");
        Dialogs().RunBusy([&] { result = ExportToFile(exporter); });
    }
    switch (result) {
    case TRunResult::Written:
        if (!callerPresent)
            Dialogs().MessageBox(MsgKind::Information, "", "中間ファイルが作成されました。\r",
                                 MsgButtons::Ok);
        return 0;
    case TRunResult::Notice:
        return 1;
    case TRunResult::Failed:
        break;
    }
    Dialogs().MessageBox(MsgKind::Error, "", "中間ファイルの作成に失敗しました。\r",
                         MsgButtons::Ok);
    return 2;
}

namespace {

// The part of start-up a headless run needs: the product constants, the built-in era table and
// the embedded engine's user when no server settings named one.
void PrepareHeadlessEnvironment(TDM &dm) {
    TAppInfoRec info = DefaultAppInfo();
    const int read = ReadAppInfo(platform::ExeFileName(), info);
    OemEdition = read == AppInfoRead && info.Application.OEM == PartnerOemName ? 1 : 0;
    CopyProductConstants(info, OemEdition != 0);
    dm.DataDefFile = ProductConstants.DataDefFile;
    dm.DataFile = ProductConstants.DataFile;
    LoadDefaultEras();
    if (AppEnvironment.DbUser.empty())
        AppEnvironment.DbUser = "SYSDBA";
}

int ExportOpenedDataSet(const THeadlessExportOptions &options) {
    THojinZeiGenkaDataExport exporter("", options.exportFile, options.functionId);
    // Vestra.ini may remember another file; the command line decides.
    exporter.ExportFile = options.exportFile;
    CopyDataInfoToExporter(AccInf, exporter);
    return RunExport(exporter, options.functionId != 0);
}

} // namespace

int RunHeadlessExport(const THeadlessExportOptions &options, const TOpenChecks &checks) {
    try {
        TDM &dm = DM();
        PrepareHeadlessEnvironment(dm);
        if (!OpenDataSet(dm, options.host, options.dataFolder, checks))
            return 2;
        const int code = ExportOpenedDataSet(options);
        dm.AccDatDisconnect(options.dataFolder);
        return code;
    } catch (const std::exception &e) {
        Dialogs().MessageBox(MsgKind::Error, "", e.what(), MsgButtons::Ok);
        return 2;
    }
}

} // namespace vestra
