#pragma once
#include <string>
#include <vector>

namespace vestra {

// A Windows-style ini file on CP932 bytes with CR LF line ends. Section and key names compare
// without case (ASCII letters); values are text with blanks and tabs around them trimmed and one
// pair of enclosing quotes removed; a missing key reads as the default; a missing file reads as
// empty and is created by the first write. Every operation sees the file as it is on disk (it is
// read each time and parsed again when its bytes changed), so two objects on one file do not lose
// each other's writes. Every write rewrites the file atomically (temporary file in the same folder,
// fsync, rename), keeping the other sections, keys, comments and their order byte for byte. Texts
// are UTF-8.
class TIniFile {
public:
    explicit TIniFile(std::string path);

    const std::string &FileName() const { return path_; }

    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &def) const;
    // The platform's integer read: decimal or "$"/"0x" hex; anything else gives the default.
    int ReadInteger(const std::string &section, const std::string &key, int def) const;
    // "0" is false, any other number true; a non-number gives the default.
    bool ReadBool(const std::string &section, const std::string &key, bool def) const;
    bool SectionExists(const std::string &section) const;
    bool ValueExists(const std::string &section, const std::string &key) const;
    std::vector<std::string> ReadSection(const std::string &section) const; // key names
    std::vector<std::string> ReadSections() const;

    // Throw vestra::Exception naming the path when the file cannot be written, and for names or
    // values that would change the file's structure (line breaks, "[" "]" "=" in names, empty
    // names) or text CP932 lacks; the file is then left as it was.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, int value);
    void WriteBool(const std::string &section, const std::string &key, bool value);
    void EraseSection(const std::string &section);
    void DeleteKey(const std::string &section, const std::string &key);

    // Keys that belong together reach the disk in one replacement of the file: while an Update
    // is open the writes stay in memory (reads see them), Commit writes them at once, and an
    // Update left without Commit forgets them. Changes others make to the file meanwhile are
    // not seen.
    class Update {
    public:
        explicit Update(TIniFile &ini);
        ~Update();
        Update(const Update &) = delete;
        Update &operator=(const Update &) = delete;
        // Throws vestra::Exception as the writes do; the file is then left as it was.
        void Commit();

    private:
        TIniFile &ini_;
        bool open_ = true;
    };

private:
    struct Entry {
        std::string key; // empty for a line kept verbatim (comment, blank, no "=")
        std::string value;
        std::string raw; // the line's CP932 bytes without its line end
    };
    struct Section {
        std::string name;
        bool hasHeader = true; // false for the lines before the first section
        std::string raw;       // the header line's bytes
        std::vector<Entry> entries;
    };
    void Sync() const;
    void Parse() const;
    void Save();
    const Section *Find(const std::string &section) const;
    Section *Find(const std::string &section);
    const Entry *FindEntry(const std::string &section, const std::string &key) const;

    std::string path_;
    mutable std::vector<Section> sections_;
    mutable std::string bytes_; // the file as last parsed
    mutable bool loaded_ = false;
    int updates_ = 0;      // open Update objects
    bool pending_ = false; // a write waits for Update::Commit
};

} // namespace vestra
