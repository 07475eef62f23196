#include "util/TextUtils.h"

#include "util/Cp932.h"
#include "util/Exception.h"

#include <algorithm>

namespace vestra {
namespace {

constexpr std::string_view Utf8FullWidthBlank = "\xE3\x80\x80"; // U+3000

bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// For each byte whether it counts as a lead byte, scanning from the start: a byte right after a
// lead byte is its second byte whatever its value.
std::vector<bool> LeadStates(std::string_view text) {
    std::vector<bool> states(text.size());
    bool previousLead = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lead = !previousLead && sjis::IsLeadByte(static_cast<unsigned char>(text[i]));
        states[i] = lead;
        previousLead = lead;
    }
    return states;
}

bool StateAt(const std::vector<bool> &states, std::size_t p) {
    if (p < 1 || states.empty())
        return false;
    return states[std::min(p, states.size()) - 1];
}

void EraseAll(std::string &s, std::string_view what) {
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos))
        s.erase(pos, what.size());
}

} // namespace

// Bytes 0x00-0x20 are never part of a double-byte CP932 character nor of a multi-byte UTF-8
// character, so the trim suits both forms.
std::string_view PlatformTrim(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(i));
            break;
        }
        lines.push_back(text.substr(i, end - i));
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

std::string_view TrimSpaceTab(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::int32_t> StrToIntPlatform(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 16) // hex spells the 32 bits, so $FFFFFFFF is -1
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string AsciiUpper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string AsciiLower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

namespace sjis {

bool IsLeadByteAt(std::string_view text, int p) {
    if (p < 1)
        return false;
    const auto limit = std::min(static_cast<std::size_t>(p), text.size());
    return StateAt(LeadStates(text.substr(0, limit)), limit);
}

std::string FixBrokenDbcs(std::string_view text) {
    std::string s(text);
    bool previousLead = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (previousLead) {
            if (!IsTrailByte(b)) {
                s[i - 1] = ' ';
                s[i] = ' ';
            }
            previousLead = false;
        } else {
            previousLead = IsLeadByte(b);
            if (previousLead && i + 1 == s.size())
                s[i] = ' ';
        }
    }
    return s;
}

std::string LeftB(std::string_view text, int n) {
    if (n <= 0)
        return {};
    std::string s(text);
    if (s.size() < static_cast<std::size_t>(n))
        s += SpaceStr(n);
    s.resize(std::min(s.size(), static_cast<std::size_t>(n)));
    return FixBrokenDbcs(s);
}

std::string RightB(std::string_view text, int n) {
    if (n <= 0)
        return {};
    std::string s(text);
    if (s.size() < static_cast<std::size_t>(n))
        s = SpaceStr(n) + s;
    return s.size() <= static_cast<std::size_t>(n) ? s : s.substr(s.size() - n);
}

// The trailing blank is only cut when it is a character of its own: the bare byte test would
// also match the second byte 0x81 of a character followed by "@" and throw both away.
std::string TrimZen(std::string_view text) {
    std::string s(PlatformTrim(text));
    while (s.starts_with(FullWidthBlank))
        s = PlatformTrim(std::string_view(s).substr(2));
    while (s.ends_with(FullWidthBlank) && IsLeadByteAt(s, static_cast<int>(s.size()) - 1))
        s = PlatformTrim(LeftB(s, static_cast<int>(s.size()) - 2));
    return s;
}

std::string DelSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool pair = IsLeadByte(b) && i + 1 < text.size() &&
                          IsTrailByte(static_cast<unsigned char>(text[i + 1]));
        const std::size_t width = pair ? 2 : 1;
        const std::string_view ch = text.substr(i, width);
        if (ch != " " && ch != FullWidthBlank)
            out += ch;
        i += width;
    }
    return out;
}

std::vector<std::string> SplitByBytes(std::string_view text, int n) {
    if (n < 1)
        throw Exception("SplitByBytes: バイト数は 1 以上で指定してください。");
    const auto states = LeadStates(text);
    const auto limit = static_cast<std::size_t>(n);
    std::vector<std::string> pieces;
    for (std::size_t start = 1; start <= text.size();) {
        std::size_t length = StateAt(states, start + limit - 1) ? limit - 1 : limit;
        if (length == 0) // n = 1 and a double-byte character: it cannot be cut, so it goes whole
            length = 2;
        pieces.emplace_back(text.substr(start - 1, length));
        start += pieces.back().size();
    }
    if (pieces.empty())
        pieces.emplace_back();
    return pieces;
}

} // namespace sjis

std::string SpaceStr(int n) {
    if (n <= 0 || n > MaxSpaceStr)
        return {};
    return std::string(static_cast<std::size_t>(n), ' ');
}

bool IsLeadByteAt(std::string_view utf8, int p) {
    return sjis::IsLeadByteAt(ToCp932(utf8), p);
}

std::string FixBrokenDbcs(std::string_view utf8) {
    return FromCp932(sjis::FixBrokenDbcs(ToCp932(utf8)));
}

