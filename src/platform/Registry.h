#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vestra {
class TIniFile;
}

namespace vestra::platform {

// Read access to the local-machine registry hive. Key paths are "\"-separated below the hive
// ("SOFTWARE\Halvoret\TolvaneZaimu14"); a leading or trailing "\" is ignored and names compare
// without regard to ASCII case, as the Windows registry does. Texts are UTF-8.
class IRegistry {
public:
    virtual ~IRegistry() = default;
    virtual bool KeyExists(const std::string &key) const = 0;
    // Names of the direct sub-keys, in the registry's order.
    virtual std::vector<std::string> SubKeyNames(const std::string &key) const = 0;
    // The string value; nullopt when the key or the value does not exist.
    virtual std::optional<std::string> ReadString(const std::string &key,
                                                  const std::string &name) const = 0;
};

// The registry file: an ini-style file in CP932 whose section names are key paths, each section
// holding the string values of its key. A key exists when it has a section or a section lies
// below it; sub-keys are listed in the order their first section appears in the file.
// A missing or unreadable file is an empty registry.
class TRegistryFile : public IRegistry {
public:
    explicit TRegistryFile(std::string path);
    ~TRegistryFile() override;

    bool KeyExists(const std::string &key) const override;
    std::vector<std::string> SubKeyNames(const std::string &key) const override;
    std::optional<std::string> ReadString(const std::string &key,
                                          const std::string &name) const override;

    const std::string &FileName() const { return path_; }

    // Writes one value, creating the file and its folder when missing (installers, sample data
    // and tests; the program itself only reads). Throws vestra::Exception naming the path.
    static void WriteString(const std::string &path, const std::string &key,
                            const std::string &name, const std::string &value);

private:
    struct Section {
        std::vector<std::string> parts; // key path split at "\"
        std::string name;               // section name as written in the file
    };
    const Section *Find(const std::string &key) const;

    std::string path_;
    std::vector<Section> sections_;
    std::unique_ptr<TIniFile> ini_;
};

// The registry of this machine: the registry file named by Machine().RegistryFile().
std::unique_ptr<IRegistry> OpenLocalMachineRegistry();

// Splits a key path at "\", dropping empty parts.
std::vector<std::string> SplitKeyPath(const std::string &key);

} // namespace vestra::platform
