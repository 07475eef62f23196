#include "hj19/RateTables.h"

#include <gtest/gtest.h>

#include <algorithm>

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
