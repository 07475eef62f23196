#include "util/Wareki.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace vestra {

TGengoArray GengoArray;

namespace {

// The table's patterns are fixed here, so the format is never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args> std::string Sprintf(const char *format, Args... args) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}
#pragma GCC diagnostic pop

bool IsValidClosingDay(int closingDay) {
    return (closingDay >= 1 && closingDay <= 28) || closingDay == 99;
}

// Floor division, so month counts before year 0 still land in the right year.
int FloorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string Trim(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    return s;
}

using Patterns = std::array<std::string_view, 3>;

bool Matches(const Patterns &patterns, std::string_view pattern) {
    return std::find(patterns.begin(), patterns.end(), pattern) != patterns.end();
}

struct EraFormat {
    Patterns patterns;
    const char *format; // takes era text, year, month, day (unused trailing ones are ignored)
};

const EraFormat kEraFormats[] = {
    {{"yyyy年mm月dd日", "yy年mm月dd日"}, "%s %.2d年%.2d月%.2d日"},
    {{"yyyy年mm月", "yy年mm月"}, "%s %.2d年%.2d月"},
    {{"yyyy年", "yy年"}, "%s %.2d年"},
    {{"yyyy年m月d日", "yy年m月d日", "y年m月d日"}, "%s %2d年%2d月%2d日"},
    {{"yyyy年m月", "yy年m月", "y年m月"}, "%s %2d年%2d月"},
    {{"y年", "y"}, "%s %d年"},
    {{"yyyy年 m月 d日", "yy年 m月 d日", "y年 m月 d日"}, "%s %2d年 %d月 %d日"},
    {{"yyyy年 m月", "yy年 m月", "y年 m月"}, "%s %2d年 %d月"},
    {{"yyyy年 mm月 dd日", "yy年 mm月 dd日"}, "%s %.2d年 %.2d月 %.2d日"},
    {{"yyyy年 mm月", "yy年 mm月"}, "%s %.2d年 %.2d月"},
};

struct WesternFormat {
    Patterns patterns;
    const char *format; // takes year, month, day
    bool twoDigitYear;
};

const WesternFormat kWesternFormats[] = {
    {{"yyyy年m月d日"}, "%4d年%2d月%2d日", false},
    {{"yy年m月d日", "y年m月d日"}, "%2d年%2d月%2d日", true},
    {{"yyyy年m月"}, "%4d年%2d月", false},
    {{"yy年m月", "y年m月"}, "%.2d年%2d月", true},
    {{"y年", "y"}, "%4d年", false},
    {{"yyyy年 m月 d日"}, "%4d年 %d月 %d日", false},
    {{"yyyy年 m月"}, "%4d年 %d月", false},
    {{"yy年 m月 d日", "y年 m月 d日"}, "%.2d年 %d月 %d日", true},
    {{"yy年 m月", "y年 m月"}, "%.2d年 %d月", true},
};

std::string EraDisplay(std::string_view pattern, int kind, TDate date) {
    const TWarekiRec w = DateToWareki(date);
    const std::string &era = kind == EraTextName   ? w.GengoName
                             : kind == EraTextSign ? w.GengoSign
                                                   : std::string();
    for (const EraFormat &f : kEraFormats) {
        if (!Matches(f.patterns, pattern))
            continue;
        std::string text = Sprintf(f.format, era.c_str(), int{w.Year}, int{w.Month}, int{w.Day});
        return kind == EraTextName || kind == EraTextSign ? text : Trim(text);
    }
    return {};
}

std::string WesternDisplay(std::string_view pattern, TDate date) {
    const Ymd ymd = DecodeDate(date);
    for (const WesternFormat &f : kWesternFormats)
        if (Matches(f.patterns, pattern))
            return Sprintf(f.format, f.twoDigitYear ? ymd.year % 100 : ymd.year, ymd.month,
                           ymd.day);
    return FormatDateTime(pattern, date);
}

std::string RangeEnd(TDate date, bool eraDisplay) {
    if (!eraDisplay)
        return DateToStr(date);
    const TWarekiRec w = DateToWareki(date);
    return Sprintf("%s %.2d/%.2d/%.2d", w.GengoSign.c_str(), int{w.Year}, int{w.Month}, int{w.Day});
}

} // namespace

