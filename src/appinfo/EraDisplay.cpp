#include "appinfo/EraDisplay.h"

#include "appinfo/SystemDef.h"

namespace vestra {

bool EraDisplayOn() {
    return (AppEnvironment.Reserve4 & EraDisplayBit) != 0;
}

std::string DateRangeText(TDate first, TDate last) {
    return DateRangeText(first, last, EraDisplayOn());
}

std::string DateToDisplay(const std::string &pattern, int eraTextKind, TDate date) {
    return DateToDisplay(pattern, eraTextKind, date, EraDisplayOn());
}

} // namespace vestra
