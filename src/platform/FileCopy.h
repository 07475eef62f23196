#pragma once
#include <string>

namespace vestra::platform {

// Copies one file over another: the bytes go to a temporary file beside the destination, which
// replaces it only once the copy is complete, so a failed copy leaves an existing destination as
// it was. False (nothing changed) when the source cannot be read or the destination not written.
bool CopyFileOverwrite(const std::string &source, const std::string &destination);

} // namespace vestra::platform
