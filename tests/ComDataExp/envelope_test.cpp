#include "ComDataExp/DataExportError.h"
#include "ExportFixture.h"
#include "util/Cp932.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace vestra::test {
namespace {

const std::string kGolden = std::string(VESTRA_XML_TEST_DATA) + "/envelope-rc25.xml";

std::string Envelope(const TComDataExport &e) {
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);
    return doc.SaveToBytes();
}

// The text of the first element of that name, as a conforming reader delivers it.
std::string ReadElement(const std::string &file, const char *name) {
    TXmlSaveDoc::UseCp932ForShiftJis();
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadFile(file.c_str(), nullptr, 0),
                                                       xmlFreeDoc);
    if (!doc)
        return "<unreadable>";
    for (xmlNodePtr n = xmlDocGetRootElement(doc.get()); n;) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0) {
            xmlChar *c = xmlNodeGetContent(n);
            std::string text = reinterpret_cast<const char *>(c);
            xmlFree(c);
            return text;
        }
        // depth-first walk
        if (n->children)
            n = n->children;
        else {
            while (n && !n->next)
                n = n->parent;
            n = n ? n->next : nullptr;
        }
    }
    return "<missing>";
}

class EnvelopeTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        RegisterProduct("TolvaneZaimu14", "トルヴェイン財務", "14.2.0");
    }
};

TEST_F(EnvelopeTest, MatchesTheHandWrittenFileByteForByte) {
    TTestExport e("", 0);
    e.KomonsakiName = "㈱テスト&<>\"'商事";
    e.FiscalYearFrom = EncodeDate(2024, 4, 1);
    e.FiscalYearTo = EncodeDate(2025, 3, 31);
    const std::string golden = ReadFileBytes(kGolden);
    EXPECT_EQ(Envelope(e), golden);

    TXmlSaveDoc doc;
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);
    const auto out = root / "out.xml";
    doc.SaveToFile(out.string());
    EXPECT_EQ(ReadFileBytes(out), golden);
    EXPECT_EQ(ReadElement(out.string(), "KOMONSAKINAME"), "㈱テスト&amp;&lt;&gt;&quot;&apos;商事");
    EXPECT_EQ(ReadElement(out.string(), "PROGRAMNAME"), "トルヴェイン財務");
}

TEST_F(EnvelopeTest, FunctionIdIsOneWithoutACaller) {
    const struct {
        int functionId;
        std::string written;
    } cases[] = {{0, "<FUNCTIONID>1</FUNCTIONID>"},
                 {12, "<FUNCTIONID>12</FUNCTIONID>"},
                 {7, "<FUNCTIONID>7</FUNCTIONID>"}};
    for (const auto &c : cases) {
        TTestExport e("/w/a.xml", c.functionId);
        EXPECT_NE(Envelope(e).find(c.written), std::string::npos) << c.functionId;
    }
}

