// The built-in self-test: its cases, its exit codes, and that it catches a broken rule or report.

#include "selftest.h"
#include "compatibilityreport.h"
#include "fakesystem.h"
#include "testcheck.h"

#include <functional>
#include <set>
#include <string>

using Preflight::CompatibilityReport;

namespace {

// Checks the table on its own before main() goes on to the runs that rely on it: the real rule
// must agree with each case's expected verdict, and each case needs an exit code of its own.
void checkCaseTable() {
    const auto &cases = Preflight::compatibilityPolicyCases();
    CHECK_EQ(cases.size(), 11u);

    std::set<int> codes;
    for (const Preflight::PolicyCase &policyCase : cases) {
        CHECK_EQ(Preflight::passesCompatibilityPolicy(policyCase.report), policyCase.expectedPass);
        CHECK(policyCase.exitCode > 0 && policyCase.exitCode < 256); // survives any exit status width
        // 20 is what the self-test returns when the report check fails, so a case using it could
        // not be told from that failure.
        CHECK(policyCase.exitCode != 2 && policyCase.exitCode != 3 && policyCase.exitCode != 20);
        codes.insert(policyCase.exitCode);
    }
    // A set drops duplicates, so equal sizes prove that no two cases share a code: one repeat
    // among 11 would leave 10.
    CHECK_EQ(codes.size(), cases.size());

    // The two cases every build must carry: the bare baseline passes, and without Direct3D 12 it fails.
    const CompatibilityReport &first = cases[0].report;
    CHECK(first.versionKnown && first.major == 10 && first.minor == 0 && first.build == 17763 && first.nativeX64 &&
          first.user32Present && first.kernel32Present && first.d3d12Present && cases[0].expectedPass);
    const CompatibilityReport &second = cases[1].report;
    CHECK(second.versionKnown && second.major == 10 && second.minor == 0 && second.build == 17763 && second.nativeX64 &&
          second.user32Present && second.kernel32Present && !second.d3d12Present && !cases[1].expectedPass);
}

void checkPasses() {
    FakeSystem system;
    CHECK_EQ(Preflight::runSelfTest(system), 0);
    // The count is part of the exact text, so a case added to the table changes this line, the
    // size check above and the code range used for the broken rules.
    CHECK_EQ(system.output, "PASS: 11 compatibility-policy cases\r\n");
    CHECK_EQ(system.calls.front(), "suppressErrorDialogs");
}

// Version part shared by the bent rules: a major above 10 passes whatever its build, while major
// 10 needs the minimum build. The minor version plays no part.
bool versionSupported(const CompatibilityReport &r) {
    return r.major > 10 || (r.major == 10 && r.build >= Preflight::kMinimumWindows10Build);
}

// Each rule below is the real one with one condition dropped or bent; the cases must catch every one of them.
void checkEveryConditionIsCovered() {
    using Rule = std::function<bool(const CompatibilityReport &)>;
    const auto functions = [](const CompatibilityReport &r) {
        return r.user32Present && r.kernel32Present && r.d3d12Present;
    };
    const struct {
        const char *what;
        Rule rule;
    } mutants[] = {
        {"version known ignored",
         [&](const CompatibilityReport &r) { return r.nativeX64 && versionSupported(r) && functions(r); }},
        {"native x64 ignored",
         [&](const CompatibilityReport &r) { return r.versionKnown && versionSupported(r) && functions(r); }},
        {"user32 ignored",
         [&](const CompatibilityReport &r) {
             return r.versionKnown && r.nativeX64 && versionSupported(r) && r.kernel32Present && r.d3d12Present;
         }},
        {"kernel32 ignored",
         [&](const CompatibilityReport &r) {
             return r.versionKnown && r.nativeX64 && versionSupported(r) && r.user32Present && r.d3d12Present;
         }},
        {"d3d12 ignored",
         [&](const CompatibilityReport &r) {
             return r.versionKnown && r.nativeX64 && versionSupported(r) && r.user32Present && r.kernel32Present;
         }},
        {"build boundary off by one",
         [&](const CompatibilityReport &r) {
             // Differs from the correct comparison only when major is 10 and build equals the
             // minimum, so a case must sit exactly there.
             return r.versionKnown && r.nativeX64 && functions(r) &&
                    (r.major > 10 || (r.major == 10 && r.build > Preflight::kMinimumWindows10Build));
         }},
        {"build boundary lowered",
         [&](const CompatibilityReport &r) {
             // Lets in build 17762, one below the 17763 of the passing baseline; a failing case at
             // that very build exposes it.
             return r.versionKnown && r.nativeX64 && functions(r) &&
                    (r.major > 10 || (r.major == 10 && r.build >= 17762));
         }},
        {"later major must also meet the build",
         [&](const CompatibilityReport &r) {
             // Goes wrong for a major above 10 with a low build, such as 11 with build 0.
             return r.versionKnown && r.nativeX64 && functions(r) && r.major >= 10 &&
                    r.build >= Preflight::kMinimumWindows10Build;
         }},
        {"major version ignored",
         [&](const CompatibilityReport &r) {
             // Accepts an old major with a high build, such as 6 with build 20000.
             return r.versionKnown && r.nativeX64 && functions(r) && r.build >= Preflight::kMinimumWindows10Build;
         }},
        {"minor version lifts the build",
         [&](const CompatibilityReport &r) {
             // Accepts 10.1 with a build under the minimum, which the real rule refuses.
             return r.versionKnown && r.nativeX64 && functions(r) &&
                    (r.major > 10 || (r.major == 10 && (r.build >= Preflight::kMinimumWindows10Build || r.minor > 0)));
         }},
        {"everything passes", [](const CompatibilityReport &) { return true; }},
        {"nothing passes", [](const CompatibilityReport &) { return false; }},
    };
    for (const auto &mutant : mutants) {
        FakeSystem system;
        const int code = Preflight::runSelfTest(system, mutant.rule, Preflight::buildCompatibilityReport);
        // Codes 101 to 111 belong to the 11 cases. 0 would mean the broken rule went unnoticed,
        // and 20 that the report check failed instead. fail() is called directly so that the
        // message names the rule.
        if (code < 101 || code > 111)
            TestCheck::fail(__FILE__, __LINE__, std::string("not caught: ") + mutant.what);
        CHECK(system.output.empty());
    }
}

// Runs with the real rule, so the policy cases pass and only the altered report text can cause the
// failure.
void checkReportWithoutMissingLine() {
    const std::function<std::string(const CompatibilityReport &)> builders[] = {
        [](const CompatibilityReport &r) {
            // Swaps the first MISSING, 7 letters, for another word and leaves the rest of the real
            // report alone; text without it comes back unchanged.
            std::string text = Preflight::buildCompatibilityReport(r);
            const std::size_t at = text.find("MISSING");
            return at == std::string::npos ? text : text.replace(at, 7, "ABSENT");
        },
        [](const CompatibilityReport &) { return std::string(); },
        [](const CompatibilityReport &) { return std::string("d3d12.dll!D3D12SerializeVersionedRootSignature: "); },
    };
    for (const auto &builder : builders) {
        FakeSystem system;
        CHECK_EQ(Preflight::runSelfTest(system, Preflight::passesCompatibilityPolicy, builder), 20);
        CHECK(system.output.empty());
    }
}

} // namespace

int main() {
    checkCaseTable();
    checkPasses();
    checkEveryConditionIsCovered();
    checkReportWithoutMissingLine();
    return TestCheck::finishTest();
}
