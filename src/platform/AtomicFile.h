#pragma once
#include <string>
#include <string_view>

namespace vestra::platform {

// Replaces a file only when its new content is complete: the bytes go to a temporary file in the
// target's folder, which is flushed to disk and renamed over the target by Commit. Without
// Commit (an error, an exception) the temporary file is removed and an existing target is left
// byte-identical. A read-only target is refused even for root, as Windows refuses to replace it.
// Errors are vestra::Exception with a message naming the target path.
class TAtomicFile {
public:
    explicit TAtomicFile(std::string path);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    void Write(std::string_view bytes);
    void Commit();

    const std::string &Path() const { return path_; }

private:
    [[noreturn]] void Fail(int err);
    void Discard() noexcept;

    std::string path_;
    std::string target_; // the file replaced: path_, or where path_ links to
    std::string tempPath_;
    int fd_ = -1;
};

// Writes the whole file atomically as above.
void WriteFileAtomic(const std::string &path, std::string_view bytes);

} // namespace vestra::platform
