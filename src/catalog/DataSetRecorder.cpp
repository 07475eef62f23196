#include "catalog/DataSetRecorder.h"

#include "DataModule/SettingsStores.h"
#include "appinfo/SystemDef.h"
#include "catalog/DataInfomation.h"
#include "catalog/DataSentakuListCtl.h"
#include "util/FileUtils.h"

namespace vestra {

namespace {

// The whole status file from the summary; the share state belongs to the take-out, not to this
// use, so it stays as the file says (a taken-out working copy must stay taken out).
void WriteSummary(TDataInfomation &info, const std::string &folder, TDataInfomationRec rec) {
    TDataInfomationRec before;
    if (info.ReadStatusFile(folder, before)) {
        rec.SHARE_STATUS = before.SHARE_STATUS;
        rec.SHARE_OPCODE = before.SHARE_OPCODE;
        rec.SHARE_OPERATOR = before.SHARE_OPERATOR;
    }
    info.WriteIniFile(folder, "", rec);
}

} // namespace

void TCatalogRecorder::RecordInUse(const std::string &dataFolder) {
    TDataInfomation info(dm_);
    info.PlaceKind = LocationKind;
    TDataInfomationRec rec;
    if (!info.GetDataInfoRec(rec))
        return;
    rec.STATUS = dsInUse;
    rec.OPCODE = AppEnvironment.OperatorCode;
    rec.OPERATOR = AppEnvironment.OperatorName;
    if (LocationKind == 0)
        WriteSummary(info, dataFolder, rec);
}

void TCatalogRecorder::RecordRelease(const std::string &dataFolder, bool release,
                                     bool refreshCatalog) {
    TDataInfomation info(dm_);
    info.PlaceKind = LocationKind;
    TDataInfomationRec rec;
    if (!info.GetDataInfoRec(rec))
        return;
    rec.STATUS = dsUsable;
    if (release && LocationKind == 0)
        WriteSummary(info, dataFolder, rec);
    // Without a logon there is no catalog to refresh.
    if (!refreshCatalog || !dm_.IBDatabaseDEF.Connected())
        return;
    TDataSentakuListCtl catalog(dm_);
    catalog.PlaceKind = LocationKind;
    catalog.SetDataPlace(OperatorSettings.ServerDataLocation());
    TDataListRec row;
    row.LocalPath = dataFolder;
    // Only the row of this very folder: the look-up's fallbacks may end on another data set's.
    if (!catalog.GetDataListRecord(true, row) || row.REC == 0 ||
        row.LocalPath != ExcludeTrailingBackslash(dataFolder))
        return;
    catalog.AssignDataInfo(rec, row);
    catalog.UpdateDataListRecord(row);
}

void TCatalogRecorder::RecordLostRelease(const std::string &dataFolder) {
    if (LocationKind != 0)
        return;
    TDataInfomation info(dm_);
    TDataInfomationRec status;
    if (info.ReadStatusFile(dataFolder, status) && status.STATUS == dsInUse &&
        status.OPCODE == AppEnvironment.OperatorCode)
        info.WriteStatus(dataFolder, dsUsable);
}

} // namespace vestra
