#pragma once
#include <string>
#include <vector>

namespace vestra {

// The box that tells why a data set cannot be used: a caption, detail lines, a text shown in red
// and one OK button.
struct StatusBoxContent {
    std::string caption;
    std::vector<std::string> lines;
    std::string redText; // "\r" breaks lines
};

class IStatusBox {
public:
    virtual ~IStatusBox() = default;
    virtual void Show(const StatusBoxContent &content) = 0;
};

// The process's status box; until a window installs its own it shows the content as an
// information message through Dialogs(), the lines and then the red text.
IStatusBox &StatusBox();
// Installs a box (not owned); nullptr restores the message form.
void SetStatusBox(IStatusBox *box);

// The message form of the content: its lines and the red text joined with "\r".
std::string StatusBoxText(const StatusBoxContent &content);

} // namespace vestra
