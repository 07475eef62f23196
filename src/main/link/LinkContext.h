#pragma once
// What the link wizard's window and its pages share: the caller, the exporter, the opening of
// data, and the result the caller gets.
#include "platform/CallerLink.h"

#include <memory>
#include <string>

namespace vestra {

class TDM;
class TComDataExport;
class TDataOpener;
class TSession;

struct TLinkContext {
    platform::CallerLink Caller;
    // Started with the caller's argument: the caller names the file and gets only the code.
    bool CallerPresent = false;
    // 0 the file was written, 1 cancelled or a notice, 2 failed; 2 until something better.
    int ResultCode = 2;
    // Initial folder of the save dialog and the folder of a bare file name.
    std::string DefaultFolder;
    TDM *Dm = nullptr;
    TSession *Session = nullptr;
    TComDataExport *Exporter = nullptr;
    TDataOpener *Opener = nullptr;
};

} // namespace vestra
