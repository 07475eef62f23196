#pragma once
#include "platform/Termination.h"

#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vestra::platform {

// Replaces a file only when its new content is complete: the bytes go to a temporary file in the
// target's folder, which is flushed to disk and renamed over the target by Commit. Without
// Commit (an error, an exception) the temporary file is removed and an existing target is left
// byte-identical; a terminating signal removes it too (platform/Termination.h). A read-only
// target is refused even for root, as Windows refuses to replace it, and so is every target
// CheckOutputTarget refuses (EOutputTargetRefused). Temporary files that a killed run left in
// the folder are removed first. Errors are vestra::Exception with a message naming the target.
class TAtomicFile {
public:
    explicit TAtomicFile(std::string path);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile &) = delete;
    TAtomicFile &operator=(const TAtomicFile &) = delete;

    void Write(std::string_view bytes);
    // Flushes the file to the disk and renames it over the target.
    void Commit();

    const std::string &Path() const { return path_; }
    // The temporary file while it is being written; empty after Commit.
    const std::string &TempPath() const { return tempPath_; }

private:
    [[noreturn]] void Fail(int err);
    void Discard() noexcept;

    std::string path_;
    std::string target_; // the file replaced: path_, or where path_ links to
    std::string tempPath_;
    int fd_ = -1;
    // A large file is flushed to the disk in steps while it is written (see Write).
    class Syncer;
    std::unique_ptr<Syncer> syncer_;
    off_t written_ = 0, syncAsked_ = 0; // bytes written; bytes written when a flush was asked
    CleanupToken cleanup_;
};

// The base name of this program's temporary files: ".vestra-", 8 characters of [0-9a-z] and
// ".tmp", 20 bytes whatever the length of the target's name.
bool IsOwnTemporaryName(std::string_view name);

// Removes the temporary files of this program in folder that no running process holds (a live
// writer keeps a lock on its file). Errors are ignored; returns the number removed.
int RemoveStaleTemporaries(const std::string &folder);

// Writes the whole file atomically as above.
void WriteFileAtomic(const std::string &path, std::string_view bytes);

} // namespace vestra::platform
