#include "ComDataExp/ComDataExport.h"
#include "ComDataExp/DataExportError.h"
#include "XMLSaveDoc/XmlSaveDoc.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vestra {

namespace {

// The layouts of BASIC after KOMONSAKINAME, by version code.
enum class BasicLayout {
    FiscalYear,
    FiscalYearPattern,
    ConsumptionTax,
    IncomeByKind,
    IncomeByFraction
};

bool OneOf(const std::string &code, std::initializer_list<std::string_view> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool FindLayout(const std::string &code, int outputFunctionId, BasicLayout &layout) {
    if (OneOf(code, {"HJ13", "HJ16", "UG13", "UG16", "HJ18", "HJ19"}))
        layout = BasicLayout::FiscalYear;
    else if (OneOf(code, {"HJ21", "RC25"}))
        layout = BasicLayout::FiscalYearPattern;
    else if (OneOf(code, {"SY13", "SY26", "SY31"}))
        layout = BasicLayout::ConsumptionTax;
    else if (code == "ST14" && (outputFunctionId == 1 || outputFunctionId == 3))
        layout = BasicLayout::IncomeByKind;
    else if (code == "ST14" && (outputFunctionId == 2 || outputFunctionId == 4))
        layout = BasicLayout::IncomeByFraction;
    else
        return false;
    return true;
}

void AddPattern(TXmlSaveDoc &doc, TXmlNode basic) {
    TXmlNode pattern = doc.AddNode(basic, "PATTERN");
    TXmlNode bs = doc.AddNode(pattern, "BS");
    doc.AddTextNode(doc.AddNode(bs, "CA"), "Doubtful", "A2");
    doc.AddTextNode(doc.AddNode(bs, "PPE"), "DepImp", "B6");
    TXmlNode ioa = doc.AddNode(bs, "IOA");
    doc.AddTextNode(ioa, "Doubtful", "C2");
    doc.AddTextNode(ioa, "DepImp", "D6");
    TXmlNode pl = doc.AddNode(pattern, "PL");
    doc.AddTextNode(pl, "Sales", "E3");
    doc.AddTextNode(pl, "Cos", "F1");
    doc.AddTextNode(pl, "Sga", "G1");
}

const char *FractionCode(int fractionMode) {
    switch (fractionMode) {
    case 1:
        return "3";
    case 2:
        return "2";
    default:
        return "1";
    }
}

} // namespace

void TComDataExport::SetSystemNode(TXmlSaveDoc &doc) const {
    doc.CreateRoot("REPORT", "");
    TXmlNode system = doc.AddNode(nullptr, "SYSTEM");
    doc.AddTextNode(system, "GYOUMUPREFIX", GyoumuPrefix);
    doc.AddTextNode(system, "VERSION", std::to_string(FormatVersion));
    doc.AddTextNode(system, "FUNCTIONID", std::to_string(OutputFunctionId));
    doc.AddTextNode(system, "CONNECTEDPROGRAMVER", ConnectedProgramVer);
    doc.AddTextNode(system, "PROGRAMNAME", ProgramName);
    doc.AddTextNode(system, "PROGRAMVER", ProgramVer);
}

void TComDataExport::SetBasicNode(TXmlSaveDoc &doc) const {
    BasicLayout layout{};
    if (!FindLayout(GyoumuPrefix, OutputFunctionId, layout))
        throw EDataExportError("業務Prefixが条件に加えられていません。",
                               "SetBasicNode(BASICﾉｰﾄﾞを作成)",
                               EDataExportError::KindUnknownVersionCode);
    TXmlNode basic = doc.AddNode(nullptr, "BASIC");
    doc.AddTextNode(basic, "KOMONSAKINAME", KomonsakiName);
    if (layout == BasicLayout::IncomeByKind)
        doc.AddTextNode(basic, "AOSIROKUBUN", "1");
    doc.AddTextNode(basic, "JIGYOUNENDOFROM", FormatYmd(FiscalYearFrom));
    doc.AddTextNode(basic, "JIGYOUNENDOTO", FormatYmd(FiscalYearTo));
    switch (layout) {
    case BasicLayout::FiscalYear:
        break;
    case BasicLayout::FiscalYearPattern:
        AddPattern(doc, basic);
        break;
    case BasicLayout::ConsumptionTax: {
        const std::string perItem = AccumulationMethod != 0 ? "2" : "1";
        doc.AddTextNode(basic, "HOUJINKOJINKUBUN", DataType == 2 ? "2" : "1");
        doc.AddTextNode(basic, "KAZEIKUBUN", SimplifiedTax != 0 ? "2" : "1");
        doc.AddTextNode(basic, "KEIKASHOCHIKAZEISHISAN", GyoumuPrefix == "SY13" ? "2" : "1");
        doc.AddTextNode(basic, "URIAGEZEIGAKUKEISAN", perItem);
        doc.AddTextNode(basic, "SHIIREZEIGAKUKEISAN", SimplifiedTax != 0 ? "" : perItem);
        break;
    }
    case BasicLayout::IncomeByKind:
        doc.AddTextNode(basic, "SYOTOKUSYURUI", std::to_string(IncomeKind));
        break;
    case BasicLayout::IncomeByFraction:
        doc.AddTextNode(basic, "HASUU_SYOUKYAKU", FractionCode(FractionMode));
        break;
    }
}

} // namespace vestra
