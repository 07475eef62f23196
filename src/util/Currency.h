#pragma once
#include "util/Exception.h"

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vestra {

// An amount outside the range of Currency: the result of a sum, a difference, a product or a
// conversion. Never wraps.
class ECurrencyRange : public Exception {
public:
    ECurrencyRange();
};

namespace detail {
[[noreturn]] void ThrowCurrencyRange();
constexpr std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        ThrowCurrencyRange();
    return r;
}
constexpr std::int64_t CheckedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        ThrowCurrencyRange();
    return r;
}
constexpr std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        ThrowCurrencyRange();
    return r;
}
} // namespace detail

// A fixed-point amount: the value times 10000 in a signed 64-bit integer (four decimals),
// the form of the database's NUMERIC(18,4). Never passes through a double.
struct Currency {
    static constexpr std::int64_t Scale = 10000;
    std::int64_t raw = 0;

    static constexpr Currency FromRaw(std::int64_t r) { return Currency{r}; }
    static constexpr Currency FromYen(std::int64_t yen) {
        return Currency{detail::CheckedMul(yen, Scale)};
    }
    // A scaled integer with another number of decimals (a NUMERIC column of another scale):
    // value × 10^-decimals, rounded to 1/10000 with ties to even. Throws ECurrencyRange when the
    // amount is out of range.
    static Currency FromScaled(std::int64_t value, int decimals);
    // Whole yen, truncated toward zero.
    constexpr std::int64_t Yen() const { return raw / Scale; }
    constexpr bool IsZero() const { return raw == 0; }

    // Sums and differences are checked: a result out of range throws ECurrencyRange.
    friend constexpr Currency operator+(Currency a, Currency b) {
        return {detail::CheckedAdd(a.raw, b.raw)};
    }
    friend constexpr Currency operator-(Currency a, Currency b) {
        return {detail::CheckedSub(a.raw, b.raw)};
    }
    friend constexpr Currency operator-(Currency a) { return {detail::CheckedSub(0, a.raw)}; }
    Currency &operator+=(Currency b) {
        raw = detail::CheckedAdd(raw, b.raw);
        return *this;
    }
    Currency &operator-=(Currency b) {
        raw = detail::CheckedSub(raw, b.raw);
        return *this;
    }
    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;
};

// a × b with the product rounded to 1/10000 yen, ties to even (the platform's currency product).
// Throws ECurrencyRange when the product is out of range.
Currency Multiply(Currency a, Currency b);
// a × n for an integer factor (exact, checked).
constexpr Currency Multiply(Currency a, std::int64_t n) {
    return {detail::CheckedMul(a.raw, n)};
}
// a ÷ b rounded to 1/10000, ties to even. Throws vestra::Exception for b = 0, ECurrencyRange for
// an out-of-range quotient.
Currency Divide(Currency a, Currency b);

// a × num ÷ den in one step (exact intermediate), rounded to 1/10000 with ties to even: a rate
// held as a fraction (a guarantee rate of 0.00620 as 620 / 100000, a third as 1 / 3).
// Throws vestra::Exception for den = 0, ECurrencyRange for an out-of-range result.
Currency MulDiv(Currency a, std::int64_t num, std::int64_t den);

// Fraction rules of the accounting data: 0 truncate, 2 round up away from zero,
// 1 and any other value round half away from zero.
Currency RoundYen(int mode, Currency amount);

// The amount formats of the schedules: "#" (zero gives the empty text) and "0" (zero gives "0").
// Whole yen only; the fraction is rounded half away from zero as the platform's formatter does.
// An amount that rounds to zero is zero: no "-0".
std::string FormatAmount(Currency amount, bool emptyForZero);
// "#,##0" for an amount (rounded to whole yen like FormatAmount) and for an integer.
std::string FormatThousands(Currency amount);
std::string FormatThousands(std::int64_t n);
// "%1.<decimals>f" of an amount: exactly that many decimals, rounded half away from zero
// (decimals 0 to 4 round, more are padded with zeros), e.g. rates "0.067" and "0.02500".
std::string FormatFixed(Currency amount, int decimals);
// Decimal text of the amount ("1234.5"), without trailing zeros of the fraction.
std::string CurrencyToText(Currency amount);

// The platform's text-to-currency conversion: blanks around, an optional sign, digits with an
// optional "." and an optional exponent ("1.5E3"); no thousands separators. More than four
// decimals round to 1/10000 with ties to even. nullopt for anything else or out of range.
std::optional<Currency> ParseCurrency(std::string_view text);

// The other numbers a database column gives, rounded by the same rule as every amount (to the
// nearest, ties to even). Each throws vestra::Exception when the result does not fit 64 bits.
// value × 10^-decimals as a whole number (a NUMERIC column read as an integer).
std::int64_t ScaledToInteger(std::int64_t value, int decimals);
// A floating-point value as a whole number, and as an amount (NaN and infinities are refused).
std::int64_t DoubleToInteger(double value);
Currency DoubleToCurrency(double value);

// Writes CurrencyToText (test failure messages, logs).
std::ostream &operator<<(std::ostream &out, Currency amount);

} // namespace vestra
