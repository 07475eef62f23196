#include "platform/OutputTarget.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vestra::platform {

namespace {

std::uint16_t Little16(const unsigned char *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The header page: page type 1 first; the page size at byte 16; the on-disk structure version
// at byte 18 (the high bit marks Firebird's own versions).
constexpr std::size_t kHeaderBytes = 20;

} // namespace

bool LooksLikeFirebirdDatabase(const unsigned char *head, std::size_t size) {
    if (size < kHeaderBytes || head[0] != 1)
        return false;
    const std::uint16_t pageSize = Little16(head + 16);
    const bool pageSizeValid = pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0;
    const int major = Little16(head + 18) & 0x7FFF;
    return pageSizeValid && major >= 8 && major <= 15;
}

std::string OutputTargetProblem(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {}; // a new name; a missing folder is the writer's error
    if (S_ISDIR(st.st_mode))
        return "出力先はフォルダーです: " + path;
    if (!S_ISREG(st.st_mode))
        return "出力先が通常のファイルではありません(FIFO、デバイスなど): " + path;
    // Opened without blocking, so that a FIFO put there meanwhile cannot hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {}; // unreadable: cannot be a database this program opened
    struct stat opened {};
    unsigned char head[kHeaderBytes];
    ssize_t n = 0;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (regular)
        n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (!regular)
        return "出力先が通常のファイルではありません(FIFO、デバイスなど): " + path;
    if (n > 0 && LooksLikeFirebirdDatabase(head, static_cast<std::size_t>(n)))
        return "出力先はデータベースファイルです。上書きできません: " + path;
    return {};
}

void CheckOutputTarget(const std::string &path) {
    if (const std::string problem = OutputTargetProblem(path); !problem.empty())
        throw EOutputTargetRefused(problem);
}

} // namespace vestra::platform
