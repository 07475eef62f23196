#pragma once
#include <string>
#include <vector>

namespace vestra {

// A Windows-style ini file on CP932 bytes with CR LF line ends. Section and key names compare
// without case; values are text; a missing key reads as the default. The file is read once at
// construction; every write rewrites it atomically (temporary file in the same folder, then
// rename), keeping the other sections, keys and their order. Texts are UTF-8.
class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // The platform's integer read: decimal or "$"/"0x" hex; anything else gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // "0" is false, any other number true; a non-number gives the default.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names
    std::vector<std::string> ReadSections() const;

    // Throw vestra::Exception naming the path when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

private:
    struct Entry {
        std::string key; // empty for a line kept verbatim (comment, blank)
        std::string value;
        std::string raw;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    void Load();
    void Save() const;
    const Section* Find(const std::string& section) const;
    Section* Find(const std::string& section);

    std::string path_;
    std::vector<Section> sections_;
};

} // namespace vestra
