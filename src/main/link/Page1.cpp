#include "main/link/Page1.h"

#include "ComDataExp/ComDataExport.h"
#include "main/link/LinkContext.h"
#include "main/link/LinkTexts.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace vestra {

TPage1::TPage1(TLinkContext &context, QWidget *parent) : QWizardPage(parent) {
    setObjectName("page1");
    memo1a_ = new QLabel(
        QString::fromStdString(IntroText(*context.Exporter, context.CallerPresent)), this);
    memo1a_->setObjectName("Memo1a");
    memo1a_->setWordWrap(true);
    QStringList lines;
    for (const std::string &line : IntroLines(*context.Exporter))
        lines << QString::fromStdString(line);
    memo1b_ = new QLabel(lines.join('\n'), this);
    memo1b_->setObjectName("Memo1b");
    memo1b_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo1a_);
    layout->addSpacing(16);
    layout->addWidget(memo1b_);
    layout->addStretch();
}

} // namespace vestra
