#include "hj19/RateTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace vestra {
namespace {

struct QuotedRow {
    TRateTableKind kind;
    int life;
    const char *rate;
    const char *revised;
    const char *guarantee;
};

// The rows the schedule's own description quotes; a wrong digit in either table shows here.
class QuotedRows : public ::testing::TestWithParam<QuotedRow> {};

TEST_P(QuotedRows, MatchThePublishedValues) {
    const QuotedRow &q = GetParam();
    const TRateEntry *e = FindRate(q.kind, q.life);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->life, q.life);
    EXPECT_EQ(FormatMilli(e->rateMilli), q.rate);
    EXPECT_EQ(FormatMilli(e->revisedMilli), q.revised);
    EXPECT_EQ(FormatGuarantee(e->guarantee1e5), q.guarantee);
}

constexpr auto k250 = TRateTableKind::Teiritu250;
constexpr auto k200 = TRateTableKind::Teiritu200;
INSTANTIATE_TEST_SUITE_P(Ordinance, QuotedRows,
                         ::testing::Values(QuotedRow{k250, 2, "1.000", "0.000", "0.00000"},
                                           QuotedRow{k250, 3, "0.833", "1.000", "0.02789"},
                                           QuotedRow{k250, 5, "0.500", "1.000", "0.06249"},
                                           QuotedRow{k250, 10, "0.250", "0.334", "0.04448"},
                                           QuotedRow{k250, 20, "0.125", "0.143", "0.02517"},
                                           QuotedRow{k250, 50, "0.050", "0.053", "0.01072"},
                                           QuotedRow{k250, 100, "0.025", "0.026", "0.00546"},
                                           QuotedRow{k200, 2, "1.000", "0.000", "0.00000"},
                                           QuotedRow{k200, 3, "0.667", "1.000", "0.11089"},
                                           QuotedRow{k200, 5, "0.400", "0.500", "0.10800"},
                                           QuotedRow{k200, 10, "0.200", "0.250", "0.06552"},
                                           QuotedRow{k200, 20, "0.100", "0.112", "0.03486"},
                                           QuotedRow{k200, 50, "0.040", "0.042", "0.01440"},
                                           QuotedRow{k200, 100, "0.020", "0.020", "0.00742"}));

