#pragma once
#include <compare>
#include <cstdint>
#include <string>

namespace vestra {

// A fixed-point amount: the value times 10000 in a signed 64-bit integer (four decimals),
// the form of the database's NUMERIC(18,4). Never passes through a double.
struct Currency {
    static constexpr std::int64_t Scale = 10000;
    std::int64_t raw = 0;

    static constexpr Currency FromRaw(std::int64_t r) { return Currency{r}; }
    static constexpr Currency FromYen(std::int64_t yen) { return Currency{yen * Scale}; }
    // Whole yen, truncated toward zero.
    constexpr std::int64_t Yen() const { return raw / Scale; }
    constexpr bool IsZero() const { return raw == 0; }

    friend constexpr Currency operator+(Currency a, Currency b) { return {a.raw + b.raw}; }
    friend constexpr Currency operator-(Currency a, Currency b) { return {a.raw - b.raw}; }
    friend constexpr Currency operator-(Currency a) { return {-a.raw}; }
    Currency& operator+=(Currency b) { raw += b.raw; return *this; }
    Currency& operator-=(Currency b) { raw -= b.raw; return *this; }
    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;
};

// a × b with the product rounded to 1/10000 yen, ties to even (the platform's currency product).
Currency Multiply(Currency a, Currency b);
// a × n for an integer factor (exact).
constexpr Currency Multiply(Currency a, std::int64_t n) { return {a.raw * n}; }
// a ÷ b rounded to 1/10000, ties to even; b must not be zero.
Currency Divide(Currency a, Currency b);

// Fraction rules of the accounting data: 0 truncate, 2 round up away from zero,
// 1 and any other value round half away from zero.
Currency RoundYen(int mode, Currency amount);

// The amount formats of the schedules: "#" (zero gives the empty text) and "0" (zero gives "0").
// Whole yen only; the fraction is rounded half away from zero as the platform's formatter does.
std::string FormatAmount(Currency amount, bool emptyForZero);
// "#,##0" for an amount.
std::string FormatThousands(Currency amount);
// Decimal text of the amount ("1234.5"), without trailing zeros of the fraction.
std::string CurrencyToText(Currency amount);

} // namespace vestra
