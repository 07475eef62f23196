#pragma once
#include <QWizardPage>

class QHBoxLayout;
class QPlainTextEdit;

namespace vestra {

struct TLinkContext;

// The confirmation: the summary of the choices; Finish runs the export.
class TPage5 : public QWizardPage {
    Q_OBJECT
public:
    TPage5(TLinkContext &context, QWidget *parent = nullptr);

    // Rebuilds the summary from nothing each time the page is reached.
    void initializePage() override;
    // Finish: runs the export. True closes the wizard (written or failed), false keeps it open
    // (a notice, or an error outside the export).
    bool validatePage() override;

    QPlainTextEdit *Summary() const { return memo5b_; }
    // The row under the summary for buttons that act on the confirmed choices (a preview of the
    // schedules); empty and right-aligned, it takes widgets added after construction.
    QHBoxLayout *ActionRow() const { return actions_; }

private:
    TLinkContext &context_;
    QPlainTextEdit *memo5b_;
    QHBoxLayout *actions_;
};

} // namespace vestra