// A second published copy of each table, one row per line as printed: life, rate, revised rate,
// guarantee rate. Lives 2-50 of both tables come from the rate data of the tax_jp library
// (https://github.com/hybitz/tax_jp, data/減価償却率/減価償却率-20070401-20120331.tsv and
// data/減価償却/減価償却率-20120401-20991231.tsv), lives 51-77 of the 250 % table from 減価償却率表
// (http://cac.sakura.ne.jp/body/body016rate.html). A digit slipped in transcription shows here.
constexpr const char *kSecondCopy250 = R"(
2 1.000 0.000 0.00000
3 0.833 1.000 0.02789
4 0.625 1.000 0.05274
5 0.500 1.000 0.06249
6 0.417 0.500 0.05776
7 0.357 0.500 0.05496
8 0.313 0.334 0.05111
9 0.278 0.334 0.04731
10 0.250 0.334 0.04448
11 0.227 0.250 0.04123
12 0.208 0.250 0.03870
13 0.192 0.200 0.03633
14 0.179 0.200 0.03389
15 0.167 0.200 0.03217
16 0.156 0.167 0.03063
17 0.147 0.167 0.02905
18 0.139 0.143 0.02757
19 0.132 0.143 0.02616
20 0.125 0.143 0.02517
21 0.119 0.125 0.02408
22 0.114 0.125 0.02296
23 0.109 0.112 0.02226
24 0.104 0.112 0.02157
25 0.100 0.112 0.02058
26 0.096 0.100 0.01989
27 0.093 0.100 0.01902
28 0.089 0.091 0.01866
29 0.086 0.091 0.01803
30 0.083 0.084 0.01766
31 0.081 0.084 0.01688
32 0.078 0.084 0.01655
33 0.076 0.077 0.01585
34 0.074 0.077 0.01532
35 0.071 0.072 0.01532
36 0.069 0.072 0.01494
37 0.068 0.072 0.01425
38 0.066 0.067 0.01393
39 0.064 0.067 0.01370
40 0.063 0.067 0.01317
41 0.061 0.063 0.01306
42 0.060 0.063 0.01261
43 0.058 0.059 0.01248
44 0.057 0.059 0.01210
45 0.056 0.059 0.01175
46 0.054 0.056 0.01175
47 0.053 0.056 0.01153
48 0.052 0.053 0.01126
49 0.051 0.053 0.01102
50 0.050 0.053 0.01072
51 0.049 0.050 0.01053
52 0.048 0.050 0.01036
53 0.047 0.048 0.01028
54 0.046 0.048 0.01015
55 0.045 0.046 0.01007
56 0.045 0.046 0.00961
57 0.044 0.046 0.00952
58 0.043 0.044 0.00945
59 0.042 0.044 0.00934
60 0.042 0.044 0.00895
61 0.041 0.042 0.00892
62 0.040 0.042 0.00882
63 0.040 0.042 0.00847
64 0.039 0.040 0.00847
65 0.038 0.039 0.00847
66 0.038 0.039 0.00828
67 0.037 0.038 0.00828
68 0.037 0.038 0.00810
69 0.036 0.038 0.00800
70 0.036 0.038 0.00771
71 0.035 0.036 0.00771
72 0.035 0.036 0.00751
73 0.034 0.035 0.00751
74 0.034 0.035 0.00738
75 0.033 0.034 0.00738
76 0.033 0.034 0.00726
77 0.032 0.033 0.00726
)";

constexpr const char *kSecondCopy200 = R"(
2 1.000 0.000 0.00000
3 0.667 1.000 0.11089
4 0.500 1.000 0.12499
5 0.400 0.500 0.10800
6 0.333 0.334 0.09911
7 0.286 0.334 0.08680
8 0.250 0.334 0.07909
9 0.222 0.250 0.07126
10 0.200 0.250 0.06552
11 0.182 0.200 0.05992
12 0.167 0.200 0.05566
13 0.154 0.167 0.05180
14 0.143 0.167 0.04854
15 0.133 0.143 0.04565
16 0.125 0.143 0.04294
17 0.118 0.125 0.04038
18 0.111 0.112 0.03884
19 0.105 0.112 0.03693
20 0.100 0.112 0.03486
21 0.095 0.100 0.03335
22 0.091 0.100 0.03182
23 0.087 0.091 0.03052
24 0.083 0.084 0.02969
25 0.080 0.084 0.02841
26 0.077 0.084 0.02716
27 0.074 0.077 0.02624
28 0.071 0.072 0.02568
29 0.069 0.072 0.02463
30 0.067 0.072 0.02366
31 0.065 0.067 0.02286
32 0.063 0.067 0.02216
33 0.061 0.063 0.02161
34 0.059 0.063 0.02097
35 0.057 0.059 0.02051
36 0.056 0.059 0.01974
37 0.054 0.056 0.01950
38 0.053 0.056 0.01882
39 0.051 0.053 0.01860
40 0.050 0.053 0.01791
41 0.049 0.050 0.01741
42 0.048 0.050 0.01694
43 0.047 0.048 0.01664
44 0.045 0.046 0.01664
45 0.044 0.046 0.01634
46 0.043 0.044 0.01601
47 0.043 0.044 0.01532
48 0.042 0.044 0.01499
49 0.041 0.042 0.01475
50 0.040 0.042 0.01440
)";

struct SecondCopy {
    TRateTableKind kind;
    const char *rows;
    int rowCount;
};

class SecondPublishedCopy : public ::testing::TestWithParam<SecondCopy> {};

