#pragma once
#include <QWizardPage>
#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vestra {

struct TLinkContext;

// The intermediate file, when no caller names it: typed, or chosen with "参照".
class TPage4 : public QWizardPage {
    Q_OBJECT
public:
    TPage4(TLinkContext &context, QWidget *parent = nullptr);

    // The file must name a file, not directly under "/", and be a place a file can be written.
    bool validatePage() override;

    // The save dialog of "参照", as it would open now.
    std::unique_ptr<QFileDialog> SaveDialog();

    QLineEdit *FileEdit() const { return edit4a_; }
    QPushButton *BrowseButton() const { return bitBtn4a_; }
    QLabel *Label4a() const { return label4a_; }

public slots:
    void OnBrowse();

private:
    TLinkContext &context_;
    QLabel *label4a_;
    QLineEdit *edit4a_;
    QPushButton *bitBtn4a_;
};

} // namespace vestra
