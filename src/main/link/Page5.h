#pragma once
#include <QWizardPage>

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

private:
    TLinkContext &context_;
    QPlainTextEdit *memo5b_;
};

} // namespace vestra
