#pragma once
#include <string>

namespace vestra::fb {

// The embedded engine runs in its shared mode (SuperClassic), so that several of our processes
// (a wizard and an export, two operators on one machine) open the same databases at once. The
// client library reads its configuration once, from the folder named by FIREBIRD, when it is
// first used; every process of ours therefore gets the same private root folder with a
// firebird.conf of "ServerMode = SuperClassic" and the engine's plugins, and the default lock
// folder (FIREBIRD_LOCK unset): processes with different lock folders would open a file without
// seeing each other's locks, and a process in the default mode is refused while ours hold it.
//
// Called by every entry point of this layer before the client library is used; idempotent and
// thread-safe. A machine without the engine's files is left to the client's defaults.
void PrepareClientLibrary();

// The root folder in use ("" before PrepareClientLibrary, or when the defaults are in use).
std::string EngineRoot();

} // namespace vestra::fb
