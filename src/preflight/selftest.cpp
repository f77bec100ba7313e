#include "selftest.h"

#include "exitcodes.h"

#include <string_view>

namespace Preflight {

namespace {

// A machine that just meets the baseline; each case changes one thing of it.
constexpr CompatibilityReport baseline() {
    CompatibilityReport report;
    report.versionKnown = true;
    report.major = 10;
    report.minor = 0;
    report.build = kMinimumWindows10Build;
    report.nativeX64 = true;
    report.user32Present = true;
    report.kernel32Present = true;
    report.d3d12Present = true;
    return report;
}

template <typename Change> constexpr CompatibilityReport changed(Change change) {
    CompatibilityReport report = baseline();
    change(report);
    return report;
}

constexpr std::size_t kD3d12MissingCase = 1;

// Exit codes 101 to 111 name the cases in order; none of them can be mistaken for 0, 2, 3 or 20.
const std::array<PolicyCase, kPolicyCaseCount> kCases = {{
    {"Windows 10 build 17763, x64, all functions", baseline(), true, 101},
    {"Direct3D 12 function missing", changed([](CompatibilityReport &r) { r.d3d12Present = false; }), false, 102},
    // The numbers stay those of a passing machine, so that only the failed query decides.
    {"version query failed", changed([](CompatibilityReport &r) { r.versionKnown = false; }), false, 103},
    {"no native x64", changed([](CompatibilityReport &r) { r.nativeX64 = false; }), false, 104},
    {"user32 function missing", changed([](CompatibilityReport &r) { r.user32Present = false; }), false, 105},
    {"kernel32 function missing", changed([](CompatibilityReport &r) { r.kernel32Present = false; }), false, 106},
    {"Windows 10 build 17762", changed([](CompatibilityReport &r) { r.build = 17762; }), false, 107},
    {"Windows 10 build 22631", changed([](CompatibilityReport &r) { r.build = 22631; }), true, 108},
    // A later major release passes whatever its build number.
    {"major version 11 with a low build", changed([](CompatibilityReport &r) {
         r.major = 11;
         r.build = 1;
     }),
     true, 109},
    {"major version 6 with a high build", changed([](CompatibilityReport &r) {
         r.major = 6;
         r.minor = 3;
         r.build = 26100;
     }),
     false, 110},
    // The minor version must not lift a build below the minimum.
    {"Windows 10 build 17762 with a high minor version", changed([](CompatibilityReport &r) {
         r.minor = 99;
         r.build = 17762;
     }),
     false, 111},
}};

} // namespace

const std::array<PolicyCase, kPolicyCaseCount> &compatibilityPolicyCases() {
    return kCases;
}

int runSelfTest(SystemInterface &system) {
    return runSelfTest(system, passesCompatibilityPolicy, buildCompatibilityReport);
}

int runSelfTest(SystemInterface &system, const std::function<bool(const CompatibilityReport &)> &passes,
                const std::function<std::string(const CompatibilityReport &)> &buildReport) {
    system.suppressErrorDialogs();
    for (const PolicyCase &policyCase : kCases) {
        if (passes(policyCase.report) != policyCase.expectedPass)
            return policyCase.exitCode;
    }
    constexpr std::string_view missingLine = "d3d12.dll!D3D12SerializeVersionedRootSignature: MISSING";
    static_assert(missingLine.size() == 55);
    if (buildReport(kCases[kD3d12MissingCase].report).find(missingLine) == std::string::npos)
        return kExitSelfTestReport;
    static_assert(kPolicyCaseCount == 11, "the PASS line names the number of cases");
    system.writeOutput("PASS: 11 compatibility-policy cases\r\n");
    return kExitPass;
}

} // namespace Preflight
