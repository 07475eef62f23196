#include "util/Currency.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vestra {
namespace {

constexpr Currency Raw(std::int64_t r) {
    return Currency::FromRaw(r);
}
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

TEST(Currency, RoundYenModes) {
    struct Case {
        int mode;
        std::int64_t in;
        std::int64_t out;
    };
    for (const Case &c : std::array<Case, 16>{{
             {0, -15000, -10000},
             {1, -15000, -20000},
             {2, -15000, -20000},
             {0, 10001, 10000},
             {1, 10001, 10000},
             {2, 10001, 20000},
             {1, 14999, 10000},
             {1, 15000, 20000},
             {1, -14999, -10000},
             {2, 30000, 30000},
             {2, -10001, -20000},
             {0, -9999, 0},
             {9, 15000, 20000}, // any other mode rounds half away from zero
             {-1, -15000, -20000},
             {2, 0, 0},
             {1, 0, 0},
         }})
        EXPECT_EQ(RoundYen(c.mode, Raw(c.in)).raw, c.out) << c.mode << " " << c.in;
}

TEST(Currency, MultiplyRoundsToTiesToEven) {
    struct Case {
        std::int64_t a;
        std::int64_t b;
        std::int64_t out;
    };
    for (const Case &c : std::array<Case, 7>{{
             {12345670000, 1000, 1234567000}, // 1,234,567 yen × 0.1
             {12345670000, 500, 617283500},   // × 0.05
             {5, 5000, 2},                    // 0.00025 → 0.0002 (tie, even)
             {15, 5000, 8},                   // 0.00075 → 0.0008 (tie, even)
             {-5, 5000, -2},                  // negative tie → even
             {7, 5001, 4},                    // 0.00035007 → 0.0004 (above the tie)
             {1000000000000, 10000, 1000000000000},
         }})
        EXPECT_EQ(Multiply(Raw(c.a), Raw(c.b)).raw, c.out) << c.a << " × " << c.b;
    EXPECT_EQ(Multiply(Currency::FromYen(3), 4).raw, 120000);
}

TEST(Currency, MultiplyBeyondRangeThrowsInsteadOfWrapping) {
    // The raw product of two big amounts far exceeds 64 bits before scaling.
    EXPECT_EQ(Multiply(Raw(Max64 / 2), Raw(20000)).raw, Max64 / 2 * 2);
    EXPECT_THROW(Multiply(Raw(Max64), Raw(20000)), Exception);
}

// Sums and differences at the edge of the range: the last one that fits, then the first that
// does not, which throws rather than wrapping to the other sign.
TEST(Currency, SumsAndDifferencesAreChecked) {
    // 600,000,000,000,000 yen twice: the wrapped total was -644,674,407,370,955.
    const Currency big = Currency::FromYen(600'000'000'000'000);
    EXPECT_THROW(big + big, ECurrencyRange);
    struct Case {
        std::int64_t a, b;
        char op;
        bool fits;
    };
    for (const Case &c : std::array<Case, 10>{{
             {Max64 - 1, 1, '+', true},
             {Max64, 1, '+', false},
             {Min64 + 1, -1, '+', true},
             {Min64, -1, '+', false},
             {Min64 + 1, 1, '-', true},
             {Min64, 1, '-', false},
             {Max64, -1, '-', false},
             {0, Min64 + 1, '-', true},
             {0, Min64, '-', false},
             {Max64, Max64, '-', true},
         }}) {
        Currency sum = Raw(c.a);
        const auto run = [&] {
            const Currency r = c.op == '+' ? Raw(c.a) + Raw(c.b) : Raw(c.a) - Raw(c.b);
            c.op == '+' ? sum += Raw(c.b) : sum -= Raw(c.b);
            EXPECT_EQ(r, sum);
        };
        if (c.fits)
            EXPECT_NO_THROW(run()) << c.a << c.op << c.b;
        else
            EXPECT_THROW(run(), ECurrencyRange) << c.a << c.op << c.b;
    }
    EXPECT_THROW(-Raw(Min64), ECurrencyRange);
    EXPECT_THROW(Multiply(Raw(Max64 / 2 + 1), 2), ECurrencyRange);
    EXPECT_THROW(Currency::FromYen(Max64 / 10000 + 1), ECurrencyRange);
}

TEST(Currency, Divide) {
    EXPECT_EQ(Divide(Currency::FromYen(10), Currency::FromYen(4)).raw, 25000);
    EXPECT_EQ(Divide(Currency::FromYen(1), Currency::FromYen(3)).raw, 3333);
    EXPECT_EQ(Divide(Currency::FromYen(2), Currency::FromYen(3)).raw, 6667);
    EXPECT_EQ(Divide(Raw(1), Raw(20000)).raw, 0) << "0.00005 is a tie: to even 0";
    EXPECT_EQ(Divide(Raw(3), Raw(20000)).raw, 2) << "0.00015 is a tie: to even 0.0002";
    EXPECT_THROW(Divide(Currency::FromYen(1), Currency{}), Exception);
}

TEST(Currency, MulDiv) {
    EXPECT_EQ(MulDiv(Currency::FromYen(100), 1, 3).raw, 333333);
    EXPECT_EQ(MulDiv(Currency::FromYen(-200), 1, 3).raw, -666667);
    EXPECT_EQ(MulDiv(Raw(1), 1, 2).raw, 0) << "a tie goes to even";
    EXPECT_EQ(MulDiv(Raw(3), 1, -2).raw, -2) << "a negative denominator";
    EXPECT_EQ(MulDiv(Currency::FromYen(1000000), 620, 100000).raw, 62000000);
    EXPECT_EQ(MulDiv(Raw(Max64), 3, 3).raw, Max64) << "the intermediate product exceeds 64 bits";
    EXPECT_THROW(MulDiv(Raw(1), 1, 0), Exception);
}

TEST(Currency, FromScaled) {
    EXPECT_EQ(Currency::FromScaled(12345, 2).raw, 1234500);
    EXPECT_EQ(Currency::FromScaled(12345, 4).raw, 12345);
    EXPECT_EQ(Currency::FromScaled(123455, 5).raw, 12346);
    EXPECT_EQ(Currency::FromScaled(123445, 5).raw, 12344);
    EXPECT_EQ(Currency::FromScaled(-123455, 5).raw, -12346);
    EXPECT_EQ(Currency::FromScaled(7, 0).raw, 70000);
    EXPECT_THROW(Currency::FromScaled(Max64, 0), Exception);
}

TEST(Currency, OtherNumbersRoundTiesToEvenAndRefuseWhatDoesNotFit) {
    const struct {
        std::int64_t value;
        int decimals;
        std::int64_t whole;
    } scaled[] = {{25, 1, 2},    {35, 1, 4},    {-25, 1, -2},   {-35, 1, -4}, {26, 1, 3},
                  {1234, 2, 12}, {1250, 2, 12}, {12, -2, 1200}, {7, 0, 7},    {5, 40, 0}};
    for (const auto &c : scaled)
        EXPECT_EQ(ScaledToInteger(c.value, c.decimals), c.whole) << c.value << "e-" << c.decimals;
    EXPECT_THROW(ScaledToInteger(INT64_MAX, -1), Exception);
    EXPECT_THROW(ScaledToInteger(1, -19), Exception);

    const struct {
        double value;
        std::int64_t whole;
    } doubles[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.6, 3}, {-0.4, 0}};
    for (const auto &c : doubles)
        EXPECT_EQ(DoubleToInteger(c.value), c.whole) << c.value;
    for (const double bad : {9.3e18, -9.3e18, std::nan(""), HUGE_VAL})
        EXPECT_THROW(DoubleToInteger(bad), Exception) << bad;
    EXPECT_EQ(DoubleToCurrency(1.25).raw, 12500);
    EXPECT_EQ(DoubleToCurrency(0.00005).raw, Currency::FromScaled(5, 5).raw);
    EXPECT_THROW(DoubleToCurrency(1e15), Exception);
}

