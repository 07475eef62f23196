#pragma once
#include <array>
#include <string_view>

namespace vestra {

// A version text "a.b.c" as its three numbers: "14" is 14.0.0, "14.0" is 14.0.0, any other
// count of parts is 0.0.0, and a part that is not a decimal number (blanks around it allowed)
// counts as 0.
std::array<int, 3> ParseVersion(std::string_view text);

// <0, 0 or >0 as the first version is lower, equal or higher, number by number.
int CompareVersions(std::string_view a, std::string_view b);

// True when actual names a version (not 0.0.0) that is not lower than required.
bool fnVersionCheck(std::string_view actual, std::string_view required);

} // namespace vestra
