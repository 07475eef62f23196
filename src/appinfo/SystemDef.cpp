#include "appinfo/SystemDef.h"

namespace vestra {
TSystemDef AppEnvironment;
std::uint8_t LocationKind = 0;
std::uint8_t OemEdition = 0;
} // namespace vestra
