#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestra {

// The platform's day number: days since 1899-12-30; 0 stands for a missing date.
using TDate = std::int32_t;
// A moment: the day number with the time of day as fraction (only for timestamps such as logs).
using TDateTime = double;

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Ymd &, const Ymd &) = default;
};

// Dates run from 0001-01-01 to 9999-12-31, as on the platform.
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

bool IsLeapYear(int year);
// 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
// Throws vestra::Exception for a day that does not exist.
TDate EncodeDate(int year, int month, int day);
std::optional<TDate> TryEncodeDate(int year, int month, int day);
// Proleptic Gregorian calendar; any day number decodes (0 gives 1899-12-30).
Ymd DecodeDate(TDate date);
// Today on this machine's clock.
TDate Today();
TDateTime Now();
// The day part of a moment: the integer part (before 1899-12-30 the fraction is the time of day
// counted forward, as on the platform: -1.25 is 1899-12-29 06:00). Throws vestra::Exception for
// a value beyond the day numbers (NaN included); so does FormatDateTime.
TDate DateOf(TDateTime value);

// A moment as its day number and its time of day counted in units (unitsPerDay to a day), rounded
// to the nearest unit; a time that rounds up to a whole day is the next day's midnight. The
// platform's moments before 1899-12-30 count the time forward from the integer part. Throws
// vestra::Exception as DateOf does.
struct DayAndTime {
    TDate day = 0;
    std::int64_t units = 0;
    friend bool operator==(const DayAndTime &, const DayAndTime &) = default;
};
DayAndTime SplitDateTime(TDateTime value, std::int64_t unitsPerDay);
// The moment of a day number and a time of day given as a fraction of a day (0 to below 1).
TDateTime ComposeDateTime(TDate day, double timeOfDay);

// The system's short date format of a Japanese machine: "yyyy/mm/dd"; "-" is accepted as the
// separator and month and day may have one digit. Blanks around the text are ignored.
std::optional<TDate> TryStrToDate(std::string_view text);
// Throws vestra::Exception naming the text.
TDate StrToDate(std::string_view text);
// "yyyy/mm/dd".
std::string DateToStr(TDate date);

// The platform's date formatting. Tokens: yyyy (four-digit year), yy or y (two-digit year),
// mm/m (month), dd/d (day), hh/h (hour), nn/n (minute), ss/s (second); text between double or
// single quotes is copied without the quotes; every other byte (UTF-8 included) is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

} // namespace vestra
