#pragma once
#include "DataModule/AccessChecks.h"

#include <memory>

class QWidget;

namespace vestra {

class TInputDlgBox;

// The data password prompt of the program: one TInputDlgBox asked up to three times.
class QtDataPasswordPrompt : public IDataPasswordPrompt {
public:
    explicit QtDataPasswordPrompt(QWidget *owner = nullptr);
    ~QtDataPasswordPrompt() override;
    bool Ask(const DataPasswordAsk &ask, std::string &entered) override;

    TInputDlgBox &Box() { return *box_; }

private:
    std::unique_ptr<TInputDlgBox> box_;
};

} // namespace vestra
