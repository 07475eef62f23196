#pragma once
#include <functional>
#include <string>

namespace vestra {

class TDM;

// The per-data-set globals (AccInf, DataPath and friends) back to their state before any data
// set was opened.
void ResetDataSetGlobals();

// One opened data set. Open connects it with its use recorded (the data module's recorder),
// loads its basic information and runs the caller's checks; on every way out (Close,
// destruction, an exception) the data set is released and disconnected, its release recorded,
// and the per-data-set globals are reset.
class TDataSetScope {
public:
    using Check = std::function<bool(TDM &)>;

    TDataSetScope(TDM &dm, std::string dataFolder);
    ~TDataSetScope();
    TDataSetScope(const TDataSetScope &) = delete;
    TDataSetScope &operator=(const TDataSetScope &) = delete;

    // False after a message (connection, basic information or a check refused). afterInfo may
    // be empty.
    bool Open(const std::string &host, const Check &afterInfo);
    bool Opened() const noexcept { return opened_; }
    const std::string &Folder() const noexcept { return folder_; }
    // refreshCatalog also writes the data set's summary into its data list row.
    void Close(bool refreshCatalog = true) noexcept;
    // From now on closing (destruction too) leaves DataPath, AccInf and the damage flag as they
    // are: for a caller that still sends the data set back (a shared copy) after its release.
    void KeepGlobalsOnClose() noexcept { keepGlobals_ = true; }

private:
    TDM &dm_;
    std::string folder_;
    bool connected_ = false;
    bool opened_ = false;
    bool keepGlobals_ = false;
};

} // namespace vestra
