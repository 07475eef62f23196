#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace vestra {

// One row of a declining-balance rate table, kept as exact decimals: rate and revised rate in
// thousandths, guarantee rate in hundred-thousandths (the precision the ordinance prints).
struct TRateEntry {
    int life = 0;
    std::int32_t rateMilli = 0;
    std::int32_t revisedMilli = 0;
    std::int32_t guarantee1e5 = 0;
};

// 0: the 250 % method (acquired 2007-04-01 to 2012-03-31), 1: the 200 % method (from 2012-04-01).
enum class TRateTableKind { Teiritu250, Teiritu200 };

using TRateTable = std::array<TRateEntry, 101>;

const TRateTable &RateTable(TRateTableKind kind);
// The entry for a useful life, or nullptr outside 0 to 100 (the tables give no value there).
const TRateEntry *FindRate(TRateTableKind kind, int life);

// "%1.3f" and "%1.5f" of the stored decimals.
std::string FormatMilli(std::int32_t milli);
std::string FormatGuarantee(std::int32_t guarantee1e5);

} // namespace vestra
