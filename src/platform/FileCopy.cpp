#include "platform/FileCopy.h"

#include "platform/AtomicFile.h"

#include <fstream>

namespace vestra::platform {

bool CopyFileOverwrite(const std::string &source, const std::string &destination) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    try {
        TAtomicFile out(destination);
        char buffer[64 * 1024];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            out.Write(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        if (in.bad())
            return false; // the temporary file goes with `out`
        out.Commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace vestra::platform
