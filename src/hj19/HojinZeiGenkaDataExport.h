#pragma once
#include "ComDataExp/ComDataExport.h"

#include <string>

namespace vestra {

class TDM;
class IScheduleSink;

// The export descriptor of this build, kind RC_G: the depreciation schedules of a consolidated
// tax return.
class THojinZeiGenkaDataExport : public TComDataExport {
public:
    // exportFile and functionId come from a calling application (empty and 0 without one).
    THojinZeiGenkaDataExport(const std::string &exeName, const std::string &exportFile,
                             int functionId);

    // Builds the DATA node from the opened data set of the process's data module and AccInf.
    // Nothing found: EDataExportError kind 16; a failed build: kind 7.
    void SetDataNode(TXmlSaveDoc &doc) override;

    // The same build into any sink (the file's DATA node, or a preview in memory), with the same
    // errors; Warning names the assets the register left out.
    void BuildSchedules(IScheduleSink &sink);
};

} // namespace vestra
