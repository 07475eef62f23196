#pragma once
#include "util/Exception.h"

#include <string>

namespace vestra::platform {

// An output path the program refuses to write to.
class EOutputTargetRefused : public Exception {
public:
    using Exception::Exception;
};

// Why path may not receive an output file, empty when it may: a new name or an existing regular
// file qualifies; a FIFO, a device, a socket or a folder does not (replacing one by rename
// destroys it), nor a file that starts like a Firebird database (the data set's own tlacc.fdb,
// the system database). A link is judged by what it points to.
std::string OutputTargetProblem(const std::string &path);

// Throws EOutputTargetRefused with the message of OutputTargetProblem.
void CheckOutputTarget(const std::string &path);

// Whether the first bytes of a file are a Firebird database header page.
bool LooksLikeFirebirdDatabase(const unsigned char *head, std::size_t size);

} // namespace vestra::platform
