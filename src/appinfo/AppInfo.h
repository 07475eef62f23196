#pragma once
#include <cstdint>
#include <string>

namespace vestra {

// The installation's application information, one field per key of "AppInfo.ini" beside the
// executable. Values are kept as the file has them (Windows "\" separators included).
struct TAppInfoRec {
    struct ApplicationSection {
        std::string OEM, Since, RegKey, Uzo, UzoAlias;
        int VerMajorDiff = 0, VerMinorDiff = 0, VerRevDiff = 0;
        std::string VerTest;
        int OptionBlind = 0;
        std::string OptionURL;
        int SuitochoBlind = 0;
        std::string TusinServer; // relay server of the data communication
        std::string CloudServer; // cloud storage service
        friend bool operator==(const ApplicationSection &, const ApplicationSection &) = default;
    } Application;
    struct CompanySection {
        std::string Name, ZipCode, Addr, TEL, FAX, Mail, URL;
        friend bool operator==(const CompanySection &, const CompanySection &) = default;
    } Company;
    struct ZaimuSection {
        std::string AppName, AppTitle, AppTitle_CL, RegKey, HomeDir, ShareDir, ServerDir,
            ServerTempDir, DataDefFile, DataFile, DataBackupFile, DataInitFile, DataIniFile;
        int DataListCnt = 120;
        friend bool operator==(const ZaimuSection &, const ZaimuSection &) = default;
    } Zaimu;
    struct EChoboSection {
        std::string AppTitle, DataDir, WriteDirFmt;
        friend bool operator==(const EChoboSection &, const EChoboSection &) = default;
    } EChobo;
    // The maker's companion management product, section [Kanri].
    struct KanriSection {
        std::string AppTitle, RegKey, HomeDir;
        friend bool operator==(const KanriSection &, const KanriSection &) = default;
    } Kanri;
    struct SuitochoSection {
        std::string AppTitle, RegKey, DataDir, DataBackupFile;
        friend bool operator==(const SuitochoSection &, const SuitochoSection &) = default;
    } Suitocho;
    struct MenuSection {
        std::string DataCon, DataCon01, DataCon02, DataCon03, DataConUzo01, DataConUzo02;
        friend bool operator==(const MenuSection &, const MenuSection &) = default;
    } Menu;
    friend bool operator==(const TAppInfoRec &, const TAppInfoRec &) = default;
};

// The record as an installation without its own values would have it.
TAppInfoRec DefaultAppInfo();

constexpr const char *AppInfoFileName = "AppInfo.ini";
// [Application] OEM of the partner edition (sets OemEdition).
constexpr const char *PartnerOemName = "Ostrelda";

// Results of ReadAppInfo.
constexpr int AppInfoRead = 1;
constexpr int AppInfoMissing = 0; // no file; the record is untouched
constexpr int AppInfoNoOem = -1;  // [Application] OEM empty or missing; the record holds defaults
constexpr int AppInfoReadError = -10; // the file could not be read; the record is partly filled

// "AppInfo.ini" in the folder of the executable at exePath.
std::string AppInfoPath(const std::string &exePath);
// Reads "AppInfo.ini" beside the executable into rec; never shows a message.
int ReadAppInfo(const std::string &exePath, TAppInfoRec &rec);

// Process-wide values the other layers read instead of TAppInfoRec; set once by start-up with
// CopyProductConstants. Folder values use "/" whatever separator the file had.
struct TProductConstants {
    std::string CompanyName = "株式会社ハルヴォレット";
    std::string CompanyURL = "https://www.halvoret.example/";
    std::string OptionURL = "https://www.halvoret.example/option/";
    std::string Since = "2009-2019";
    std::string AppName = "tlzaimu";
    std::string AppTitle = "トルヴェイン財務";
    std::string RegKey = "\\SOFTWARE\\Halvoret"; // registry path of the maker's installations
    std::string ProductRegKey = "TOLVANEZAIMU";  // [Zaimu] RegKey, the product's registry word
    std::string HomeDir = "halvoret/tolvanezaimu";
    std::string ShareDir = "tolvanezaimu";
    std::string ServerDir = "/tolvanezaimu/data";
    std::string ServerTempDir = "/tolvanezaimu/temp";
    std::string DataDefFile = "tlaccdef.fdb";
    std::string DataFile = "tlacc.fdb";
    std::string DataBackupFile = "tlacc.fbk";
    std::string DataIniFile = "tlacc.ini";
    // Initial-data files by their number; 24 is fixed.
    std::string DataInitFile11 = "acc11.gbk";
    std::string DataInitFile21 = "acc21.gbk";
    std::string DataInitFile22 = "acc22.gbk";
    std::string DataInitFile23 = "acc23.gbk";
    std::string DataInitFile24 = "acc24.gbk";
    std::string DataInitFile31 = "acc31.gbk";
    std::string EChoboDataDir = "echobo";
    std::string KanriHomeDir = "halvoret/tolvanezaimu";
    std::string SuitochoDataDir = "suitocho";
    std::string SuitochoBackupFile = "suitocho.fbk";
    bool OptionsHidden = false;
    int DataListCnt = 120;
    // The three list colours ($00BBGGRR), the SYSDEF defaults ClientColor2, TotalColor and
    // ActiveColor of a new operator.
    std::int32_t ClientColor2 = 0x00E1F0FF;
    std::int32_t TotalColor = 0x008EC7FF;
    std::int32_t ActiveColor = 0x00246BFF;
    friend bool operator==(const TProductConstants &, const TProductConstants &) = default;
};

extern TProductConstants ProductConstants;

// Copies rec into ProductConstants; the partner edition gets its own list colours.
void CopyProductConstants(const TAppInfoRec &rec, bool oemEdition);

// pattern with its first "%d" replaced by number; the pattern comes from a settings file, so it
// is never used as a format.
std::string FormatInitFileName(const std::string &pattern, int number);

} // namespace vestra
