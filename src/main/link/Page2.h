#pragma once
#include <QWizardPage>

class QLabel;
class QPushButton;
class QTableWidget;

namespace vestra {

struct TLinkContext;

// The data set to read: "データ選択を開く" chooses and opens it, the list shows what was opened.
class TPage2 : public QWizardPage {
    Q_OBJECT
public:
    TPage2(TLinkContext &context, QWidget *parent = nullptr);

    void initializePage() override;
    // The data set must be chosen; its values then go into the exporter.
    bool validatePage() override;

    QPushButton *DataSentakuButton() const { return btnDataSentaku_; }
    QTableWidget *DataInfoList() const { return listDataInfo_; }

public slots:
    void OnDataSentaku();

private:
    void ShowDataInfo();

    TLinkContext &context_;
    QLabel *label2a_;
    QPushButton *btnDataSentaku_;
    QTableWidget *listDataInfo_;
};

} // namespace vestra
