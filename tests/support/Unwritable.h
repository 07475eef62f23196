#pragma once
// A folder nobody may add to, remove from or rename in, not even root (whose permission checks
// always pass): the immutable attribute of the file system. Tests of writes that must fail use
// it; where the file system or the process cannot set it, Active() is false and the test skips.
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vestra::test {

class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string &folder) { active_ = Set(folder, true); }
    ~UnwritableFolder() {
        if (active_)
            Set(folder_, false);
    }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;
    bool Active() const { return active_; }

private:
    bool Set(const std::string &folder, bool on) {
        folder_ = folder;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string folder_;
    bool active_ = false;
};

} // namespace vestra::test
