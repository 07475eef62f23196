#pragma once
// The texts of the link wizard that depend on the data: the rows of the data page, the check of
// the intermediate file and the summary of the confirmation page. No window here.
#include <string>
#include <utility>
#include <vector>

namespace vestra {

class TComDataExport;
struct TACCINF;

// The rows of the data page's information list (key, value) for the opened data set.
std::vector<std::pair<std::string, std::string>> DataInfoRows(const TACCINF &info);

// The file of the file page as typed: empty when it may be used, else the warning to show.
// "/" plays the system drive: a file directly under it is refused, as on the source platform.
std::string ExportFileProblem(const std::string &typed);

// Where a typed file goes: a bare name lands in defaultFolder, anything with a folder part as
// typed.
std::string ExportFileTarget(const std::string &typed, const std::string &defaultFolder);

// The confirmation page's summary, one line each. Without a caller the intermediate file block
// shows exporter.ExportFile.
std::vector<std::string> SummaryLines(const TComDataExport &exporter, bool callerPresent);

// The introduction texts: the first memo and the second memo's lines.
std::string IntroText(const TComDataExport &exporter, bool callerPresent);
std::vector<std::string> IntroLines(const TComDataExport &exporter);

} // namespace vestra
