// The rows of the six schedules, compared whole: every column not named in a case must be empty.
#include "ComDataExp/DataExportError.h"
#include "hj19/SisanRows.h"
#include "util/Cp932.h"
#include "util/Wareki.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace vestra {
namespace {

using Cells = std::map<std::string, std::string>; // element suffix → text

// The expected row of a kind: the named cells, everything else empty.
TScheduleRow Expected(int kind, const std::string &prefix, const Cells &cells) {
    const std::vector<std::string> &names = RowElementNames(kind);
    TScheduleRow row(names.size());
    std::size_t found = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto it = cells.find(names[i].substr(prefix.size()));
        if (it != cells.end()) {
            row[i] = it->second;
            ++found;
        }
    }
    EXPECT_EQ(found, cells.size()) << "a case names an element the row does not have";
    return row;
}

// Reports the differing columns by element name.
void ExpectRow(int kind, const TScheduleRow &actual, const TScheduleRow &expected) {
    const std::vector<std::string> &names = RowElementNames(kind);
    ASSERT_EQ(actual.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << names[i];
}

Currency Yen(std::int64_t yen) {
    return Currency::FromYen(yen);
}
Currency Rate(std::int64_t milli) {
    return Currency::FromRaw(milli * 10);
}

const std::string kKname16 = "建物            ";   // 4 bytes + 12 blanks
const std::string kMeisyou16 = "本社ビル        "; // 8 bytes + 8 blanks

TSisanRec Asset(TDate acquired) {
    TSisanRec a;
    a.KNAME = "建物";
    a.MEISYOU = "本社ビル";
    a.SYUTODATE = acquired;
    a.SYOUKIKANSTR = 1;
    a.SYOUKIKANEND = 12;
    a.TAIYOUYY = 10;
    return a;
}

TScheduleContext Year(int startYear) {
    // A fiscal year of twelve months from 1 April; bookkeeping starts with the year.
    return {EncodeDate(startYear, 4, 1), EncodeDate(startYear + 1, 3, 31), 0, 11, 0};
}

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDefaultEras(); }
};

// ---- Straight-line ----

struct TeigakuCase {
    const char *name;
    TDate acquired;
    int fiscalStart;
    std::int64_t syutokin, kei, matumi;
    Cells variant; // the columns 1700 to 3000 and the copies
};

void PrintTo(const TeigakuCase &c, std::ostream *os) {
    *os << c.name;
}

class TeigakuRows : public RowsTest, public ::testing::WithParamInterface<TeigakuCase> {};

TEST_P(TeigakuRows, WholeRow) {
    const TeigakuCase &c = GetParam();
    TSisanRec a = Asset(c.acquired);
    a.SYUTOKIN = Yen(c.syutokin);
    a.SYOUKINKEI = Yen(c.kei);
    a.MATUMISYOUKIN = Yen(c.matumi);
    a.FUTUSYOUKIN = Yen(c.kei);
    a.KISOKIN = Yen(c.syutokin);
    a.SYOURITU = Rate(100);
    const Ymd d = DecodeDate(c.acquired);
    Cells cells = {{"ZOKUSEI", "2"},
                   {"0100", kKname16},
                   {"0300", kMeisyou16},
                   {"0410", "平成"},
                   {"0420", std::to_string(d.year - 1988)},
                   {"0430", std::to_string(d.month)},
                   {"0440", std::to_string(d.day)},
                   {"0510", "平成"},
                   {"0520", std::to_string(d.year - 1988)},
                   {"0530", std::to_string(d.month)},
                   {"0540", "12"},
                   {"0550", "12"},
                   {"0600", "10"},
                   {"0700", std::to_string(c.syutokin)},
                   {"0900", std::to_string(c.syutokin)},
                   {"1000", std::to_string(c.matumi)},
                   {"1300", std::to_string(c.matumi)},
                   {"1400", std::to_string(c.kei)},
                   {"1600", std::to_string(c.matumi + c.kei)}};
    for (const auto &[k, v] : c.variant)
        cells.insert_or_assign(k, v);
    ExpectRow(skTeigaku, MakeTeigakuRow(a, Year(c.fiscalStart)),
              Expected(skTeigaku, "TEIGAKU_MEISAI_19_", cells));
}

const TDate k20070331 = EncodeDate(2007, 3, 31);
const TDate k20070401 = EncodeDate(2007, 4, 1);

