#pragma once
#include "util/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

// One era of the Japanese calendar.
struct TGengoRec {
    std::string Name;    // 令和
    std::string Sign;    // R
    TDate StartDate = 0; // first day of the era
    int YearOffset = 0;  // the Gregorian year counted as year 1 of the era
};

// Newest era first: a date belongs to the first row whose start is not after it; a row with an
// empty name ends the table.
using TGengoArray = std::vector<TGengoRec>;

// The process-wide era table, filled by LoadDefaultEras or by the data module from the system
// database.
extern TGengoArray GengoArray;

// One row of the built-in era table.
struct TGengo2Rec {
    const char *Name;
    const char *Sign;
    const char *StartDate; // "yyyy/mm/dd"
    int Year;
};

// A date in the era calendar. Without an era the names are empty and Year is the Gregorian year.
struct TWarekiRec {
    std::string GengoName;
    std::string GengoSign;
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
};

// 令和, 平成, 昭和, 大正, 明治.
const std::vector<TGengo2Rec> &DefaultEras();
void LoadDefaultEras();

// A date before the oldest era keeps that era with a year of 0 or less, wrapped to 16 bits.
TWarekiRec DateToWareki(TDate date);

// n months later (earlier for negative n); the day is cut to the length of the new month.
TDate AddMonths(int n, TDate date);
// The last day of the accounting month n months after the one holding the date, when months
// close on closingDay (1 to 28, or 99 for the month's last day); any other closing day returns
// the date itself.
TDate PeriodEnd(int n, int closingDay, TDate date);
// Accounting months from earlier to later (negative when later is the earlier date).
int MonthsBetween(int closingDay, TDate later, TDate earlier);
// 0-based slot of the m-th month of the fiscal year, one adjustment slot after every quarter:
// 1..3 → 0..2, 4..6 → 4..6, 7..9 → 8..10, 10..12 → 12..14; anything else 0.
int SlotOfMonth(int month);
// 1-based period slot (4, 8, 12, 16 being the quarters' adjustment periods) of the months a and b
// counted from base; the adjustment flag (only when 1) picks the adjustment slot of a
// quarter-end month; -1 outside the fiscal year.
int PeriodSlot(int closingDay, int adjustment, TDate a, TDate b, TDate base);

// Era text kinds of DateToDisplay.
enum EraTextKind { EraTextNone = 0, EraTextName = 1, EraTextSign = 2 };

// "first ～ last": with eraDisplay each date as "R 01/05/01", else "2019/05/01".
std::string DateRangeText(TDate first, TDate last, bool eraDisplay);
// The date in one of the fixed Japanese patterns ("yyyy年mm月dd日", "y年m月", ...), in the era
// calendar when eraDisplay is set; an unknown pattern gives empty text with eraDisplay and the
// platform's formatting of the pattern without.
std::string DateToDisplay(const std::string &pattern, int eraTextKind, TDate date, bool eraDisplay);

} // namespace vestra
