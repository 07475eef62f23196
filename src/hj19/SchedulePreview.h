#pragma once
#include "hj19/ScheduleSink.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vestra {

class THojinZeiGenkaDataExport;

// One schedule as the file would hold it, for showing before anything is written.
struct TSchedulePreviewTable {
    int kind = 0;
    std::string formNode;             // HJK160119 ...
    std::vector<std::string> columns; // the row's element names, in column order
    std::vector<TScheduleRow> rows;   // one per asset, texts as written
    // The totals row, one text per column: the sum of each amount column, empty elsewhere.
    std::vector<std::string> totals;
    // The closing element's values where the file has them (IKKATU_TOUKI), with their names.
    std::vector<std::string> closingNames;
    std::vector<std::string> closingValues;
};

struct TSchedulePreview {
    std::vector<TSchedulePreviewTable> schedules; // the file's order; kinds without rows absent
    std::string warning;                          // assets the register left out
};

// Keeps every schedule the builder hands on in a preview.
class TSchedulePreviewSink : public IScheduleSink {
public:
    explicit TSchedulePreviewSink(TSchedulePreview &preview) : preview_(preview) {}

    void BeginSchedule(int kind) override;
    void Row(int kind, std::size_t line, const TScheduleRow &cells,
             const TNameCuts &names) override;
    void EndSchedule(int kind, const std::vector<std::string> &totals) override;

private:
    TSchedulePreview &preview_;
};

// Whether a column of a kind holds a yen amount: summed in the totals row and shown with
// thousands separators.
bool IsAmountColumn(int kind, std::size_t column);

// A cell as shown: an amount with thousands separators, any other text as written.
std::string PreviewCellText(int kind, std::size_t column, const std::string &text);

// The schedules of the opened data set built by the export's own builder, into memory. Throws
// what the export throws: EDataExportError, a notice when there are no assets.
TSchedulePreview BuildSchedulePreview(THojinZeiGenkaDataExport &exporter);

// The terminal form: per schedule its form, the number of assets and the totals of its amount
// columns (and the closing values), then the warning.
std::string FormatPreviewSummary(const TSchedulePreview &preview);

} // namespace vestra
