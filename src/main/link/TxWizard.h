#pragma once
#include <QWizard>

namespace vestra {

struct TLinkContext;
class TPage1;
class TPage2;
class TPage4;
class TPage5;

// The link wizard, the program's only window: the introduction, the data set, the intermediate
// file (absent when a caller names it) and the confirmation, whose Finish runs the export.
// Closing it in any way gives back the data set and the operator's logon.
class TxWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { Page1, Page2, Page4, Page5 };

    TxWizard(TLinkContext &context, QWidget *parent = nullptr);
    ~TxWizard() override;

    int nextId() const override;
    // The Cancel button and Escape: asks first.
    void reject() override;
    void done(int result) override;

    TPage1 *Intro() const { return page1_; }
    TPage2 *DataPage() const { return page2_; }
    TPage4 *FilePage() const { return page4_; }
    TPage5 *ConfirmPage() const { return page5_; }

    // The logon of the first showing; false when the program must end. Runs once.
    bool FirstShow();
    // Set after a successful logon: closing then deletes the logon entry.
    bool LoggedOn() const { return loggedOn_; }
    // Gives back the data set and the operator's logon, once: closing does it, and so does the
    // end of the program when the window never closed.
    void GiveBack();
    // True while the export runs: nothing may close the window meanwhile.
    void SetRunning(bool running) { running_ = running; }

signals:
    // The first showing failed (logon cancelled or refused): the program ends.
    void StartFailed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CloseQuery();

    TLinkContext &context_;
    TPage1 *page1_;
    TPage2 *page2_;
    TPage4 *page4_ = nullptr;
    TPage5 *page5_;
    bool shown_ = false;
    bool loggedOn_ = false;
    bool closed_ = false;
    bool running_ = false;
};

} // namespace vestra
