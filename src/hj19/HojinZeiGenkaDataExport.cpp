#include "hj19/HojinZeiGenkaDataExport.h"

#include "ComDataExp/DataExportError.h"
#include "DataModule/AccInfo.h"
#include "DataModule/DM.h"
#include "hj19/HojinZeiGenka19DataMake.h"

namespace vestra {

THojinZeiGenkaDataExport::THojinZeiGenkaDataExport(const std::string &exeName,
                                                   const std::string &exportFile, int functionId)
    : TComDataExport("RC_G", exeName, exportFile, functionId) {}

void THojinZeiGenkaDataExport::SetDataNode(TXmlSaveDoc &doc) {
    TScheduleXmlSink sink(doc);
    BuildSchedules(sink);
}

void THojinZeiGenkaDataExport::BuildSchedules(IScheduleSink &sink) {
    TDM &dm = DM();
    // The six register queries read one snapshot of the data set.
    std::unique_ptr<TIBQuery> query = dm.CreateQuery(TDM::kAccDat, true);
    int status = THojinZeiGenka19DataMake::StatusFailed;
    Warning.clear();
    if (query) {
        THojinZeiGenka19DataMake builder(*query, dm.IBTransactionDATSS, ScheduleContextOf(AccInf));
        status = builder.Make(sink);
        Warning = OmittedAssetsWarning(builder.Omitted());
    }
    switch (status) {
    case THojinZeiGenka19DataMake::StatusBuilt:
        return;
    case THojinZeiGenka19DataMake::StatusNothing:
        throw EDataExportError("対象の減価償却資産が登録されていません。", "",
                               EDataExportError::KindNoAssets);
    default:
        throw EDataExportError("減価償却資産の取得に失敗しました。", "",
                               EDataExportError::KindAssetsFailed);
    }
}

} // namespace vestra