const std::vector<TGengo2Rec> &DefaultEras() {
    static const std::vector<TGengo2Rec> eras = {
        {"令和", "R", "2019/05/01", 2019}, {"平成", "H", "1989/01/08", 1989},
        {"昭和", "S", "1926/12/25", 1926}, {"大正", "T", "1912/07/30", 1912},
        {"明治", "M", "1868/09/08", 1868},
    };
    return eras;
}

void LoadDefaultEras() {
    TGengoArray table;
    for (const TGengo2Rec &row : DefaultEras()) {
        const TDate start = StrToDate(row.StartDate);
        table.push_back({row.Name, row.Sign, start, DecodeDate(start).year});
    }
    GengoArray = std::move(table);
}

// Only 0 means "no date": day numbers before 1899-12-30 are real dates of the Meiji era.
TWarekiRec DateToWareki(TDate date) {
    TWarekiRec w;
    const Ymd ymd = DecodeDate(date);
    w.Year = static_cast<std::uint16_t>(ymd.year);
    w.Month = static_cast<std::uint16_t>(ymd.month);
    w.Day = static_cast<std::uint16_t>(ymd.day);
    if (date == 0)
        return w;
    for (const TGengoRec &era : GengoArray) {
        if (era.Name.empty())
            break;
        w.GengoName = era.Name;
        w.GengoSign = era.Sign;
        w.Year = static_cast<std::uint16_t>(ymd.year - era.YearOffset + 1);
        if (date >= era.StartDate)
            break;
    }
    return w;
}

TDate AddMonths(int n, TDate date) {
    const Ymd ymd = DecodeDate(date);
    const int count = ymd.year * 12 + ymd.month + n;
    const int year = FloorDiv(count - 1, 12);
    const int month = count - year * 12;
    return EncodeDate(year, month, std::min(ymd.day, DaysInMonth(year, month)));
}

TDate PeriodEnd(int n, int closingDay, TDate date) {
    if (!IsValidClosingDay(closingDay))
        return date;
    if (closingDay < DecodeDate(date).day)
        ++n;
    const Ymd target = DecodeDate(AddMonths(n, date));
    const int day = closingDay == 99 ? DaysInMonth(target.year, target.month) : closingDay;
    return EncodeDate(target.year, target.month, day);
}

int MonthsBetween(int closingDay, TDate later, TDate earlier) {
    const Ymd a = DecodeDate(PeriodEnd(0, closingDay, later));
    const Ymd b = DecodeDate(PeriodEnd(0, closingDay, earlier));
    return (a.year - b.year) * 12 + (a.month - b.month);
}

int SlotOfMonth(int month) {
    if (month < 1 || month > 12)
        return 0;
    return month - 1 + (month - 1) / 3;
}

int PeriodSlot(int closingDay, int adjustment, TDate a, TDate b, TDate base) {
    const int g = std::min(MonthsBetween(closingDay, a, base), MonthsBetween(closingDay, b, base));
    int flag = adjustment == 1 ? 1 : 0;
    if (flag == 1) {
        if (a == b)
            return 16;
        if (g != 2 && g != 5 && g != 8 && g != 11)
            flag = 0;
    }
    if (g < 0 || g > 11)
        return -1;
    return flag + g + g / 3 + 1;
}

std::string DateRangeText(TDate first, TDate last, bool eraDisplay) {
    return RangeEnd(first, eraDisplay) + " ～ " + RangeEnd(last, eraDisplay);
}

std::string DateToDisplay(const std::string &pattern, int eraTextKind, TDate date,
                          bool eraDisplay) {
    return eraDisplay ? EraDisplay(pattern, eraTextKind, date) : WesternDisplay(pattern, date);
}

} // namespace vestra
