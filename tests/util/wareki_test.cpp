#include "util/Wareki.h"

#include <gtest/gtest.h>

namespace vestra {
namespace {

TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

class WarekiTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDefaultEras(); }
    void TearDown() override { GengoArray.clear(); }
};

TEST_F(WarekiTest, DefaultErasNewestFirstWithTheirStartYears) {
    ASSERT_EQ(GengoArray.size(), 5u);
    EXPECT_EQ(GengoArray[0].Name, "令和");
    EXPECT_EQ(GengoArray[0].Sign, "R");
    EXPECT_EQ(GengoArray[0].StartDate, D(2019, 5, 1));
    EXPECT_EQ(GengoArray[0].YearOffset, 2019);
    EXPECT_EQ(GengoArray[4].Name, "明治");
    EXPECT_EQ(GengoArray[4].StartDate, D(1868, 9, 8));
    EXPECT_EQ(GengoArray[4].YearOffset, 1868);
}

TEST_F(WarekiTest, DatesFallIntoTheirEra) {
    struct Case {
        Ymd date;
        const char *name;
        const char *sign;
        int year;
    };
    const Case cases[] = {
        {{2019, 5, 1}, "令和", "R", 1},   // an era's first day belongs to it
        {{2019, 4, 30}, "平成", "H", 31}, // the day before
        {{1989, 1, 8}, "平成", "H", 1},     {{1989, 1, 7}, "昭和", "S", 64},
        {{1926, 12, 25}, "昭和", "S", 1},   {{1926, 12, 24}, "大正", "T", 15},
        {{1912, 7, 30}, "大正", "T", 1},    {{1912, 7, 29}, "明治", "M", 45},
        {{1868, 9, 8}, "明治", "M", 1},     // before 1899-12-30: a negative day number
        {{1867, 12, 31}, "明治", "M", 0},   // before the oldest era
        {{1800, 1, 1}, "明治", "M", 65469}, // 1800 - 1868 + 1 wrapped to 16 bits
    };
    for (const auto &c : cases) {
        const TWarekiRec w = DateToWareki(D(c.date.year, c.date.month, c.date.day));
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(w.GengoName, c.name);
        EXPECT_EQ(w.GengoSign, c.sign);
        EXPECT_EQ(w.Year, c.year);
        EXPECT_EQ(w.Month, c.date.month);
        EXPECT_EQ(w.Day, c.date.day);
    }
}

TEST_F(WarekiTest, MissingDateOrEmptyTableGivesNoEra) {
    TWarekiRec w = DateToWareki(0);
    EXPECT_EQ(w.GengoName, "");
    EXPECT_EQ(w.GengoSign, "");
    EXPECT_EQ(w.Year, 1899);
    EXPECT_EQ(w.Month, 12);
    EXPECT_EQ(w.Day, 30);

    GengoArray.clear();
    w = DateToWareki(D(2020, 2, 3));
    EXPECT_EQ(w.GengoName, "");
    EXPECT_EQ(w.Year, 2020);
}

TEST_F(WarekiTest, AnEmptyRowEndsTheWalk) {
    GengoArray[2] = TGengoRec{}; // a short era table read from the database
    const TWarekiRec w = DateToWareki(D(1950, 1, 1));
    EXPECT_EQ(w.GengoName, "平成");
    EXPECT_EQ(w.Year, static_cast<std::uint16_t>(1950 - 1989 + 1));
}

struct MonthCase {
    int n;
    Ymd from;
    Ymd expected;
};