INSTANTIATE_TEST_SUITE_P(
    Variants, TeigakuRows,
    ::testing::Values(
        // t10 and t5 of an odd amount are truncated: 123456.7 and 61728.35.
        TeigakuCase{"OldTruncatedLimits",
                    k20070331,
                    2008,
                    1234567,
                    100000,
                    500000,
                    {{"1700", "123456"},
                     {"1800", "61728"},
                     {"1900", "1111111"},
                     {"2000", "0.100"},
                     {"2100", "100000"},
                     {"2310", "(21)+(22)"},
                     {"2320", "100000"},
                     {"3000", "100000"},
                     {"3400", "100000"},
                     {"3500", "100000"}}},
        // t5 = 50,000 reaches the depreciation plus book value exactly: five-year rows.
        TeigakuCase{"FiveYearAtTheLimit",
                    k20070331,
                    2008,
                    1000000,
                    10000,
                    40000,
                    {{"1700", "100000"},
                     {"1800", "50000"},
                     {"2400", "10000"},
                     {"3000", "10000"},
                     {"3400", "10000"},
                     {"3500", "10000"}}},
        TeigakuCase{"OneYenAboveTheLimit",
                    k20070331,
                    2008,
                    1000000,
                    10000,
                    40001,
                    {{"1700", "100000"},
                     {"1800", "50000"},
                     {"1900", "900000"},
                     {"2000", "0.100"},
                     {"2100", "10000"},
                     {"2310", "(21)+(22)"},
                     {"2320", "10000"},
                     {"3000", "10000"},
                     {"3400", "10000"},
                     {"3500", "10000"}}},
        // A fiscal year starting before 1 April 2007 never passes the five-year test.
        TeigakuCase{"FiscalYearFrom2006",
                    k20070331,
                    2006,
                    1000000,
                    10000,
                    40000,
                    {{"1700", "100000"},
                     {"1800", "50000"},
                     {"1900", "900000"},
                     {"2000", "0.100"},
                     {"2100", "10000"},
                     {"2310", "(21)+(22)"},
                     {"2320", "10000"},
                     {"3000", "10000"},
                     {"3400", "10000"},
                     {"3500", "10000"}}},
        TeigakuCase{"NewMethodFromApril2007",
                    k20070401,
                    2008,
                    1000000,
                    10000,
                    40000,
                    {{"2500", "1000000"},
                     {"2600", "0.100"},
                     {"2700", "10000"},
                     {"2900", "10000"},
                     {"3000", "10000"},
                     {"3400", "10000"},
                     {"3500", "10000"}}},
        // A zero depreciation still shows "0" in the depreciation columns; 1400 stays empty.
        TeigakuCase{"ZeroDepreciation",
                    k20070401,
                    2008,
                    1000000,
                    0,
                    40000,
                    {{"2500", "1000000"},
                     {"2600", "0.100"},
                     {"1400", ""},
                     {"2900", "0"},
                     {"3000", "0"},
                     {"3400", "0"},
                     {"3500", "0"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Declining balance ----

struct ChoiceCase {
    TDate acquired, fiscalEnd;
    int t250, t200, choice;
};

class TableChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TableChoice, FollowsAcquisitionYearEndAndFlags) {
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(TeirituTableChoice(c.acquired, c.fiscalEnd, c.t250, c.t200), c.choice);
}

const TDate k20120331 = EncodeDate(2012, 3, 31);
const TDate k20120401 = EncodeDate(2012, 4, 1);
const TDate k20130331 = EncodeDate(2013, 3, 31);

INSTANTIATE_TEST_SUITE_P(Ordinance, TableChoice,
                         ::testing::Values(ChoiceCase{k20120331, k20130331, 0, 0, 1},
                                           ChoiceCase{k20120331, k20130331, 1, 0, 1},
                                           ChoiceCase{k20120331, k20130331, 0, 1, 2},
                                           ChoiceCase{k20120331, k20130331, 1, 1, 2},
                                           ChoiceCase{k20120401, k20130331, 0, 0, 2},
                                           ChoiceCase{k20120401, k20130331, 1, 0, 1},
                                           ChoiceCase{k20120401, k20130331, 0, 1, 2},
                                           ChoiceCase{k20120401, k20130331, 1, 1, 2},
                                           ChoiceCase{k20070331, k20130331, 0, 1, 0},
                                           ChoiceCase{k20070401, k20070331, 0, 1, 0}));

struct TeirituCase {
    const char *name;
    TDate acquired;
    int life;
    std::int64_t kisokin;
    bool hasFlags;
    int t250, t200;
    std::int64_t chosei;
    Cells variant;
    std::int64_t syutokin = 1000000;
    int isinp = 0;
};

void PrintTo(const TeirituCase &c, std::ostream *os) {
    *os << c.name;
}

class TeirituRows : public RowsTest, public ::testing::WithParamInterface<TeirituCase> {};

TEST_P(TeirituRows, WholeRow) {
    const TeirituCase &c = GetParam();
    TSisanRec a = Asset(c.acquired);
    a.TAIYOUYY = c.life;
    a.SYUTOKIN = Yen(c.syutokin);
    a.KISOKIN = Yen(c.kisokin);
    a.SYOURITU = Rate(200);
    a.FUTUSYOUKIN = Yen(65000);
    a.WARISYOUKIN = Yen(0);
    a.SYOUKINKEI = Yen(65000);
    a.MATUMISYOUKIN = Yen(262600);
    a.KAITEISYUTOKUKAGAKU = Yen(262144);
    a.KAITEISYUTOKUKAGAKU_INPUT = Yen(999);
    a.ISINPKAITEISYUTOKUKAGAKU = c.isinp;
    a.HasTeirituFlags = c.hasFlags;
    a.TEIRITU250 = c.t250;
    a.TEIRITU200 = c.t200;
    a.SYUTOKUKAGAKUCHOSEI = Yen(c.chosei);
    const Ymd d = DecodeDate(c.acquired);
    Cells cells = {{"ZOKUSEI", "2"},
                   {"0100", kKname16},
                   {"0300", kMeisyou16},
                   {"0410", "平成"},
                   {"0420", std::to_string(d.year - 1988)},
                   {"0430", std::to_string(d.month)},
                   {"0440", std::to_string(d.day)},
                   {"0450", c.hasFlags ? std::to_string(c.t250) : "0"},
                   {"0510", "平成"},
                   {"0520", std::to_string(d.year - 1988)},
                   {"0530", std::to_string(d.month)},
                   {"0540", "12"},
                   {"0550", "12"},
                   {"0600", std::to_string(c.life)},
                   {"0700", std::to_string(c.syutokin)},
                   {"0900", std::to_string(c.syutokin)},
                   {"1000", "262600"},
                   {"1300", "262600"},
                   {"1400", "65000"},
                   {"1600", "327600"},
                   {"1800", std::to_string(c.kisokin)},
                   {"2500", "0.200"},
                   {"3300", "65000"},
                   {"3400", "65000"},
                   {"3800", "65000"},
                   {"3900", "65000"}};
    for (const auto &[k, v] : c.variant)
        cells.insert_or_assign(k, v);
    ExpectRow(skTeiritu, MakeTeirituRow(a, Year(2012)),
              Expected(skTeiritu, "TEIRITU_MEISAI_19_", cells));
}

INSTANTIATE_TEST_SUITE_P(
    Guarantee, TeirituRows,
    ::testing::Values(
        // 200 %, life 10: G = 1,000,000 × 0.06552 = 65,520; C = 0.200 × 327,600 = 65,520.
        TeirituCase{"GuaranteeEqualsDepreciation",
                    k20120401,
                    10,
                    327600,
                    true,
                    0,
                    0,
                    0,
                    {{"2600", "65520"}, {"2700", "0.06552"}, {"2800", "65520"}}},
        // C = 65,519 falls below G: the revised cost, the revised rate and the depreciation.
        TeirituCase{"DepreciationOneYenBelow",
                    k20120401,
                    10,
                    327595,
                    true,
                    0,
                    0,
                    0,
                    {{"2600", "65519"},
                     {"2700", "0.06552"},
                     {"2800", "65520"},
                     {"2900", "262144"},
                     {"3000", "0.250"},
                     {"3100", "65000"}}},
        // The hand-entered revised cost replaces the computed one.
        TeirituCase{"HandEnteredRevisedCost",
                    k20120401,
                    10,
                    327595,
                    true,
                    0,
                    0,
                    0,
                    {{"2600", "65519"},
                     {"2700", "0.06552"},
                     {"2800", "65520"},
                     {"2900", "999"},
                     {"3000", "0.250"},
                     {"3100", "65000"}},
                    1000000,
                    1},
        // G = 65,520.6552 and C = 65,520.2 both show 65520; the comparison is on the exact values.
        TeirituCase{"GuaranteeAboveByAFraction",
                    k20120401,
                    10,
                    327601,
                    true,
                    0,
                    0,
                    0,
                    {{"2600", "65520"},
                     {"2700", "0.06552"},
                     {"2800", "65520"},
                     {"2900", "262144"},
                     {"3000", "0.250"},
                     {"3100", "65000"}},
                    1000010},
        // Acquired before April 2012 the 250 % table applies: G = 44,480 < C.
        TeirituCase{"Table250BeforeApril2012",
                    k20120331,
                    10,
                    327600,
                    true,
                    0,
                    0,
                    0,
                    {{"2600", "65520"}, {"2700", "0.04448"}, {"2800", "44480"}}},
        // Data without the flag columns: 0450 is "0" and the flags count as 0 (200 % table).
        TeirituCase{"NoFlagColumns",
                    k20120401,
                    10,
                    327595,
                    false,
                    0,
                    0,
                    0,
                    {{"2600", "65519"},
                     {"2700", "0.06552"},
                     {"2800", "65520"},
                     {"2900", "262144"},
                     {"3000", "0.250"},
                     {"3100", "65000"}}},
        // TEIRITU200 on an older asset: the guarantee comes from the adjusted cost, rounded.
        TeirituCase{"AdjustedCostFor200",
                    k20120331,
                    10,
                    327600,
                    true,
                    0,
                    1,
                    999999,
                    {{"0910", "1"}, {"2600", "65520"}, {"2700", "0.06552"}, {"2800", "65519"}}},
        // A useful life the tables do not cover: only the table's columns stay empty.
        TeirituCase{"LifeOutsideTheTables",
                    k20120401,
                    101,
                    327595,
                    true,
                    0,
                    0,
                    0,
                    {{"0600", "101"}, {"2600", "65519"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RowsTest, OldDecliningBalanceUsesTheFiveYearTest) {
    TSisanRec a = Asset(k20070331);
    a.SYUTOKIN = Yen(1000000);
    a.SYOUKINKEI = Yen(10000);
    a.MATUMISYOUKIN = Yen(40000);
    const TScheduleRow five = MakeTeirituRow(a, Year(2008));
    const std::vector<std::string> &names = RowElementNames(skTeiritu);
    const auto cell = [&names](const TScheduleRow &row, const std::string &suffix) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == "TEIRITU_MEISAI_19_" + suffix)
                return row[i];
        return std::string("?");
    };
    EXPECT_EQ(cell(five, "1900"), "50000");
    EXPECT_EQ(cell(five, "2400"), "10000");
    EXPECT_EQ(cell(five, "2320"), "");
    EXPECT_EQ(cell(five, "3400"), "10000");
    a.MATUMISYOUKIN = Yen(40001);
    const TScheduleRow old = MakeTeirituRow(a, Year(2008));
    EXPECT_EQ(cell(old, "2310"), "(21)+(22)");
    EXPECT_EQ(cell(old, "2320"), "10000");
    EXPECT_EQ(cell(old, "2400"), "");
    EXPECT_EQ(cell(old, "2700"), "");
}

// ---- Lease and deferred assets ----

TEST_F(RowsTest, LeaseWithoutResidualValue) {
    TSisanRec a = Asset(EncodeDate(2020, 5, 1));
    a.TAIYOUYY = 5;
    a.SYUTOKIN = Yen(600000);
    a.FUTUSYOUKIN = Yen(120000);
    ExpectRow(skLease, MakeLeaseRow(a),
              Expected(skLease, "LEASE_MEISAI_",
                       {{"ZOKUSEI", "1"},
                        {"0100", kKname16},
                        {"0300", kMeisyou16},
                        {"0410", "令和"},
                        {"0420", "2"},
                        {"0430", "5"},
                        {"0440", "1"},
                        {"0510", "令和"},
                        {"0520", "2"},
                        {"0530", "5"},
                        {"1700", "600000"},
                        {"1900", "600000"},
                        {"2420", "5"},
                        {"2500", "12"},
                        {"2600", "120000"}}));
}

TEST_F(RowsTest, DeferredAssetOfFiveYears) {
    TSisanRec a = Asset(EncodeDate(2019, 5, 1));
    a.TAIYOUYY = 5;
    a.KISOKIN = Yen(300000);
    a.SYOUKINKEI = Yen(60000);
    const TScheduleRow expected = Expected(skKintou, "KINTOUSHOUKYAKU_MEISAI_",
                                           {{"ZOKUSEI", "1"},
                                            {"0110", kKname16},
                                            {"0130", kMeisyou16},
                                            {"0210", "令和"},
                                            {"0220", "1"},
                                            {"0230", "5"},
                                            {"0300", "300000"},
                                            {"0400", "60"},
                                            {"0500", "12"},
                                            {"0600", "60000"},
                                            {"0700", "60000"}});
    ExpectRow(skKintou, MakeKintouRow(a), expected);
    a.SYOUKINKEI = Yen(0);
    TScheduleRow zero = expected;
    zero[10] = zero[11] = "";
    ExpectRow(skKintou, MakeKintouRow(a), zero);
}

// ---- Small-amount names ----

struct NameCase {
    const char *name;
    std::string kname, meisyou;
    Cells pieces;
};

void PrintTo(const NameCase &c, std::ostream *os) {
    *os << c.name;
}

class ShougakuNames : public RowsTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ShougakuNames, SpreadOverTwoColumns) {
    const NameCase &c = GetParam();
    TSisanRec a = Asset(EncodeDate(2024, 6, 10));
    a.KNAME = c.kname;
    a.MEISYOU = c.meisyou;
    a.SYUTOKIN = Yen(250000);
    Cells cells = {
        {"0410", "令和"}, {"0420", "6"}, {"0430", "6"}, {"0500", "250000"}, {"0700", "250000"}};
    for (const auto &[k, v] : c.pieces)
        cells.insert_or_assign(k, v);
    ExpectRow(skShougaku, MakeShougakuRow(a), Expected(skShougaku, "SHOUGAKU_MEISAI_", cells));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ShougakuNames,
    ::testing::Values(
        NameCase{
            "Sixteen", "ABCDEFGHIJKLMNOP", "PC", {{"0110", "ABCDEFGHIJKLMNOP"}, {"0310", "PC"}}},
        NameCase{"Twenty",
                 "ABCDEFGHIJKLMNOPQRST",
                 "PC",
                 {{"0110", "ABCDEFGHIJKLMNOP"}, {"0120", "QRST"}, {"0310", "PC"}}},
        // A double-byte character straddling byte 16 moves whole into the second piece.
        NameCase{"Straddling",
                 "備品",
                 "ABCDEFGHIJKLMNO机",
                 {{"0110", "備品"}, {"0310", "ABCDEFGHIJKLMNO"}, {"0320", "机"}}},
        // More than 32 bytes: the first two pieces rather than nothing.
        NameCase{"ThreePieces",
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                 "PC",
                 {{"0110", "ABCDEFGHIJKLMNOP"}, {"0120", "QRSTUVWXYZ012345"}, {"0310", "PC"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Lump-sum totals ----

struct TotalsCase {
    const char *name;
    std::int64_t sum;
    int rule;
    const char *third;
};

void PrintTo(const TotalsCase &c, std::ostream *os) {
    *os << c.name;
}

class IkkatuTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(IkkatuTotals, ThirdOfTheSumByFractionRule) {
    const TotalsCase &c = GetParam();
    const std::string sum = std::to_string(c.sum);
    EXPECT_EQ(MakeIkkatuTotals(Yen(c.sum), c.rule),
              (std::vector<std::string>{sum, "12", c.third, c.third, "", "", "", "", ""}));
}

INSTANTIATE_TEST_SUITE_P(Rules, IkkatuTotals,
                         ::testing::Values(TotalsCase{"Truncate", 100000, 0, "33333"},
                                           TotalsCase{"HalfAway", 100000, 1, "33333"},
                                           TotalsCase{"Up", 100000, 2, "33334"},
                                           TotalsCase{"TwoAssets", 300000, 0, "100000"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows cut from the names' database bytes equal the rows cut from the converted names and hand
// the writer the bytes of each cut; bytes a conversion would fold (the IBM ㈱ FA 58 becomes the
// NEC 87 8A) are left to the conversion.
TEST_F(RowsTest, NamesCutFromTheirDatabaseBytes) {
    const struct {
        const char *what;
        std::string kname, meisyou; // database bytes
        bool known;
    } cases[] = {
        {"JIS rows", ToCp932("建物"), ToCp932("長い名前の本社ビル第二別館"), true},
        {"a character across byte 16", ToCp932("器具"), ToCp932("A長い名前の本社ビル第二"), true},
        {"half-width kana and ASCII", ToCp932("ｹﾝﾁｸ"), ToCp932("PC-9801 ﾎﾝｼｬ"), true},
        {"three pieces of mixed widths", ToCp932("ABｱｲ器具備品工具器具備品"),
         ToCp932("ABCｱｲｳ長い名前の本社ビル第二別館の倉庫"), true},
        {"IBM extension", "\xFA\x58" + ToCp932("建物"), "\xFA\x58" + ToCp932("本社"), false},
    };
    const TScheduleContext ctx = Year(2024);
    for (const auto &c : cases) {
        TSisanRec plain = Asset(EncodeDate(2020, 5, 1));
        plain.KNAME = FromCp932(c.kname);
        plain.MEISYOU = FromCp932(c.meisyou);
        TSisanRec withBytes = plain;
        withBytes.KNAME_CP932 = c.kname;
        withBytes.MEISYOU_CP932 = c.meisyou;
        for (const auto &make :
             std::vector<std::function<TScheduleRow(const TSisanRec &, TNameCuts *)>>{
                 [&](const TSisanRec &a, TNameCuts *cuts) { return MakeTeigakuRow(a, ctx, cuts); },
                 [](const TSisanRec &a, TNameCuts *cuts) { return MakeShougakuRow(a, cuts); }}) {
            TNameCuts cuts;
            EXPECT_EQ(make(withBytes, &cuts), make(plain, nullptr)) << c.what;
            EXPECT_EQ(cuts.Items().empty(), !c.known) << c.what;
            for (const TXmlFragment::KnownText &cut : cuts.Items())
                EXPECT_EQ(cut.cp932, ToCp932(cut.utf8)) << c.what;
        }
    }
}

TEST(IkkatuRow, ReadsNoNameAndNoDate) {
    TSisanRec a; // no acquisition date: the lump-sum row does not need one
    a.KNAME = "器具";
    a.KISOKIN = Yen(100000);
    a.SYOUKIKANSTR = 1;
    a.SYOUKIKANEND = 12;
    a.SYOUKINKEI = Yen(33333);
    ExpectRow(skIkkatu, MakeIkkatuRow(a),
              Expected(skIkkatu, "IKKATU_MEISAI_",
                       {{"0200", "100000"}, {"0300", "12"}, {"0400", "33333"}, {"0500", "33333"}}));
}

// ---- Bad register input ----

TEST_F(RowsTest, DatedRowsRefuseAnAssetWithoutAcquisitionDate) {
    TSisanRec a = Asset(0);
    a.MEISYOU = "長い名前の本社ビル第二別館";
    const TScheduleContext ctx = Year(2024);
    for (const auto &make : std::vector<std::function<TScheduleRow()>>{
             [&] { return MakeTeigakuRow(a, ctx); }, [&] { return MakeTeirituRow(a, ctx); },
             [&] { return MakeLeaseRow(a); }, [&] { return MakeKintouRow(a); },
             [&] { return MakeShougakuRow(a); }}) {
        try {
            make();
            ADD_FAILURE() << "no error";
        } catch (const EDataExportError &e) {
            EXPECT_STREQ(e.what(), "取得年月が設定されていません。");
            EXPECT_EQ(e.Detail, "資産名:長い名前の本社ビル第二別館");
            EXPECT_EQ(e.Kind, 4);
        }
    }
}

// The year before the oldest era is its year 0; before that the year would wrap around.
TEST_F(RowsTest, YearBeforeTheOldestEraIsItsYearZeroAndEarlierAnErrorNamingTheAsset) {
    const TScheduleRow row = MakeTeigakuRow(Asset(EncodeDate(1867, 12, 31)), Year(2024));
    EXPECT_EQ(row[4], "明治");
    EXPECT_EQ(row[5], "0");
    EXPECT_EQ(row[6], "12");
    EXPECT_EQ(row[7], "31");
    try {
        MakeTeigakuRow(Asset(EncodeDate(1866, 12, 31)), Year(2024));
        ADD_FAILURE() << "no error";
    } catch (const EDataExportError &e) {
        EXPECT_NE(std::string(e.what()).find("本社ビル"), std::string::npos) << e.what();
    }
}

TEST_F(RowsTest, NegativeAmountsKeepTheirSign) {
    TSisanRec a = Asset(EncodeDate(2020, 5, 1));
    a.SYUTOKIN = Yen(-5000);
    a.ZANKAHOSYOUGAKU = Yen(1000);
    const TScheduleRow row = MakeLeaseRow(a);
    EXPECT_EQ(row[29], "-5000");
    EXPECT_EQ(row[31], "-6000");
}

} // namespace
} // namespace vestra
