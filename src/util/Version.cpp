#include "util/Version.h"

#include <algorithm>

namespace vestra {
namespace {

int PartValue(std::string_view part) {
    while (!part.empty() && part.front() == ' ')
        part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ')
        part.remove_suffix(1);
    if (part.empty() || part.size() > 9 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    int value = 0;
    for (char c : part)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

std::array<int, 3> ParseVersion(std::string_view text) {
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        if (count == parts.size())
            return {0, 0, 0};
        parts[count++] = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (count > 3)
        return {0, 0, 0};
    return {PartValue(parts[0]), PartValue(parts[1]), PartValue(parts[2])};
}

// Compared number by number rather than as the digits "%.2d%.2d%.2d" read as one integer, which
// ranks 13.2.100 (1302100) above 14.0.0 (140000); for numbers below 100 both orders agree.
int CompareVersions(std::string_view a, std::string_view b) {
    const auto x = ParseVersion(a);
    const auto y = ParseVersion(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool fnVersionCheck(std::string_view actual, std::string_view required) {
    return ParseVersion(actual) != std::array<int, 3>{0, 0, 0} &&
           CompareVersions(actual, required) >= 0;
}

} // namespace vestra
