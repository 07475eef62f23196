#pragma once
#include <filesystem>
#include <string>

namespace vestra::test {

// A fresh folder under the system's temporary folder, removed with its contents at scope end.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "vestra-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes);

} // namespace vestra::test
