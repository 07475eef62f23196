#pragma once
#include <stdexcept>
#include <string>

namespace vestra::platform {

// A machine-wide name that one process at a time may hold, as the single-instance rule of the
// product family needs. Linux has no named mutexes: each name is an advisory lock (flock) on
// "<name>.lock" in the runtime folder of Machine(). The kernel drops the lock when the process
// ends however it ends, so a crash never leaves the name held. The files are never removed:
// removing one while another process opens it would let two processes hold "the same" name.
class NamedMutex {
public:
    // Takes the name; throws std::runtime_error when another process holds it (HeldElsewhere
    // tells that case apart) or when the lock folder cannot be made safe.
    explicit NamedMutex(const std::string &name);
    ~NamedMutex();
    NamedMutex(NamedMutex &&other) noexcept;
    NamedMutex &operator=(NamedMutex &&other) noexcept;
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    const std::string &Name() const { return name_; }

    // True when some process (this one included, through another NamedMutex) holds the name.
    // Only tests: never creates the lock file, so testing a foreign product's name leaves no trace.
    static bool IsHeld(const std::string &name);

    // The folder of the lock files, created with mode 0700 when missing. Throws when it is not a
    // folder of this user that others cannot write to.
    static std::string LockFolder();

private:
    std::string name_;
    int fd_ = -1;
};

// Thrown by NamedMutex when another process holds the name.
class NamedMutexHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vestra::platform