TEST_P(SecondPublishedCopy, AgreesRowByRow) {
    const SecondCopy &copy = GetParam();
    std::istringstream in(copy.rows);
    int life = 0;
    std::string rate, revised, guarantee;
    int rows = 0;
    while (in >> life >> rate >> revised >> guarantee) {
        const TRateEntry *e = FindRate(copy.kind, life);
        ASSERT_NE(e, nullptr) << "life " << life;
        EXPECT_EQ(FormatMilli(e->rateMilli), rate) << "life " << life;
        EXPECT_EQ(FormatMilli(e->revisedMilli), revised) << "life " << life;
        EXPECT_EQ(FormatGuarantee(e->guarantee1e5), guarantee) << "life " << life;
        ++rows;
    }
    EXPECT_EQ(rows, copy.rowCount); // the whole copy was read, not just its head
}

INSTANTIATE_TEST_SUITE_P(Ordinance, SecondPublishedCopy,
                         ::testing::Values(SecondCopy{k250, kSecondCopy250, 76},
                                           SecondCopy{k200, kSecondCopy200, 49}),
                         [](const auto &info) {
                             return std::string(info.param.kind == k250 ? "Table250" : "Table200");
                         });

// The ordinance's declining-balance rate is 2.5/n (250 %) or 2/n (200 %) rounded half up to three
// decimals, never above 1; checking every life this way catches a slipped row in the transcription.
TEST(RateTables, DecliningRateFollowsTheMethodForEveryLife) {
    for (auto [kind, factor] : {std::pair{k250, 2500}, std::pair{k200, 2000}}) {
        for (int life = 2; life <= 100; ++life) {
            const TRateEntry *e = FindRate(kind, life);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->life, life);
            const int expected = std::min(1000, (factor * 10 / life + 5) / 10); // half up
            EXPECT_EQ(e->rateMilli, expected) << "life " << life << " factor " << factor;
            if (life > 2) {
                EXPECT_GE(e->revisedMilli, e->rateMilli) << "life " << life;
                EXPECT_GT(e->guarantee1e5, 0) << "life " << life;
            }
        }
    }
}

// The three columns of a row belong together: depreciating a cost of 1 at the rate, the first year
// whose amount falls below the guarantee (cost × guarantee rate) is the switch-over year, and the
// revised rate is the straight-line rate (1/m rounded up to three decimals) of the m years left
// from there. Doubles suffice: no amount comes closer to its guarantee than 8e-5 of it.
TEST(RateTables, GuaranteeAndRevisedRateSwitchOverInTheSameYearForEveryLife) {
    for (auto kind : {k250, k200}) {
        for (int life = 3; life <= 100; ++life) {
            const TRateEntry *e = FindRate(kind, life);
            ASSERT_NE(e, nullptr);
            const double rate = e->rateMilli / 1000.0;
            const double guarantee = e->guarantee1e5 / 100000.0;
            double book = 1;
            int switchYear = 0;
            for (int year = 1; year <= life && switchYear == 0; ++year) {
                if (book * rate < guarantee)
                    switchYear = year;
                book -= book * rate;
            }
            ASSERT_NE(switchYear, 0) << "life " << life << ": the guarantee is never reached";
            const int yearsLeft = life - switchYear + 1;
            const int straightLineMilli = (1000 + yearsLeft - 1) / yearsLeft;
            EXPECT_EQ(e->revisedMilli, straightLineMilli)
                << (kind == k250 ? "250 %" : "200 %") << " life " << life << ", switch in year "
                << switchYear;
        }
    }
}

TEST(RateTables, LivesZeroAndOneHoldZerosAndOutsideHasNoEntry) {
    for (auto kind : {k250, k200}) {
        for (int life : {0, 1}) {
            const TRateEntry *e = FindRate(kind, life);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->rateMilli + e->revisedMilli + e->guarantee1e5, 0);
        }
        EXPECT_EQ(FindRate(kind, -1), nullptr);
        EXPECT_EQ(FindRate(kind, 101), nullptr);
    }
}

} // namespace
} // namespace vestra
