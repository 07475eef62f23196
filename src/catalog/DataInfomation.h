#pragma once
#include "catalog/DataListRec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vestra {

class TDM;

// The summary and status of one data set, as its status file holds them (the key of each field
// is its name).
struct TDataInfomationRec {
    // [DATASTS]
    std::uint8_t STATUS = 1;       // TDataStatus
    std::int32_t OPCODE = 0;       // operator key (group key + operator code) holding the status
    std::string OPERATOR;          // that operator's name
    std::uint8_t SHARE_STATUS = 1; // 1 kept in the shared area, 2 taken out
    std::int32_t SHARE_OPCODE = 0;
    std::string SHARE_OPERATOR;
    std::int32_t UPDATE_LOCK = 0;
    std::int32_t READ_ONLY = 0;
    // [DATAINFO]
    std::string DATALISTNAME;
    std::string CODE;
    std::int32_t DATAKBN = 0;
    std::int32_t CODEKBN = 0;
    std::string SHOUGOU;
    std::string KANA;
    std::int32_t NENDO = 0;
    std::string KISHU;  // "yyyy/mm/dd"
    std::string KIMATU; // "yyyy/mm/dd"
    std::int32_t TANTO = 0;
    std::int32_t SITEN = 0;
    std::int32_t SITENCNT = 0;
    std::int32_t BUMON = 0;
    std::int32_t BUMONCNT = 0;
    std::int32_t SIWAKE = 0;
    std::int32_t TOTALSIWAKE = 0;
    std::int32_t VER_MAJOR = 0, VER_MINOR1 = 0, VER_MINOR2 = 0; // VERSION1 "%d.%d.%d"
    std::string VERSION2;                                       // display name of the version
    std::uint8_t GASSANKBN = 0;
    std::int32_t USEMYNUMBER = 0;
    std::uint8_t CLOUD_SHARE = 0;

    friend bool operator==(const TDataInfomationRec &, const TDataInfomationRec &) = default;
};

// One row of the product version list.
struct TProductVersion {
    int major = 0;
    int minor1 = 0;
    std::string name;
};

// Reads and writes the summary and status of data sets: the status file beside the database
// file (place kind 0) or the data list's lock information and the server (place kind 1).
class TDataInfomation {
public:
    static constexpr const char *kStatusSection = "DATASTS";
    static constexpr const char *kInfoSection = "DATAINFO";

    explicit TDataInfomation(TDM &dm);

    // AppEnvironment's LocationKind, copied in by the owner.
    std::uint8_t PlaceKind = 0;
    TDataInfomationRec Current;

    static void ClearRec(TDataInfomationRec &rec);

    // The status file of a data folder: the data file name with ".ini" for its extension.
    static std::string StatusFilePath(const std::string &dataFolder);
    static std::string DataFilePath(const std::string &dataFolder);

    // The summary of the connected data set (connects DataPath when nothing is connected).
    // Errors are reported and give false; a dynamic SQL error is raised.
    bool GetDataInfoRec(TDataInfomationRec &rec);
    bool ReadDataInfoFromDatabase(const std::string &path, TDataInfomationRec &rec);
    // Status and summary of the data set in `path`; false when neither its data file nor its
    // status file exists.
    bool ReadIniFile(const std::string &host, const std::string &path, TDataInfomationRec &rec);
    bool ReadStatus(const std::string &path, TDataInfomationRec &rec);
    // Only what the status file says (never connects); false when there is none.
    bool ReadStatusFile(const std::string &path, TDataInfomationRec &rec) const;

    // The writes act in place kind 0 (and above 2) only. The file is rewritten atomically;
    // errors are vestra::Exception naming the file.
    void WriteStatus(const std::string &path, int status);
    void WriteShareStatus(const std::string &path, int shareStatus);
    // section "DATASTS", "DATAINFO" or empty for both.
    void WriteIniFile(const std::string &path, const std::string &section,
                      const TDataInfomationRec &rec);
    void WriteIniValue(const std::string &path, const std::string &section, bool erase,
                       const std::string &value, const std::string &key);
    void RefreshIniFile(const std::string &path, const std::string &section);
    // Writes the name, update lock and read-only flag into the data set's ACCDEF1.
    bool UpdateDataInfomation(const std::string &host, const std::string &path,
                              const TDataInfomationRec &rec);

    // "評価版" for 0.x; else the product version list's name of "major.minor1", or that text.
    std::string VersionName(int major, int minor1) const;
    const std::vector<TProductVersion> &ProductVersions() const { return versions_; }

    // ---- Copies of shared data ----
    // Takes the shared copy in `shared` out to the working folder `work`: -1 refused (damaged,
    // or taken out by somebody: the files are copied but nothing is marked), 0 failed, 1 done.
    int TakeOutCopy(const std::string &shared, const std::string &work, bool quiet);
    // Puts the working copy back: 0 failed, 1 done.
    int PutBackCopy(const std::string &shared, const std::string &work, bool quiet);

    // Milliseconds waited after a take-out copy and after each deleted shared sub-folder; tests
    // set them to 0.
    int CopySettleMs = 300;
    int DeleteSettleMs = 500;

private:
    bool WritesEnabled() const { return PlaceKind == 0 || PlaceKind > 2; }
    bool ReadFromFile(const std::string &host, const std::string &path, TDataInfomationRec &rec);
    bool ReadFromServer(const std::string &host, const std::string &path, TDataInfomationRec &rec);
    bool ReadLockInfo(const std::string &path, TDataInfomationRec &rec);
    void BuildVersionList();

    TDM &dm_;
    std::vector<TProductVersion> versions_;
};

// The data set files of `from` (every file named like the data file, with any extension) copied
// into `to` so that `to` is never left half-copied: they go to a temporary folder beside `to`,
// the data file there must exist and open, and only then replace those files in `to`. On failure
// `to` is as it was. Never throws; false on failure.
bool CopyDataSetFiles(const std::string &from, const std::string &to);
// The check that a copied data file is whole; replaceable in tests. The default opens it with
// the embedded engine as AppEnvironment.DbUser and reads its version table.
extern std::function<bool(const std::string &dataFile)> DataFileOpens;
// The copy of one file (overwriting); replaceable in tests to fail halfway.
extern std::function<bool(const std::string &from, const std::string &to)> CopyOneFile;

} // namespace vestra
