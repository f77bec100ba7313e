#pragma once

#include "systeminterface.h"

#include <vector>

namespace Preflight {

// Runs the checker for the arguments after the program name and answers the exit code:
// "--self-test", or "--report" and a path; anything else does nothing and answers 3.
int runPreflight(const std::vector<NativeString> &arguments, SystemInterface &system);

// Probes the machine, writes the report to a file that must not exist yet, prints it, and answers 0 when the
// machine passes, 2 when it fails, or 3 when the report could not be saved.
int runReport(const NativeString &reportPath, SystemInterface &system);

} // namespace Preflight
