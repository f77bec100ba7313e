#pragma once

#include "compatibilityreport.h"
#include "systeminterface.h"

#include <array>
#include <functional>
#include <string>

namespace Preflight {

// One built-in probe result with the verdict the policy must give it, and the exit code that names the case
// when it does not.
struct PolicyCase {
    const char *name;
    CompatibilityReport report;
    bool expectedPass;
    int exitCode;
};

inline constexpr std::size_t kPolicyCaseCount = 11;

const std::array<PolicyCase, kPolicyCaseCount> &compatibilityPolicyCases();

// Checks the policy on the built-in cases without probing the machine. Prints one PASS line and answers 0,
// or answers the failed case's code (or 20 when the report omits the missing Direct3D 12 line), printing nothing.
int runSelfTest(SystemInterface &system);

// The same with the policy and the report builder given, so that a broken rule can be shown to be caught.
int runSelfTest(SystemInterface &system, const std::function<bool(const CompatibilityReport &)> &passes,
                const std::function<std::string(const CompatibilityReport &)> &buildReport);

} // namespace Preflight
