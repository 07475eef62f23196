#pragma once
#include "util/Currency.h"
#include "util/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vestra {

class TDM;

// Type names of the typed settings stores (SYSREG, ACCREG); every value is kept as text.
inline constexpr std::string_view kRegText = "文字";
inline constexpr std::string_view kRegBool = "論理";
inline constexpr std::string_view kRegDate = "日付";
inline constexpr std::string_view kRegInt = "整数";
inline constexpr std::string_view kRegCurrency = "金額";
inline constexpr std::string_view kRegReal = "実数";     // ACCREG only
inline constexpr std::string_view kRegDateTime = "日時"; // ACCREG only
// What a read under a type name the store does not know gives.
inline constexpr std::string_view kRegDataTypeError = "Data Type Error";

struct RegDate {
    TDate value = 0;
    friend bool operator==(const RegDate &, const RegDate &) = default;
};
struct RegDateTime {
    TDateTime value = 0;
    friend bool operator==(const RegDateTime &, const RegDateTime &) = default;
};

// A value of the stores (the source product's variant): unassigned, text, boolean, 32-bit
// integer, currency, floating point, date, date and time.
using RegValue = std::variant<std::monostate, std::string, bool, std::int32_t, Currency, double,
                              RegDate, RegDateTime>;

// The value in a program type; a value of another kind is converted as the platform's variant
// would (a text through the type's reader, a number to text in decimal), unassigned as 0 / "".
std::string RegAsText(const RegValue &value);
bool RegAsBool(const RegValue &value);
std::int32_t RegAsInt(const RegValue &value);
Currency RegAsCurrency(const RegValue &value);
TDate RegAsDate(const RegValue &value);

// The text a store keeps for a value under a type name; nullopt (no value) for a type name the
// store does not know. sysReg selects SYSREG's five types, else ACCREG's seven.
std::optional<std::string> RegTextOf(std::string_view type, const RegValue &value, bool sysReg);
// A stored text read under a type name. SYSREG reads "論理" as true only for exactly "TRUE",
// ACCREG after upper-casing; bad or empty texts read as 0 / false / date 0.
RegValue RegValueOf(std::string_view type, const std::string &text, bool sysReg);

// ---- SYSREG: typed common variables per operator (system definition database) ----
// Reading a missing key creates it with the default. Errors are reported; the result says
// whether the value was read.
bool funcGetSysReg(TDM &dm, const std::string &key, std::string_view type, RegValue &value,
                   int opcode, const std::string &def);
bool GetSysRegValue(TDM &dm, const std::string &key, std::string_view type, RegValue &value,
                    const std::string &def);
bool funcPutSysReg(TDM &dm, const std::string &key, std::string_view type, int opcode,
                   const RegValue &value);
bool PutSysRegValue(TDM &dm, const std::string &key, std::string_view type, const RegValue &value);

// ---- ACCREG: typed settings of the open data set (user data database) ----
// Errors (fb::FbError, vestra::Exception) reach the caller; nothing is reported here.
// Reading a missing key creates it with the default; the value is converted by the caller's type.
RegValue GetAccRegValue(TDM &dm, const std::string &group, const std::string &key,
                        std::string_view type, const std::string &def);
void PutAccRegValue(TDM &dm, const std::string &group, const std::string &key,
                    std::string_view type, const RegValue &value);
void DeleteAccRegValue(TDM &dm, const std::string &group, const std::string &key);

// ---- ACCREG_BLOB_BINARY: pictures and memos of the open data set ----
// The memo text (lines joined by CR LF) or the path of a picture file written to WorkTempDir
// ("accreg-yyyymmddhhnnss.bmp" / ".jpg"). type becomes "画像" for a picture, else the stored
// type. nullopt when there is no row or its type is unknown. Errors reach the caller.
std::optional<std::string> GetAccRegBlob(TDM &dm, const std::string &group, const std::string &key,
                                         std::string &type);
// type "画像", "BMP", "JPG": value names the picture file; "メモ": value is the memo text; any
// other type stores no value. The type is stored as given. Errors reach the caller.
void PutAccRegBlob(TDM &dm, const std::string &group, const std::string &key,
                   const std::string &type, const std::string &value);

// ---- SYSTEMINI: numbered system information rows ----
struct TSystemIniRec {
    std::int32_t REC = 0;
    std::int32_t RESERVE1 = 0, RESERVE2 = 0, RESERVE3 = 0, RESERVE4 = 0, RESERVE5 = 0;
    std::string SSTR;
};
// A missing row reads as zeros and an empty text. Inside a caller's transaction errors reach the
// caller; otherwise they are reported and the result is false.
bool GetSysIni(TDM &dm, TSystemIniRec &rec);
bool SetSysIni(TDM &dm, const TSystemIniRec &rec);

// ---- The operator settings (SYSDEF, SYSTEMINI rows 10 and 20, SYSREG) ----
// The source product's screen settings: this system uses DataDir (→ AppEnvironment.DataPath),
// the font, the data-damage check, the server data location and the rights-check-off value, and
// writes every other value back as read.
struct TOperatorSettings {
    // Integer columns of SYSDEF by column name (as spelled in the SELECT list below).
    std::map<std::string, std::int32_t, std::less<>> Ints;
    std::string PrinterName;
    std::string FontName;
    std::string ZenkaiDrive;
    std::string SSTR;
    // Flags packed in Reserve2 (2) and Reserve4 (11); flag k is bit k-1. Flags 5 and 6 of
    // Reserve4 form one setting: 1 when flag 5, else 2 when flag 6, else 0. Flag 1 of Reserve2
    // is AppEnvironment.AutoShareMode, which fnPutSysDef writes back.
    std::array<bool, 2> Reserve2Flags{};
    std::array<bool, 11> Reserve4Flags{};
    int Reserve4Choice = 0;
    // SYSTEMINI row 10: the office.
    std::string OfficeName, OfficeAddress, OfficeTel;
    std::array<std::int32_t, 3> OfficeReserve{};
    // SYSTEMINI row 20 RESERVE1: 1 switches the operator rights checks off.
    int RightsCheckOff = 0;
    // The common variables of SYSREG by key.
    std::map<std::string, RegValue, std::less<>> CommonVars;
    // Set by a successful fnGetSysDef; fnPutSysDef writes only settings that were read.
    bool Loaded = false;

    std::int32_t Int(std::string_view column) const;
    int CommonInt(std::string_view key) const;
    // "データ破損チェック区" (group-wide) and "サーバのデータの場所".
    int DataDamageCheck() const;
    int ServerDataLocation() const;
};
extern TOperatorSettings OperatorSettings;

// Installed by the program: applies the operator's font (FontName, FontSize, FontStyle,
// FontCharSet) to the second shared font when that font is installed.
extern std::function<void(const TOperatorSettings &)> ApplyOperatorFont;

// Reads the operator's settings (creating the row and the SYSREG defaults for a new operator).
bool fnGetSysDef(TDM &dm);
// Writes them back.
bool fnPutSysDef(TDM &dm);

// The system database version; 0.0.0 when it cannot be read.
struct TSysDbVersion {
    int Major = 0, Minor1 = 0, Minor2 = 0;
    friend bool operator==(const TSysDbVersion &, const TSysDbVersion &) = default;
};
extern TSysDbVersion SysDbVersion;
void GetSysDbVersion(TDM &dm);

// Fills the process-wide era table from GENGO, newest first; the built-in eras when it stays
// empty. Reports nothing.
void LoadEraTable(TDM &dm);

} // namespace vestra