TEST(ClosingDayMonths, AddMonthsKeepsTheDayWithinTheMonth) {
    const MonthCase cases[] = {
        {1, {2023, 1, 31}, {2023, 2, 28}},    {1, {2024, 1, 31}, {2024, 2, 29}},
        {12, {2024, 2, 29}, {2025, 2, 28}},   {-12, {2024, 2, 29}, {2023, 2, 28}},
        {-1, {2024, 3, 31}, {2024, 2, 29}},   {11, {2023, 1, 15}, {2023, 12, 15}},
        {-13, {2023, 1, 31}, {2021, 12, 31}}, {0, {2023, 4, 30}, {2023, 4, 30}},
        {2, {2023, 12, 31}, {2024, 2, 29}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeDate(AddMonths(c.n, D(c.from.year, c.from.month, c.from.day))), c.expected)
            << c.n << " from " << c.from.year << "-" << c.from.month << "-" << c.from.day;
}

TEST(ClosingDayMonths, PeriodEndIsTheClosingDateOfTheAccountingMonth) {
    struct Case {
        int n;
        int closingDay;
        Ymd from;
        Ymd expected;
    };
    const Case cases[] = {
        {0, 20, {2023, 5, 25}, {2023, 6, 20}},
        {0, 20, {2023, 5, 10}, {2023, 5, 20}},
        {0, 20, {2023, 5, 20}, {2023, 5, 20}},
        {2, 20, {2023, 12, 25}, {2024, 3, 20}},
        {0, 99, {2024, 2, 10}, {2024, 2, 29}},
        {1, 99, {2023, 1, 31}, {2023, 2, 28}},
        {0, 28, {2023, 2, 28}, {2023, 2, 28}},
        {0, 1, {2023, 5, 2}, {2023, 6, 1}},
        // closing days that do not exist leave the date alone
        {3, 29, {2023, 5, 25}, {2023, 5, 25}},
        {3, 0, {2023, 5, 25}, {2023, 5, 25}},
        {3, 31, {2023, 5, 25}, {2023, 5, 25}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            DecodeDate(PeriodEnd(c.n, c.closingDay, D(c.from.year, c.from.month, c.from.day))),
            c.expected)
            << "closing " << c.closingDay << ", n " << c.n;
}

TEST(ClosingDayMonths, MonthsBetweenCountsAccountingMonths) {
    struct Case {
        int closingDay;
        Ymd later;
        Ymd earlier;
        int months;
    };
    const Case cases[] = {
        {99, {2024, 3, 31}, {2023, 4, 1}, 11},  {99, {2023, 4, 1}, {2024, 3, 31}, -11},
        {99, {2023, 4, 30}, {2023, 4, 1}, 0},   {20, {2024, 3, 20}, {2023, 4, 21}, 10},
        {20, {2024, 4, 20}, {2023, 4, 21}, 11}, {20, {2023, 4, 21}, {2023, 4, 20}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MonthsBetween(c.closingDay, D(c.later.year, c.later.month, c.later.day),
                                D(c.earlier.year, c.earlier.month, c.earlier.day)),
                  c.months)
            << "closing " << c.closingDay << " " << c.later.year << "-" << c.later.month;
}

TEST(ClosingDayMonths, SlotOfMonthLeavesASlotAfterEachQuarter) {
    const int expected[] = {0, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0}; // months 0 to 13
    for (int m = 0; m <= 13; ++m)
        EXPECT_EQ(SlotOfMonth(m), expected[m]) << m;
    EXPECT_EQ(SlotOfMonth(-1), 0);
}

TEST(ClosingDayMonths, PeriodSlot) {
    struct Case {
        int closingDay;
        int flag;
        Ymd a, b, base;
        int slot;
    };
    const Ymd april1{2023, 4, 1};
    const Ymd april21{2023, 4, 21};
    const Case cases[] = {
        {99, 0, {2024, 3, 31}, {2024, 3, 31}, april1, 15},
        {99, 1, {2024, 3, 31}, {2024, 3, 31}, april1, 16},
        {99, 0, {2023, 6, 1}, {2023, 6, 30}, april1, 3},
        {99, 1, {2023, 6, 1}, {2023, 6, 30}, april1, 4}, // adjustment after the first quarter
        {99, 2, {2023, 6, 1}, {2023, 6, 30}, april1, 3}, // only 1 counts as the flag
        {99, 1, {2023, 7, 1}, {2023, 7, 31}, april1, 5}, // no quarter end: flag dropped
        {99, 1, {2023, 12, 1}, {2023, 12, 31}, april1, 12},
        {99, 0, {2023, 9, 10}, {2023, 5, 10}, april1, 2}, // the earlier month counts
        {99, 0, {2024, 4, 30}, {2024, 4, 30}, april1, -1},
        {99, 0, {2023, 3, 31}, {2023, 3, 31}, april1, -1},
        {20, 0, {2023, 5, 20}, {2023, 5, 20}, april21, 1},
        {20, 0, {2023, 5, 21}, {2023, 5, 21}, april21, 2},
        {20, 0, {2024, 4, 20}, {2024, 4, 20}, april21, 15},
        {20, 1, {2023, 7, 1}, {2023, 7, 20}, april21, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PeriodSlot(c.closingDay, c.flag, D(c.a.year, c.a.month, c.a.day),
                             D(c.b.year, c.b.month, c.b.day),
                             D(c.base.year, c.base.month, c.base.day)),
                  c.slot)
            << "closing " << c.closingDay << " flag " << c.flag << " a " << c.a.year << "-"
            << c.a.month << "-" << c.a.day;
}

TEST_F(WarekiTest, DateRangeText) {
    const TDate first = D(2019, 4, 30);
    const TDate last = D(2019, 5, 1);
    EXPECT_EQ(DateRangeText(first, last, true), "H 31/04/30 ～ R 01/05/01");
    EXPECT_EQ(DateRangeText(first, last, false), "2019/04/30 ～ 2019/05/01");
}

TEST_F(WarekiTest, DateToDisplayInTheEraCalendar) {
    struct Case {
        const char *pattern;
        int kind;
        const char *expected;
    };
    const Case cases[] = {
        {"yyyy年mm月dd日", EraTextName, "令和 01年05月01日"},
        {"yy年mm月dd日", EraTextSign, "R 01年05月01日"},
        {"yyyy年mm月dd日", EraTextNone, "01年05月01日"}, // kind 0 loses the leading blank
        {"yy年m月d日", EraTextName, "令和  1年 5月 1日"},
        {"y年m月d日", EraTextNone, "1年 5月 1日"},
        {"yyyy年mm月", EraTextSign, "R 01年05月"},
        {"yy年", EraTextName, "令和 01年"},
        {"y年m月", EraTextName, "令和  1年 5月"},
        {"y", EraTextName, "令和 1年"},
        {"yyyy年 m月 d日", EraTextSign, "R  1年 5月 1日"},
        {"y年 m月", EraTextName, "令和  1年 5月"},
        {"yyyy年 mm月 dd日", EraTextName, "令和 01年 05月 01日"},
        {"yy年 mm月", EraTextSign, "R 01年 05月"},
        {"yyyy/mm/dd", EraTextName, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateToDisplay(c.pattern, c.kind, D(2019, 5, 1), true), c.expected)
            << c.pattern << " kind " << c.kind;
}

TEST_F(WarekiTest, DateToDisplayInTheWesternCalendar) {
    struct Case {
        const char *pattern;
        Ymd date;
        const char *expected;
    };
    const Case cases[] = {
        {"yyyy年m月d日", {2019, 5, 1}, "2019年 5月 1日"},
        {"yy年m月d日", {2019, 5, 1}, "19年 5月 1日"},
        {"yyyy年m月", {2019, 5, 1}, "2019年 5月"},
        {"y年m月", {2009, 1, 5}, "09年 1月"},
        {"y", {2019, 5, 1}, "2019年"},
        {"yyyy年 m月 d日", {2019, 5, 1}, "2019年 5月 1日"},
        {"yyyy年 m月", {2019, 5, 1}, "2019年 5月"},
        {"y年 m月 d日", {2009, 1, 5}, "09年 1月 5日"},
        {"yy年 m月", {2009, 1, 5}, "09年 1月"},
        // other patterns go to the platform's formatting
        {"yyyy年mm月dd日", {2019, 5, 1}, "2019年05月01日"},
        {"yyyy/mm/dd", {2019, 5, 1}, "2019/05/01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            DateToDisplay(c.pattern, EraTextName, D(c.date.year, c.date.month, c.date.day), false),
            c.expected)
            << c.pattern;
}

} // namespace
} // namespace vestra
