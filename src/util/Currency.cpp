#include "util/Currency.h"

#include "util/Exception.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace vestra {
namespace {

using Wide = __int128;

[[noreturn]] void ThrowOutOfRange() {
    detail::ThrowCurrencyRange();
}

std::int64_t Narrow(Wide v) {
    if (v > std::numeric_limits<std::int64_t>::max() ||
        v < std::numeric_limits<std::int64_t>::min())
        ThrowOutOfRange();
    return static_cast<std::int64_t>(v);
}

Wide Abs(Wide v) {
    return v < 0 ? -v : v;
}

// num ÷ den rounded to the nearest integer, ties to even; den != 0.
Wide DivideTiesToEven(Wide num, Wide den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Wide q = num / den;
    const Wide twiceRest = Abs(num % den) * 2;
    if (twiceRest > den || (twiceRest == den && q % 2 != 0))
        q += num < 0 ? -1 : 1;
    return q;
}

// num ÷ den rounded half away from zero; den > 0.
Wide DivideHalfAway(Wide num, Wide den) {
    Wide q = num / den;
    if (Abs(num % den) * 2 >= den)
        q += num < 0 ? -1 : 1;
    return q;
}

Wide PowerOf10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Decimal digits of a non-negative value. Schedule cells format millions of amounts: a value
// that fits 64 bits (every one in practice) takes the plain integer conversion.
std::string Digits(Wide v) {
    if (v <= Wide(std::numeric_limits<std::uint64_t>::max())) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v)).ptr;
        return std::string(buf, end);
    }
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

std::string GroupThousands(Wide v) {
    const std::string digits = Digits(Abs(v));
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    if (v < 0)
        grouped.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

Wide WholeYenHalfAway(Currency amount) {
    return DivideHalfAway(amount.raw, Currency::Scale);
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

// The mantissa digits and the position of the decimal point within them, as read from text.
struct DecimalText {
    bool negative = false;
    std::string digits;
    long pointPos = 0; // digits before the point
};

std::optional<DecimalText> ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    DecimalText d;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        d.negative = text[i++] == '-';
    bool anyDigit = false;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        d.digits += text[i++];
        anyDigit = true;
    }
    d.pointPos = static_cast<long>(d.digits.size());
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            d.digits += text[i++];
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            expNegative = text[i++] == '-';
        if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        long exponent = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        d.pointPos += expNegative ? -exponent : exponent;
    }
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i != n)
        return std::nullopt;
    return d;
}

} // namespace

ECurrencyRange::ECurrencyRange() : Exception("金額が扱える範囲を超えています。") {}

void detail::ThrowCurrencyRange() {
    throw ECurrencyRange();
}

Currency Currency::FromScaled(std::int64_t value, int decimals) {
    if (decimals <= 4) {
        if (decimals < -18)
            ThrowOutOfRange();
        return FromRaw(Narrow(Wide(value) * PowerOf10(4 - decimals)));
    }
    if (decimals > 30)
        return FromRaw(0);
    return FromRaw(Narrow(DivideTiesToEven(value, PowerOf10(decimals - 4))));
}

std::int64_t ScaledToInteger(std::int64_t value, int decimals) {
    if (decimals <= 0) {
        if (decimals < -18)
            ThrowOutOfRange();
        return Narrow(Wide(value) * PowerOf10(-decimals));
    }
    if (decimals > 30)
        return 0;
    return Narrow(DivideTiesToEven(value, PowerOf10(decimals)));
}

std::int64_t DoubleToInteger(double value) {
    // nearbyint rounds ties to even in the default rounding mode; 2^63 is the first value out.
    const double whole = std::nearbyint(value);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        ThrowOutOfRange();
    return static_cast<std::int64_t>(whole);
}

Currency DoubleToCurrency(double value) {
    return Currency::FromRaw(DoubleToInteger(value * Currency::Scale));
}

Currency Multiply(Currency a, Currency b) {
    return Currency::FromRaw(Narrow(DivideTiesToEven(Wide(a.raw) * b.raw, Currency::Scale)));
}