TEST(Currency, AmountFormats) {
    struct Case {
        std::int64_t raw;
        const char *hash; // "#"
        const char *zero; // "0"
        const char *thousands;
    };
    for (const Case &c : std::array<Case, 10>{{
             {0, "", "0", "0"},
             {12345670000, "1234567", "1234567", "1,234,567"},
             {-12345670000, "-1234567", "-1234567", "-1,234,567"},
             {15000, "2", "2", "2"},
             {-15000, "-2", "-2", "-2"},
             {4999, "", "0", "0"},
             {-4999, "", "0", "0"}, // no "-0"
             {9990000, "999", "999", "999"},
             {Max64, "922337203685478", "922337203685478", "922,337,203,685,478"},
             {Min64, "-922337203685478", "-922337203685478", "-922,337,203,685,478"},
         }}) {
        EXPECT_EQ(FormatAmount(Raw(c.raw), true), c.hash) << c.raw;
        EXPECT_EQ(FormatAmount(Raw(c.raw), false), c.zero) << c.raw;
        EXPECT_EQ(FormatThousands(Raw(c.raw)), c.thousands) << c.raw;
    }
    EXPECT_EQ(FormatThousands(std::int64_t{-1000}), "-1,000");
    EXPECT_EQ(FormatThousands(Min64), "-9,223,372,036,854,775,808");
}

TEST(Currency, FixedAndPlainText) {
    struct Case {
        std::int64_t raw;
        int decimals;
        const char *text;
    };
    for (const Case &c : std::array<Case, 8>{{
             {670, 3, "0.067"},
             {675, 3, "0.068"}, // half away from zero
             {-675, 3, "-0.068"},
             {250, 5, "0.02500"},
             {10000, 3, "1.000"},
             {-4, 3, "0.000"},
             {25000, 0, "3"},
             {1, 4, "0.0001"},
         }})
        EXPECT_EQ(FormatFixed(Raw(c.raw), c.decimals), c.text) << c.raw << "/" << c.decimals;
    EXPECT_EQ(CurrencyToText(Raw(12345000)), "1234.5");
    EXPECT_EQ(CurrencyToText(Raw(-5000)), "-0.5");
    EXPECT_EQ(CurrencyToText(Raw(10000)), "1");
    EXPECT_EQ(CurrencyToText(Raw(Min64)), "-922337203685477.5808");
}

TEST(Currency, ParseCurrency) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> raw;
    };
    for (const Case &c : std::array<Case, 20>{{
             {"0", 0},
             {"1234", 12340000},
             {"  -1.5\t", -15000},
             {"+2.25", 22500},
             {".5", 5000},
             {"3.", 30000},
             {"1.5E3", 15000000},
             {"25e-2", 2500},
             {"0.00005", 0},  // tie → even
             {"0.00015", 2},  // tie → even
             {"0.000051", 1}, // above the tie
             {"0.000001", 0},
             {"922337203685477.5807", Max64},
             {"-922337203685477.5808", Min64},
             {"922337203685477.5808", std::nullopt},
             {"", std::nullopt},
             {"1,000", std::nullopt},
             {"12abc", std::nullopt},
             {"1e", std::nullopt},
             {"-", std::nullopt},
         }}) {
        const auto parsed = ParseCurrency(c.text);
        ASSERT_EQ(parsed.has_value(), c.raw.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->raw, *c.raw) << c.text;
        }
    }
    EXPECT_FALSE(ParseCurrency("1e999999999999")) << "a huge exponent is out of range, no hang";
}

} // namespace
} // namespace vestra
