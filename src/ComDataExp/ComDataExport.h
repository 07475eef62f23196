#pragma once
#include "util/DateTime.h"

#include <cstdint>
#include <span>
#include <string>

namespace vestra {

class TXmlSaveDoc;
namespace platform {
class IRegistry;
}

// One export kind of the product family: its Vestra.ini section and, for the kinds whose tool
// this source builds, the texts of the wizard and the version codes of the file.
struct TExportKindInfo {
    const char *kind;
    const char *section;
    const char *titlePrefix; // title = titlePrefix + product name + titleSuffix; null: no texts
    const char *titleSuffix;
    const char *targetName;
    const char *gyoumuPrefix;
    const char *connectedProgramVer;
};

// The kinds table, in its fixed order.
std::span<const TExportKindInfo> ExportKinds();
// The row of a kind; nullptr for an unknown kind.
const TExportKindInfo *FindExportKind(const std::string &kind);

// The export descriptor: what this tool produces and for whom, the identification values of the
// SYSTEM node, the installed source product, the settings remembered in Vestra.ini and the
// company and fiscal-year values the wizard copies from the opened data. A subclass writes the
// DATA node. Texts are UTF-8; paths use "/".
class TComDataExport {
public:
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport &) = delete;
    TComDataExport &operator=(const TComDataExport &) = delete;

    // The REPORT root with its SYSTEM node.
    void SetSystemNode(TXmlSaveDoc &doc) const;
    // The BASIC node by GyoumuPrefix; EDataExportError kind 256 for a code it does not know.
    void SetBasicNode(TXmlSaveDoc &doc) const;
    // The DATA node; errors leave it as EDataExportError.
    virtual void SetDataNode(TXmlSaveDoc &doc) = 0;
    // What the user must know about a written file (assets left out of it); set by SetDataNode,
    // shown by the run once the file is in place. Empty when there is nothing to say.
    std::string Warning;

    // Vestra.ini, section of ExportKind: DATA, KOMONSAKI, and EXPORTFILE only when FunctionId
    // is 0. A missing or unreadable file reads as empty values; an unknown kind reads nothing.
    void ReadSettings();
    // The mirror image; throws vestra::Exception naming the file when it cannot be written.
    void WriteSettings() const;
    // The installed source product's registry value for a major version; empty when the key,
    // a matching sub-key or the value is missing.
    std::string ReadProductRegistry(int majorVersion, const std::string &valueName) const;

    std::string VestraIniPath() const { return IniFolder + "/Vestra.ini"; }

    std::string ExeName; // upper case (a name only; never used to reach the file)
    std::string ExeDir;
    std::string ExeDrive; // no drives on this platform: always empty
    std::string DataFolder;
    std::string IniFolder;
    std::string Title;
    std::string TargetName;
    std::string ExportKind;
    int FunctionId = 0;
    std::string GyoumuPrefix;
    int FormatVersion = 1;
    int OutputFunctionId = 1;
    std::string ConnectedProgramVer;
    std::string ProgramName;
    std::string ProgramVer;
    std::string RequiredProgramVer;
    std::string KomonsakiName;
    int FiscalTermNo = 0;
    TDate FiscalYearFrom = 0;
    TDate FiscalYearTo = 0;
    int ClosingDay = 99;
    int IncomeKind = 0;
    int FractionMode = 0;
    std::uint8_t IncludeBreakdown = 0;
    std::string DataKey;
    std::string RememberedData;
    int StartPeriodNo = 0;
    int EndPeriodNo = 0;
    int LastPeriodNo = 0;
    int TaxExcluded = 0;
    int SimplifiedTax = 0;
    int TaxBusinessKind = 0;
    int AccumulationMethod = 0;
    int DataType = 0;
    int CodeType = 0;
    std::string ExportFile;
    int SelectConditionType = 1;
    std::string RequiredDataVer;
    std::string RequiredDataMajor;

protected:
    // exportKind: the subclass's row of the kinds table. exeName is not used: the running
    // executable is asked instead. functionId and exportFile come from a calling application
    // (0 and empty without one).
    TComDataExport(const std::string &exportKind, const std::string &exeName,
                   const std::string &exportFile, int functionId);
};

// The product registry lookup on any registry: below rootKey, the last sub-key whose lower-case
// name contains lower(word) followed by the major version as two digits; its value valueName.
std::string ReadProductRegistry(const platform::IRegistry &registry, const std::string &rootKey,
                                const std::string &word, int majorVersion,
                                const std::string &valueName);

// "yyyymmdd" of a day number.
std::string FormatYmd(TDate date);

} // namespace vestra
