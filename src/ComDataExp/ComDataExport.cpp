#include "ComDataExp/ComDataExport.h"

#include "ComDataExp/DataExportError.h"
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "appinfo/AppInfo.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "ui/Dialogs.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vestra {

namespace {

// The lowest source product and data versions this tool accepts.
constexpr int kRequiredMajor = 14;
constexpr int kRequiredMinor = 0;
constexpr int kRequiredRelease = 0;

constexpr std::array<TExportKindInfo, 9> kKinds{{
    {"HJ", "HOJINZEI", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"HJ_G", "HOJINZEI_G", "法人税のヴェストラ（平成21年度版 以降） from ", "（減価償却）",
     "法人税のヴェストラ（減価償却）", "HJ19", "14.0.0"},
    {"SY", "SYOUHIZEI", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"UG", "UTIWAKESYO", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"UG_G", "GAIKYOUSYO", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ST", "SYOTOKUZEI", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"ST_G", "SYOTOKUZEI_G", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"RC", "RENKETUNOUZEI", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"RC_G", "RENKETUNOUZEI_G", "連結納税のヴェストラ（平成25年度版 以降） from ", "（減価償却）",
     "連結納税のヴェストラ（減価償却）", "RC25", "14.0.0"},
}};

std::string Text(const char *s) {
    return s ? std::string(s) : std::string();
}

std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return s;
}

std::string UpperAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    return s;
}

std::string FileNameOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A home folder written the Windows way, or with a leading separator, still lands below.
std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    return path;
}

} // namespace

std::span<const TExportKindInfo> ExportKinds() {
    return kKinds;
}

const TExportKindInfo *FindExportKind(const std::string &kind) {
    const auto it = std::find_if(kKinds.begin(), kKinds.end(),
                                 [&](const TExportKindInfo &k) { return kind == k.kind; });
    return it == kKinds.end() ? nullptr : &*it;
}

std::string FormatYmd(TDate date) {
    const Ymd ymd = DecodeDate(date);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", ymd.year, ymd.month, ymd.day);
    return buf;
}

std::string ReadProductRegistry(const platform::IRegistry &registry, const std::string &rootKey,
                                const std::string &word, int majorVersion,
                                const std::string &valueName) {
    if (!registry.KeyExists(rootKey))
        return {};
    char major[16];
    std::snprintf(major, sizeof major, "%.2d", majorVersion);
    const std::string search = LowerAscii(word) + major;
    const auto names = registry.SubKeyNames(rootKey);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (LowerAscii(*it).find(search) != std::string::npos)
            return registry.ReadString(rootKey + "\\" + *it, valueName).value_or(std::string());
    }
    return {};
}

TComDataExport::TComDataExport(const std::string &exportKind, const std::string & /*exeName*/,
                               const std::string &exportFile, int functionId) {
    const std::string exe = platform::ExeFileName();
    ExeName = UpperAscii(FileNameOf(exe));
    ExeDir = platform::ExeDir();
    ExeDrive.clear();

    DataFolder = platform::AppDataFolder(true) + "/" + WithSlashes(ProductConstants.HomeDir);
    IniFolder = DataFolder + "/ini";
    EnsureFolder(IniFolder); // a failure shows when Vestra.ini is written

    ProgramName = ReadProductRegistry(kRequiredMajor, "Product");
    ProgramVer = ReadProductRegistry(kRequiredMajor, "Version");
    RequiredProgramVer = std::to_string(kRequiredMajor) + "." + std::to_string(kRequiredMinor) +
                         "." + std::to_string(kRequiredRelease);

    const TExportKindInfo *kind = FindExportKind(exportKind);
    if (kind && kind->titlePrefix)
        Title = Text(kind->titlePrefix) + ProgramName + Text(kind->titleSuffix);
    if (kind) {
        ConnectedProgramVer = Text(kind->connectedProgramVer);
        TargetName = Text(kind->targetName);
        GyoumuPrefix = Text(kind->gyoumuPrefix);
    }
    ExportKind = exportKind;
    FunctionId = functionId;
    FormatVersion = 1;
    OutputFunctionId = functionId != 0 ? functionId : 1;

    SelectConditionType = 1;
    if (ExportKind.find("ST") != std::string::npos)
        SelectConditionType = 2;
    else if (ExportKind.find("SY") != std::string::npos)
        SelectConditionType = 0;

    RequiredDataVer = std::to_string(kRequiredMajor) + "." + std::to_string(kRequiredMinor);
    RequiredDataMajor = std::to_string(kRequiredMajor);

    ExportFile = exportFile; // the wizard-set fields keep their initial values
    ReadSettings();
}

TComDataExport::~TComDataExport() {
    // A destructor must not throw: a failed write is reported here instead. Callers that want
    // the error call WriteSettings themselves first.
    try {
        WriteSettings();
    } catch (const std::exception &e) {
        try {
            Dialogs().MessageBox(MsgKind::Error, Title,
                                 std::string("設定を保存できませんでした。\r") + e.what());
        } catch (...) {
        }
    }
}

void TComDataExport::ReadSettings() {
    const TExportKindInfo *kind = FindExportKind(ExportKind);
    if (!kind)
        return;
    try {
        const TIniFile ini(VestraIniPath());
        RememberedData = ini.ReadString(kind->section, "DATA", "");
        KomonsakiName = ini.ReadString(kind->section, "KOMONSAKI", "");
        if (FunctionId == 0)
            ExportFile = ini.ReadString(kind->section, "EXPORTFILE", "");
    } catch (const std::exception &) {
        // An unreadable Vestra.ini only means nothing is remembered.
    }
}

void TComDataExport::WriteSettings() const {
    const TExportKindInfo *kind = FindExportKind(ExportKind);
    if (!kind)
        return;
    TIniFile ini(VestraIniPath());
    ini.WriteString(kind->section, "DATA", RememberedData);
    ini.WriteString(kind->section, "KOMONSAKI", KomonsakiName);
    if (FunctionId == 0)
        ini.WriteString(kind->section, "EXPORTFILE", ExportFile);
}

std::string TComDataExport::ReadProductRegistry(int majorVersion,
                                                const std::string &valueName) const {
    const auto registry = platform::OpenLocalMachineRegistry();
    return vestra::ReadProductRegistry(*registry, ProductConstants.RegKey,
                                       ProductConstants.ProductRegKey, majorVersion, valueName);
}

} // namespace vestra
