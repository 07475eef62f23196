#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vestra {

// The platform's day number: days since 1899-12-30; 0 stands for a missing date.
using TDate = std::int32_t;
// A moment: the day number with the time of day as fraction (only for timestamps such as logs).
using TDateTime = double;

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Ymd&, const Ymd&) = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Throws vestra::Exception for a day that does not exist.
TDate EncodeDate(int year, int month, int day);
std::optional<TDate> TryEncodeDate(int year, int month, int day);
Ymd DecodeDate(TDate date);
// Today on this machine's clock.
TDate Today();
TDateTime Now();

} // namespace vestra
