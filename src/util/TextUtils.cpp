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
