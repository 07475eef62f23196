#pragma once
#include "hj19/SchedulePreview.h"

#include <QDialog>

class QTabWidget;
class QWidget;

namespace vestra {

class TComDataExport;

// The schedules of a preview, one tab per schedule: its rows and the totals row under the
// element names of its columns, amounts with thousands separators, and its number of assets.
class TSchedulePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSchedulePreviewDialog(const TSchedulePreview &preview, QWidget *parent = nullptr);

    QTabWidget *Tabs() const { return tabs_; }

    // The tab title of a kind: its form and method.
    static QString TabTitle(int kind);

private:
    QTabWidget *tabs_;
};

// The wizard's 「プレビュー」: builds the schedules of the opened data set with the export's own
// builder (under the progress window) and shows them modally. A data set without assets gets
// the export's notice, a failed build its error, through Dialogs(); nothing is written.
void ShowSchedulePreview(TComDataExport &exporter, QWidget *parent);

} // namespace vestra
