#include "util/DateTime.h"
#include "util/Exception.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vestra {
namespace {

struct KnownDay {
    Ymd ymd;
    TDate day;
};

// Day numbers of the platform (days since 1899-12-30), checked against an independent calendar.
const KnownDay kKnownDays[] = {
    {{1899, 12, 30}, 0},    {{1899, 12, 31}, 1},   {{1900, 2, 28}, 60},
    {{1900, 3, 1}, 61}, // 1900 is no leap year: no 29 February in between
    {{2000, 2, 29}, 36585}, {{2019, 5, 1}, 43586}, {{1989, 1, 8}, 32516},
    {{1868, 9, 8}, -11435}, {{1, 1, 1}, -693593},  {{9999, 12, 31}, 2958465},
};

TEST(DateTest, EncodeAndDecodeKnownDays) {
    for (const auto &k : kKnownDays) {
        SCOPED_TRACE(k.day);
        EXPECT_EQ(EncodeDate(k.ymd.year, k.ymd.month, k.ymd.day), k.day);
        EXPECT_EQ(DecodeDate(k.day), k.ymd);
    }
}

TEST(DateTest, EveryDayRoundTripsAndFollowsTheDayBefore) {
    Ymd previous = DecodeDate(-693594);
    for (TDate day = -693593; day <= 2958465; ++day) {
        const Ymd ymd = DecodeDate(day);
        ASSERT_EQ(EncodeDate(ymd.year, ymd.month, ymd.day), day);
        const bool nextDay = ymd.day == previous.day + 1 && ymd.month == previous.month;
        const bool nextMonth =
            ymd.day == 1 && previous.day == DaysInMonth(previous.year, previous.month);
        ASSERT_TRUE(nextDay || nextMonth) << day;
        previous = ymd;
    }
}

TEST(DateTest, LeapYearsAndMonthLengths) {
    struct Case {
        int year;
        bool leap;
    };
    for (const Case c : {Case{1900, false}, Case{2000, true}, Case{2024, true}, Case{2023, false},
                         Case{2100, false}, Case{1600, true}}) {
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    }
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTest, DaysThatDoNotExistAreRefused) {
    for (const Ymd bad : {Ymd{2023, 2, 29}, Ymd{2100, 2, 29}, Ymd{2023, 4, 31}, Ymd{2023, 0, 1},
                          Ymd{2023, 13, 1}, Ymd{2023, 1, 0}, Ymd{0, 12, 31}, Ymd{10000, 1, 1}}) {
        SCOPED_TRACE(std::to_string(bad.year) + "-" + std::to_string(bad.month) + "-" +
                     std::to_string(bad.day));
        EXPECT_FALSE(TryEncodeDate(bad.year, bad.month, bad.day));
        EXPECT_THROW(EncodeDate(bad.year, bad.month, bad.day), Exception);
    }
}

TEST(DateTest, ParsesTheShortDateFormat) {
    struct Case {
        const char *text;
        std::optional<TDate> date;
    };
    const Case cases[] = {
        {"2019/05/01", 43586}, {"2019/5/1", 43586}, {" 2019-05-01 ", 43586},
        {"2000/02/29", 36585}, {"2023/02/29", {}},  {"19/05/01", {}},
        {"2019/05", {}},       {"2019/05/01x", {}}, {"", {}},
        {"2019/05-01", {}},    {"2019/005/01", {}}, {"abcd/05/01", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TryStrToDate(c.text), c.date) << c.text;
        if (!c.date) {
            EXPECT_THROW(StrToDate(c.text), Exception) << c.text;
        }
    }
}

TEST(DateTest, FormatsPatterns) {
    struct Case {
        const char *pattern;
        TDateTime value;
        const char *expected;
    };
    const double noonAndTwoSeconds = 0.5 + 2.0 / 86400.0;
    const Case cases[] = {
        {"yyyy/mm/dd", 43586, "2019/05/01"},
        {"yyyy年mm月dd日", 36585, "2000年02月29日"},
        {"yy年m月d日", 43586, "19年5月1日"},
        {"y/m/d", 36526, "00/1/1"},
        {"yyyymmdd", 43586, "20190501"},
        {"yyyy/mm/dd hh:nn:ss", 43586 + noonAndTwoSeconds, "2019/05/01 12:00:02"},
        {"\"day\" d 'of' m", 43586, "day 1 of 5"},
        // Before 1899-12-30 the fraction still counts forward from midnight.
        {"yyyy/mm/dd hh:nn", -1.25, "1899/12/29 06:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.pattern;
    EXPECT_EQ(DateToStr(0), "1899/12/30");
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(DateOf(43586.99), 43586);
    for (const double outside : {1e300, -1e300, std::nan("")}) {
        EXPECT_THROW(DateOf(outside), Exception);
        EXPECT_THROW(FormatDateTime("yyyy", outside), Exception);
    }
}

TEST(DateTest, MomentsSplitIntoDayAndTimeAndBack) {
    const std::int64_t perDay = 864000000; // ten-thousandths of a second
    const struct {
        TDateTime value;
        DayAndTime split;
    } cases[] = {
        {45383.5, {45383, perDay / 2}},
        {45383 + 0.99999999999, {45384, 0}}, // rounds up to midnight of the next day
        {-1.25, {-1, perDay / 4}},           // before 1899-12-30 the time counts forward
        {-1.99999999999999, {0, 0}},
        {0, {0, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SplitDateTime(c.value, perDay), c.split) << c.value;
        if (c.split.day == 0 && c.value != 0)
            continue; // the carry moved the moment to another day number
        EXPECT_DOUBLE_EQ(ComposeDateTime(c.split.day, static_cast<double>(c.split.units) / perDay),
                         std::round(c.value * perDay) / perDay)
            << c.value;
    }
    EXPECT_THROW(SplitDateTime(1e12, perDay), Exception);
}

TEST(DateTest, TodayIsTheDayOfNow) {
    const TDate today = Today();
    const TDateTime now = Now();
    EXPECT_GT(today, EncodeDate(2020, 1, 1));
    EXPECT_LE(today, DateOf(now)); // a midnight between the two calls moves now forward only
}

} // namespace
} // namespace vestra
