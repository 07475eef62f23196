#include "util/DateTime.h"

#include "util/Exception.h"
#include "util/TextUtils.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <sys/time.h>

namespace vestra {
namespace {

// 1970-01-01 as a day number of the platform.
constexpr std::int64_t UnixEpochDay = 25569;

// Days since 1970-01-01 in the proleptic Gregorian calendar (civil day arithmetic on 400-year
// cycles, exact for every int32 day number).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<std::int64_t>(y - era * 400);
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Ymd CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

std::tm LocalNow(long *microseconds) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    if (microseconds)
        *microseconds = tv.tv_usec;
    return tm;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1..maxDigits decimal digits at pos; -1 when there are none.
int ReadNumber(std::string_view text, std::size_t &pos, std::size_t maxDigits) {
    int value = 0;
    std::size_t n = 0;
    while (pos < text.size() && IsDigit(text[pos]) && n < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    return n == 0 ? -1 : value;
}

void AppendPadded(std::string &out, long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

struct Moment {
    Ymd date;
    int hour = 0, minute = 0, second = 0;
};

// A moment read from outside (a database column) may be anything a double holds.
TDate WholeDays(TDateTime value) {
    const double whole = std::trunc(value);
    if (!(whole >= INT32_MIN && whole <= INT32_MAX))
        throw Exception("日時の値が範囲外です。");
    return static_cast<TDate>(whole);
}

Moment SplitMoment(TDateTime value) {
    const double whole = WholeDays(value);
    auto ms = static_cast<long>(std::llround(std::fabs(value - whole) * 86400000.0));
    if (ms >= 86400000)
        ms = 86399999;
    Moment m;
    m.date = DecodeDate(static_cast<TDate>(whole));
    const long seconds = ms / 1000;
    m.hour = static_cast<int>(seconds / 3600);
    m.minute = static_cast<int>(seconds / 60 % 60);
    m.second = static_cast<int>(seconds % 60);
    return m;
}

// The numeric value and the padded width of a token letter repeated `count` times; false when
// the letter is no token.
bool TokenValue(char letter, std::size_t count, const Moment &m, long &value, int &width) {
    switch (letter) {
    case 'y':
        if (count >= 3) {
            value = m.date.year;
            width = 4;
        } else {
            value = ((m.date.year % 100) + 100) % 100;
            width = 2;
        }
        return true;
    case 'm':
        value = m.date.month;
        break;
    case 'd':
        value = m.date.day;
        break;
    case 'h':
        value = m.hour;
        break;
    case 'n':
        value = m.minute;
        break;
    case 's':
        value = m.second;
        break;
    default:
        return false;
    }
    width = count >= 2 ? 2 : 1;
    return true;
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<TDate> TryEncodeDate(int year, int month, int day) {
    if (year < MinYear || year > MaxYear || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return static_cast<TDate>(DaysFromCivil(year, month, day) + UnixEpochDay);
}

TDate EncodeDate(int year, int month, int day) {
    if (auto date = TryEncodeDate(year, month, day))
        return *date;
    throw Exception("日付が正しくありません: " + std::to_string(year) + "/" +
                    std::to_string(month) + "/" + std::to_string(day));
}

Ymd DecodeDate(TDate date) {
    return CivilFromDays(static_cast<std::int64_t>(date) - UnixEpochDay);
}

TDate Today() {
    const std::tm tm = LocalNow(nullptr);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

TDateTime Now() {
    long usec = 0;
    const std::tm tm = LocalNow(&usec);
    const double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + usec / 1e6;
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + seconds / 86400.0;
}

TDate DateOf(TDateTime value) {
    return WholeDays(value);
}

DayAndTime SplitDateTime(TDateTime value, std::int64_t unitsPerDay) {
    DayAndTime t{WholeDays(value), 0};
    t.units = std::llround(std::fabs(value - t.day) * static_cast<double>(unitsPerDay));
    if (t.units >= unitsPerDay) {
        if (t.day == INT32_MAX)
            throw Exception("日時の値が範囲外です。");
        ++t.day;
        t.units -= unitsPerDay;
    }
    return t;
}

TDateTime ComposeDateTime(TDate day, double timeOfDay) {
    return day < 0 ? day - timeOfDay : day + timeOfDay;
}

std::optional<TDate> TryStrToDate(std::string_view text) {
    text = TrimSpaceTab(text);
    std::size_t pos = 0;
    const std::size_t yearStart = pos;
    const int year = ReadNumber(text, pos, 4);
    if (year < 0 || pos - yearStart != 4 || pos >= text.size())
        return std::nullopt;
    const char sep = text[pos];
    if (sep != '/' && sep != '-')
        return std::nullopt;
    ++pos;
    const int month = ReadNumber(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != sep)
        return std::nullopt;
    ++pos;
    const int day = ReadNumber(text, pos, 2);
    if (day < 0 || pos != text.size())
        return std::nullopt;
    return TryEncodeDate(year, month, day);
}

TDate StrToDate(std::string_view text) {
    if (auto date = TryStrToDate(text))
        return *date;
    throw Exception("'" + std::string(text) + "' は正しい日付ではありません。");
}

std::string DateToStr(TDate date) {
    return FormatDateTime("yyyy/mm/dd", date);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const Moment m = SplitMoment(value);
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        const char letter = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::size_t count = 1;
        while (i + count < pattern.size() && (pattern[i + count] | 0x20) == letter &&
               letter >= 'a' && letter <= 'z')
            ++count;
        long number = 0;
        int width = 0;
        if (TokenValue(letter, count, m, number, width)) {
            AppendPadded(out, number, width);
            i += count;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace vestra
