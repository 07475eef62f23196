#include "catalog/StatusBox.h"

#include "ui/Dialogs.h"

namespace vestra {

namespace {

class MessageStatusBox : public IStatusBox {
public:
    void Show(const StatusBoxContent &content) override {
        Dialogs().MessageBox(MsgKind::Information, content.caption, StatusBoxText(content));
    }
};

MessageStatusBox g_messageBox;
IStatusBox *g_box = &g_messageBox;

} // namespace

IStatusBox &StatusBox() {
    return *g_box;
}

void SetStatusBox(IStatusBox *box) {
    g_box = box ? box : &g_messageBox;
}

std::string StatusBoxText(const StatusBoxContent &content) {
    std::string text;
    for (const std::string &line : content.lines)
        text += line + "\r";
    return text + content.redText;
}

} // namespace vestra
