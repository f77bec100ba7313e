#pragma once

#include "compatibilityreport.h"
#include "systeminterface.h"

#include <string>

namespace Preflight {

// Whether the system library of that file name exports the function. The library is loaded only by its full
// path in the system folder, never by a bare name that the search order could resolve to a planted copy.
bool probeSystemExport(SystemInterface &system, const std::wstring &libraryName, const char *functionName);

// Probes this machine: native architecture, Windows version, then the three required functions.
CompatibilityReport probeCompatibility(SystemInterface &system);

} // namespace Preflight