std::string LeftB(std::string_view utf8, int n) {
    return FromCp932(sjis::LeftB(ToCp932(utf8), n));
}

std::string RightB(std::string_view utf8, int n) {
    const std::string bytes = ToCp932(utf8);
    std::string right = sjis::RightB(bytes, n);
    // Bytes of the text left out before the result (none when it was padded).
    const std::size_t cutBefore = right.size() < bytes.size() ? bytes.size() - right.size() : 0;
    if (!right.empty() && cutBefore > 0 && sjis::IsLeadByteAt(bytes, static_cast<int>(cutBefore)))
        right[0] = ' ';
    return FromCp932(right);
}

std::string TrimZen(std::string_view utf8) {
    std::string_view s = PlatformTrim(utf8);
    while (s.starts_with(Utf8FullWidthBlank))
        s = PlatformTrim(s.substr(Utf8FullWidthBlank.size()));
    while (s.ends_with(Utf8FullWidthBlank))
        s = PlatformTrim(s.substr(0, s.size() - Utf8FullWidthBlank.size()));
    return std::string(s);
}

std::string DelSpaces(std::string_view utf8) {
    std::string s(utf8);
    EraseAll(s, " ");
    EraseAll(s, Utf8FullWidthBlank);
    return s;
}

std::string DelCtrlChars(std::string_view text) {
    std::string s(text);
    std::erase_if(s, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return s;
}

std::string GetField(std::string_view text, std::string_view separator, int n) {
    std::string replaced(text);
    if (!separator.empty()) {
        for (auto pos = replaced.find(separator); pos != std::string::npos;
             pos = replaced.find(separator, pos + 2))
            replaced.replace(pos, separator.size(), "\r\n");
    }
    const auto lines = SplitLines(replaced);
    if (n < 1 || static_cast<std::size_t>(n) > lines.size())
        return {};
    return std::string(lines[static_cast<std::size_t>(n) - 1]);
}

int SplitStr(std::string_view text, char separator, std::span<std::string> fields) {
    if (const auto comment = text.find("//"); comment != std::string_view::npos)
        text = text.substr(0, comment);
    if (text.empty())
        return 0;
    int index = 0;
    auto store = [&](std::string_view field) {
        if (static_cast<std::size_t>(index) < fields.size())
            fields[static_cast<std::size_t>(index)] = std::string(field);
    };
    for (auto pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator)) {
        store(text.substr(0, pos));
        text.remove_prefix(pos + 1);
        ++index;
    }
    store(text);
    return index;
}

Currency StrToCurrDef0(std::string_view text) {
    return ParseCurrency(text).value_or(Currency{});
}

TDate StrToDateDef0(std::string_view text) {
    try {
        return TryStrToDate(text).value_or(0);
    } catch (const std::exception &) {
        return 0;
    }
}

std::string DateToText(int kind, TDateTime date) {
    if (date == 0)
        return {};
    switch (kind) {
    case 2:
        return FormatDateTime("yy/mm/dd", date);
    case 4:
        return FormatDateTime("yyyy/mm/dd", date);
    default:
        return FormatDateTime("yyyy/mm/dd hh:nn", date);
    }
}

} // namespace vestra

namespace vestra {

namespace {

// Decodes one UTF-8 sequence at text[i] and advances i; a byte that starts no valid sequence
// stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t &i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    if (length <= 1 || i + length > text.size()) {
        ++i;
        return b;
    }
    char32_t cp = b & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return cp;
}

void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Full-width forms of the half-width katakana block U+FF61-U+FF9F.
constexpr char16_t kFullKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

// The voiced (mark U+FF9E) or semi-voiced (U+FF9F) form of a half-width kana, 0 when none.
char32_t VoicedKana(char32_t half, char32_t mark) {
    const bool ka_to = half >= 0xFF76 && half <= 0xFF84;
    const bool ha_ho = half >= 0xFF8A && half <= 0xFF8E;
    if (mark == 0xFF9E) {
        if (half == 0xFF73)
            return 0x30F4; // ヴ
        if (ka_to || ha_ho)
            return kFullKana[half - 0xFF61] + 1;
    } else if (mark == 0xFF9F && ha_ho) {
        return kFullKana[half - 0xFF61] + 2;
    }
    return 0;
}

} // namespace

std::string ToFullWidth(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 3);
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp == 0x20) {
            AppendUtf8(out, 0x3000);
        } else if (cp >= 0x21 && cp <= 0x7E) {
            AppendUtf8(out, cp + 0xFEE0);
        } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
            std::size_t next = i;
            const char32_t mark = i < utf8.size() ? NextCodePoint(utf8, next) : 0;
            if (const char32_t voiced = VoicedKana(cp, mark)) {
                AppendUtf8(out, voiced);
                i = next;
            } else {
                AppendUtf8(out, kFullKana[cp - 0xFF61]);
            }
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

std::string FullWidthUpper(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0xFF41 && cp <= 0xFF5A)
            AppendUtf8(out, cp - 0x20);
        else
            out.append(utf8.substr(start, i - start));
    }
    return out;
}

} // namespace vestra
