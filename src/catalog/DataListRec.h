#pragma once
#include "util/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// One row of the data list (DATALIST, DATALIST_EX or CHILD_DATALIST) in memory. Paths use "/".
struct TDataListRec {
    std::int32_t REC = 0;
    std::int32_t ROWNO = 0;   // 0 for a parent row
    std::int32_t GROUPID = 0; // always AppEnvironment.GroupId, never read from the row
    std::string DATACODE, ENTTEXT, SHOUGOU;
    std::int32_t NENDO = 0;
    std::string PeriodText; // "KISHU ～ KIMATU" (era form under the operator's setting)
    TDate KISHU = 0, KIMATU = 0;
    std::int32_t NETDRIVE = 0; // 1 shared; cleared when PASNAME is its own local path
    std::string PASNAME;       // registered folder; for shared data the folder in the shared area
    std::string LocalPath;     // where the database file is opened on this computer
    std::int32_t DATATYPE = 0, CODETYPE = 0, DATALOCK = 0, KYOYULOCK = 0, TANTOU = 0;
    std::int32_t VER_MAJOR = 0, VER_MINOR1 = 0, VER_MINOR2 = 0;
    std::string VER_TEXT;
    std::int32_t UPDATE_LOCK = 0;
    std::uint8_t GASSAN = 0; // 0 ordinary, 1 consolidated, 2 consolidated with branches, 10 child
    std::string DisplayName; // copy of ENTTEXT for display and search
    std::uint8_t DATA_STATUS = 0; // 0 sound, 1 damaged
    std::string YOBI1, YOBI2, YOBI3;
    std::uint8_t CLOUD = 0;
    std::int32_t READ_ONLY = 0;

    friend bool operator==(const TDataListRec &, const TDataListRec &) = default;
};
using TDataListArray = std::vector<TDataListRec>;

// A parent row with its children (distributed-input data sets of a consolidated one).
struct TDataSentakuRec : TDataListRec {
    std::int32_t ChildCount = 0;
    TDataListArray Children;
};
using TDataSentakuRecArray = std::vector<TDataSentakuRec>;
// Displayed row -> index in the loaded list.
using TDataSentakuRecDispArray = std::vector<std::int32_t>;

// Consolidation kinds (GASSAN).
constexpr std::uint8_t kGassanNormal = 0;
constexpr std::uint8_t kGassanConsolidated = 1;
constexpr std::uint8_t kGassanConsolidatedBranches = 2;
constexpr std::uint8_t kGassanChild = 10;
constexpr bool IsParentGassan(int gassan) {
    return gassan == 0 || gassan == 1 || gassan == 2;
}
constexpr bool IsConsolidated(int gassan) {
    return gassan == 1 || gassan == 2;
}

// Names that mark an empty slot of the list.
constexpr const char *kEmptySlotName = "空き領域";
constexpr const char *kNewSlotName = "新しい領域";
bool IsEmptySlotName(std::string_view name);

// Status codes of a data set (status file STATUS).
enum TDataStatus : std::uint8_t {
    dsNone = 0, // could not be connected
    dsUsable = 1,
    dsInUse = 2,
    dsLocked = 3,
    dsSaving = 4,
    dsRestoring = 5,
    dsCopying = 6,
    dsPasting = 7,
    dsDeleting = 8,
    dsCreating = 9,
    dsDamaged = 10,
};
// The display name of a status code ("－", "使用中", ..., "状態不明").
std::string StatusName(int status);

// Versions compare as major * 65536 + minor1 * 256 + minor2.
constexpr std::int64_t VersionKey(int major, int minor1, int minor2) {
    return static_cast<std::int64_t>(major) * 65536 + minor1 * 256 + minor2;
}

// ---- Folder rules of the data list ----

// "%.4d" of the REC: the folder name of a data set under the data root.
std::string RecFolderName(int rec);
// The registered path as stored, with the other platform's delimiter "\" turned into "/".
std::string NormalizeRegisteredPath(std::string_view path);
// The folder of the row on this computer: PASNAME itself, or for shared data (NETDRIVE 1) the
// REC folder under dataRoot (a distributed child keeps the last component of its PASNAME).
std::string ResolveLocalPath(const TDataListRec &rec, const std::string &dataRoot);
// Recomputes LocalPath; with `loaded`, a shared row whose PASNAME is its own local path becomes
// unshared (NETDRIVE 0).
void RecomputeLocalPath(TDataListRec &rec, const std::string &dataRoot, bool loaded);

// REC and sub-folder of a data folder under the data root. The components after dataRoot are
// used when the path lies under it; otherwise those after the first component named "DATA" or
// "CB_DATA" (any letter case). rec is 0 when the component is missing or not a number.
struct TDataFolderParts {
    int rec = 0;
    std::string subFolder; // the component after the REC folder, if any
};
TDataFolderParts SplitDataFolder(const std::string &path, const std::string &dataRoot);

// The last component of a path (without a trailing "/").
std::string LastComponent(const std::string &path);

} // namespace vestra
