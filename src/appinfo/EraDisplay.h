#pragma once
#include "util/Wareki.h"

#include <string>

namespace vestra {

// The operator's era display setting: flag 10 (bit value 512) of Reserve4 in AppEnvironment.
constexpr std::int32_t EraDisplayBit = 512;
bool EraDisplayOn();

// DateRangeText and DateToDisplay under the operator's era display setting.
std::string DateRangeText(TDate first, TDate last);
std::string DateToDisplay(const std::string &pattern, int eraTextKind, TDate date);

} // namespace vestra