Currency Divide(Currency a, Currency b) {
    if (b.raw == 0)
        throw Exception("金額を 0 で割ろうとしました。");
    return Currency::FromRaw(Narrow(DivideTiesToEven(Wide(a.raw) * Currency::Scale, b.raw)));
}

Currency MulDiv(Currency a, std::int64_t num, std::int64_t den) {
    if (den == 0)
        throw Exception("金額を 0 で割ろうとしました。");
    return Currency::FromRaw(Narrow(DivideTiesToEven(Wide(a.raw) * num, den)));
}

Currency RoundYen(int mode, Currency amount) {
    const Wide raw = amount.raw;
    Wide yen = raw / Currency::Scale;
    switch (mode) {
    case 0:
        break;
    case 2:
        if (raw % Currency::Scale != 0)
            yen += raw < 0 ? -1 : 1;
        break;
    default:
        yen = (raw + (raw >= 0 ? 5000 : -5000)) / Currency::Scale;
        break;
    }
    return Currency::FromRaw(Narrow(yen * Currency::Scale));
}

std::string FormatAmount(Currency amount, bool emptyForZero) {
    // Half away from zero in 64 bits: the remainder keeps the sign of the amount.
    std::int64_t yen = amount.raw / Currency::Scale;
    const std::int64_t rest = amount.raw % Currency::Scale;
    if (rest >= Currency::Scale / 2)
        ++yen;
    else if (rest <= -Currency::Scale / 2)
        --yen;
    if (yen == 0)
        return emptyForZero ? "" : "0";
    char buf[24];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, yen).ptr);
}

std::string FormatThousands(Currency amount) {
    return GroupThousands(WholeYenHalfAway(amount));
}

std::string FormatThousands(std::int64_t n) {
    return GroupThousands(n);
}

std::string FormatFixed(Currency amount, int decimals) {
    if (decimals < 0)
        decimals = 0;
    const int kept = decimals < 4 ? decimals : 4;
    const Wide scaled = DivideHalfAway(amount.raw, PowerOf10(4 - kept));
    const Wide unit = PowerOf10(kept);
    std::string text = Digits(Abs(scaled) / unit);
    if (decimals > 0) {
        std::string fraction = Digits(Abs(scaled) % unit);
        fraction.insert(0, static_cast<std::size_t>(kept) - fraction.size(), '0');
        fraction.append(static_cast<std::size_t>(decimals - kept), '0');
        text += "." + fraction;
    }
    return scaled < 0 ? "-" + text : text;
}

std::string CurrencyToText(Currency amount) {
    const Wide raw = amount.raw;
    std::string text = Digits(Abs(raw) / Currency::Scale);
    std::string fraction = Digits(Abs(raw) % Currency::Scale);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        text += "." + fraction;
    return raw < 0 ? "-" + text : text;
}

std::optional<Currency> ParseCurrency(std::string_view text) {
    const auto d = ReadDecimal(text);
    if (!d)
        return std::nullopt;
    // Digits up to 1/10000 form the raw value; the rest only decide the rounding.
    const std::string &digits = d->digits;
    const long cut = d->pointPos + 4;
    Wide raw = 0;
    for (long i = 0; i < cut; ++i) {
        const char c =
            i < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
        raw = raw * 10 + (c - '0');
        if (raw > Wide(std::numeric_limits<std::int64_t>::max()) + 1)
            return std::nullopt;
    }
    // Below cut 0 even the first digit lies under half of 1/10000, which rounds to nothing.
    const std::size_t restStart = cut > 0 ? static_cast<std::size_t>(cut) : 0;
    if (cut >= 0 && restStart < digits.size()) {
        const char first = digits[restStart];
        const bool moreAfter = digits.find_first_not_of('0', restStart + 1) != std::string::npos;
        if (first > '5' || (first == '5' && (moreAfter || raw % 2 != 0)))
            ++raw;
    }
    if (d->negative)
        raw = -raw;
    if (raw > std::numeric_limits<std::int64_t>::max() ||
        raw < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Currency::FromRaw(static_cast<std::int64_t>(raw));
}

std::ostream &operator<<(std::ostream &out, Currency amount) {
    return out << CurrencyToText(amount);
}

} // namespace vestra