TEST(FormatYmd, EightDigitsWithLeadingZeros) {
    const struct {
        int y, m, d;
        std::string text;
    } cases[] = {{2024, 4, 1, "20240401"},
                 {2025, 3, 31, "20250331"},
                 {1999, 12, 9, "19991209"},
                 {1899, 12, 30, "18991230"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatYmd(EncodeDate(c.y, c.m, c.d)), c.text);
}

TEST_F(EnvelopeTest, BasicFollowsTheVersionCode) {
    const struct {
        std::string code;
        int functionId;
        int dataType, simplifiedTax, accumulation, incomeKind, fraction;
        std::string afterName; // BASIC after KOMONSAKINAME
    } cases[] = {
        {"HJ19", 0, 0, 0, 0, 0, 0,
         "<JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20250331</JIGYOUNENDOTO>"
         "</BASIC>"},
        {"SY13", 0, 2, 0, 1, 0, 0,
         "<JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20250331</JIGYOUNENDOTO>"
         "<HOUJINKOJINKUBUN>2</HOUJINKOJINKUBUN><KAZEIKUBUN>1</KAZEIKUBUN>"
         "<KEIKASHOCHIKAZEISHISAN>2</KEIKASHOCHIKAZEISHISAN>"
         "<URIAGEZEIGAKUKEISAN>2</URIAGEZEIGAKUKEISAN>"
         "<SHIIREZEIGAKUKEISAN>2</SHIIREZEIGAKUKEISAN></BASIC>"},
        {"SY31", 0, 0, 1, 0, 0, 0,
         "<JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20250331</JIGYOUNENDOTO>"
         "<HOUJINKOJINKUBUN>1</HOUJINKOJINKUBUN><KAZEIKUBUN>2</KAZEIKUBUN>"
         "<KEIKASHOCHIKAZEISHISAN>1</KEIKASHOCHIKAZEISHISAN>"
         "<URIAGEZEIGAKUKEISAN>1</URIAGEZEIGAKUKEISAN>"
         "<SHIIREZEIGAKUKEISAN></SHIIREZEIGAKUKEISAN></BASIC>"},
        {"ST14", 3, 0, 0, 0, 4, 0,
         "<AOSIROKUBUN>1</AOSIROKUBUN><JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM>"
         "<JIGYOUNENDOTO>20250331</JIGYOUNENDOTO><SYOTOKUSYURUI>4</SYOTOKUSYURUI></BASIC>"},
        {"ST14", 2, 0, 0, 0, 0, 1,
         "<JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20250331</JIGYOUNENDOTO>"
         "<HASUU_SYOUKYAKU>3</HASUU_SYOUKYAKU></BASIC>"},
        {"ST14", 4, 0, 0, 0, 0, 9,
         "<JIGYOUNENDOFROM>20240401</JIGYOUNENDOFROM><JIGYOUNENDOTO>20250331</JIGYOUNENDOTO>"
         "<HASUU_SYOUKYAKU>1</HASUU_SYOUKYAKU></BASIC>"},
    };
    for (const auto &c : cases) {
        TTestExport e("/w/a.xml", c.functionId);
        e.GyoumuPrefix = c.code;
        e.OutputFunctionId = c.functionId;
        e.KomonsakiName = "K";
        e.FiscalYearFrom = EncodeDate(2024, 4, 1);
        e.FiscalYearTo = EncodeDate(2025, 3, 31);
        e.DataType = c.dataType;
        e.SimplifiedTax = c.simplifiedTax;
        e.AccumulationMethod = c.accumulation;
        e.IncomeKind = c.incomeKind;
        e.FractionMode = c.fraction;
        EXPECT_NE(Envelope(e).find("<BASIC><KOMONSAKINAME>K</KOMONSAKINAME>" + c.afterName),
                  std::string::npos)
            << c.code << " " << c.functionId;
    }
}

TEST_F(EnvelopeTest, AnUnknownVersionCodeRaisesKind256) {
    const struct {
        std::string code;
        int outputFunctionId;
    } cases[] = {{"XX99", 1}, {"", 1}, {"ST14", 5}, {"rc25", 1}};
    for (const auto &c : cases) {
        TTestExport e("", 0);
        e.GyoumuPrefix = c.code;
        e.OutputFunctionId = c.outputFunctionId;
        TXmlSaveDoc doc;
        e.SetSystemNode(doc);
        try {
            e.SetBasicNode(doc);
            ADD_FAILURE() << "no error for " << c.code;
        } catch (const EDataExportError &err) {
            EXPECT_EQ(err.Kind, 256);
            EXPECT_STREQ(err.what(), "業務Prefixが条件に加えられていません。");
            EXPECT_EQ(err.Detail, "SetBasicNode(BASICﾉｰﾄﾞを作成)");
        }
        EXPECT_EQ(doc.SaveToBytes().find("BASIC"), std::string::npos) << c.code;
    }
}

TEST_F(EnvelopeTest, ARunThatFailsBeforeTheSaveLeavesTheTargetAlone) {
    const auto out = root / "out.xml";
    WriteFileBytes(out, "previous");
    TTestExport e(out.string(), 5);
    e.GyoumuPrefix = "XX99";
    {
        TXmlSaveDoc doc;
        e.SetSystemNode(doc);
        EXPECT_THROW(e.SetBasicNode(doc), EDataExportError);
    }
    EXPECT_EQ(ReadFileBytes(out), "previous");
}

} // namespace
} // namespace vestra::test
