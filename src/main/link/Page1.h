#pragma once
#include <QWizardPage>

class QLabel;

namespace vestra {

struct TLinkContext;

// The introduction: what the wizard will do, and what to close first.
class TPage1 : public QWizardPage {
    Q_OBJECT
public:
    TPage1(TLinkContext &context, QWidget *parent = nullptr);
    QLabel *Memo1a() const { return memo1a_; }
    QLabel *Memo1b() const { return memo1b_; }

private:
    QLabel *memo1a_;
    QLabel *memo1b_;
};

} // namespace vestra
