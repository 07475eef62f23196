#include "platform/AtomicFile.h"

#include "util/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vestra::platform {

namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    static std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out(8, '0');
    for (char &c : out)
        c = digits[engine() % 36];
    return out;
}

void SyncFolder(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // the rename is done; a folder that cannot be synced costs durability only
    ::close(fd);
}

} // namespace

TAtomicFile::TAtomicFile(std::string path) : path_(std::move(path)), target_(path_) {
    std::error_code ec;
    // Replace the file a link points to, not the link.
    if (fs::is_symlink(target_, ec)) {
        const auto resolved = fs::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved.string();
    }
    struct stat st {};
    mode_t mode = 0666; // narrowed by the umask
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode))
            Fail(EISDIR);
        // Root may write anywhere; a file without write bits still means "keep me".
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0)
            Fail(EACCES);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        Fail(errno);
    }
    const std::string prefix = FolderOf(target_) + "/." + NameOf(target_) + ".";
    for (int attempt = 0; fd_ < 0; ++attempt) {
        tempPath_ = prefix + RandomSuffix() + ".tmp";
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
            const int err = errno;
            tempPath_.clear();
            Fail(err);
        }
    }
    if (exists)
        ::fchmod(fd_, mode); // the umask must not narrow the replaced file's rights
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0)
        Fail(EBADF);
    const std::size_t written = bytes.size();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Starts writing what is in the page cache every few megabytes, so that the disk works
    // while the caller makes the next bytes and Commit's flush waits only for the last ones.
    constexpr off_t kWritebackEvery = off_t{8} << 20;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end > 0 && end / kWritebackEvery != (end - static_cast<off_t>(written)) / kWritebackEvery)
        ::sync_file_range(fd_, 0, end, SYNC_FILE_RANGE_WRITE);
}

void TAtomicFile::Commit() {
    if (fd_ < 0)
        Fail(EBADF);
    if (::fsync(fd_) != 0)
        Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        Fail(errno);
    tempPath_.clear();
    SyncFolder(FolderOf(target_));
}

void TAtomicFile::Discard() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

void TAtomicFile::Fail(int err) {
    Discard();
    throw Exception("ファイルを保存できませんでした: " + path_ + " (" + std::strerror(err) + ")");
}

void WriteFileAtomic(const std::string &path, std::string_view bytes) {
    TAtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

} // namespace vestra::platform
