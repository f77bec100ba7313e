// Probing through the system layer: which calls are made, with which paths, and what they add up to.

#include "fakesystem.h"
#include "systemprobe.h"
#include "testcheck.h"

#include <string>
#include <vector>

namespace {

// Runs the whole probe on the baseline machine and checks both the resulting report and the exact
// trail of calls that led to it.
void checkPassingMachine() {
    FakeSystem system = FakeSystem::passingMachine();
    const Preflight::CompatibilityReport report = Preflight::probeCompatibility(system);
    CHECK(report.versionKnown);
    CHECK_EQ(report.major, 10u);
    CHECK_EQ(report.minor, 0u);
    CHECK_EQ(report.build, 17763u);
    CHECK(report.nativeX64);
    CHECK(report.user32Present);
    CHECK(report.kernel32Present);
    CHECK(report.d3d12Present);
    CHECK(Preflight::passesCompatibilityPolicy(report));

    // Always by full path in the system folder, in this order, and every library released again.
    const std::vector<std::wstring> expectedPaths = {L"C:\\Windows\\System32\\user32.dll",
                                                     L"C:\\Windows\\System32\\kernel32.dll",
                                                     L"C:\\Windows\\System32\\d3d12.dll"};
    CHECK(system.loadedPaths == expectedPaths);
    // Three successful loads raise the count to 3 in total and three frees bring it back; any
    // library still held would leave it above 0.
    CHECK_EQ(system.librariesHeld, 0);
    // The full log is compared, so an added, dropped or reordered call fails here. The system
    // folder is asked for anew before each library, and each library is freed before the next one
    // is loaded. Code that fetched the folder once, or held all three libraries together, would
    // need this list changed.
    const std::vector<std::string> expectedCalls = {"nativeArchitecture",
                                                    "windowsVersion",
                                                    "systemDirectory",
                                                    "loadLibrary",
                                                    "hasFunction GetSystemMetricsForDpi",
                                                    "freeLibrary",
                                                    "systemDirectory",
                                                    "loadLibrary",
                                                    "hasFunction SetThreadDescription",
                                                    "freeLibrary",
                                                    "systemDirectory",
                                                    "loadLibrary",
                                                    "hasFunction D3D12SerializeVersionedRootSignature",
                                                    "freeLibrary"};
    CHECK(system.calls == expectedCalls);
}

void checkUnreadableVersionStaysZero() {
    FakeSystem system = FakeSystem::passingMachine();
    // Removes just the version answer; the architecture and the libraries stay good, so the policy
    // failure below can only come from the version.
    system.version.reset();
    const Preflight::CompatibilityReport report = Preflight::probeCompatibility(system);
    CHECK(!report.versionKnown);
    CHECK_EQ(report.major, 0u);
    CHECK_EQ(report.minor, 0u);
    CHECK_EQ(report.build, 0u);
    // The architecture is still probed and reported when the version is unknown, since the two
    // answers do not depend on each other.
    CHECK(report.nativeX64);
    CHECK(!Preflight::passesCompatibilityPolicy(report));
}

void checkArchitectures() {
    // Only the AMD64 code may count as x64. The unknown code is listed too, so an architecture
    // that could not be determined is treated as a mismatch and not as a pass.
    const struct {
        std::uint16_t code;
        bool x64;
    } rows[] = {{Preflight::kArchitectureAmd64, true},
                {Preflight::kArchitectureArm64, false},
                {0 /* x86 */, false},
                {6 /* Itanium */, false},
                {Preflight::kArchitectureUnknown, false}};
    for (const auto &row : rows) {
        FakeSystem system = FakeSystem::passingMachine();
        system.architecture = row.code;
        CHECK_EQ(Preflight::probeCompatibility(system).nativeX64, row.x64);
    }
}

// Tests the probe of one function by itself, at the edges: no folder, the longest folder, one
// character more, no library, no function, and success.
void checkSystemExportPaths() {
    const std::wstring dll = L"user32.dll";
    const char *function = "GetSystemMetricsForDpi";

    { // The system folder cannot be read: nothing is loaded.
        FakeSystem system = FakeSystem::passingMachine();
        system.directory.clear();
        CHECK(!Preflight::probeSystemExport(system, dll, function));
        CHECK(system.loadedPaths.empty());
    }
    { // 259 characters is the longest folder that is used.
        FakeSystem system;
        // "C:\" is 3 characters, so 3 + 256 = 259. The library is registered under exactly folder,
        // backslash and file name, so the probe succeeds only if it builds that same path without
        // cutting it.
        system.directory = L"C:\\" + std::wstring(256, L'a');
        CHECK_EQ(system.directory.size(), 259u);
        system.libraries[system.directory + L"\\" + dll] = {function};
        CHECK(Preflight::probeSystemExport(system, dll, function));
        CHECK_EQ(system.librariesHeld, 0);
    }
    { // 260 characters and more are refused before any load.
        FakeSystem system;
        // 3 + 257 = 260, one over the limit. The library is registered at this path as well, so a
        // load would have succeeded; the false result therefore comes from the length, and the
        // empty loadedPaths shows that no load was tried.
        system.directory = L"C:\\" + std::wstring(257, L'a');
        system.libraries[system.directory + L"\\" + dll] = {function};
        CHECK(!Preflight::probeSystemExport(system, dll, function));
        CHECK(system.loadedPaths.empty());
    }
    { // A library that does not load counts as the function missing; nothing to free.
        FakeSystem system = FakeSystem::passingMachine();
        // The passing machine has no such library, so the fake returns null. The log must end at
        // "loadLibrary": neither a lookup nor a free may follow with a null handle.
        CHECK(!Preflight::probeSystemExport(system, L"d3d9on12.dll", function));
        CHECK(system.loadedPaths == std::vector<std::wstring>{L"C:\\Windows\\System32\\d3d9on12.dll"});
        CHECK(system.calls.back() == "loadLibrary");
    }
    { // Loaded, function absent: false, and the library is released.
        FakeSystem system = FakeSystem::passingMachine();
        // Replaces the export set with a name that is only the beginning of the wanted one, so a
        // match on a prefix would not do.
        system.libraries[L"C:\\Windows\\System32\\user32.dll"] = {"GetSystemMetrics"};
        CHECK(!Preflight::probeSystemExport(system, dll, function));
        CHECK_EQ(system.calls.back(), "freeLibrary");
        CHECK_EQ(system.librariesHeld, 0);
    }
    { // Found: true, and released after the lookup.
        FakeSystem system = FakeSystem::passingMachine();
        CHECK(Preflight::probeSystemExport(system, dll, function));
        // The order matters as much as the result: the lookup needs the library still loaded, so
        // the free has to come last.
        const std::vector<std::string> expected = {"systemDirectory", "loadLibrary",
                                                   "hasFunction GetSystemMetricsForDpi", "freeLibrary"};
        CHECK(system.calls == expected);
    }
}

void checkEachFunctionOnItsOwn() {
    const wchar_t *paths[] = {L"C:\\Windows\\System32\\user32.dll", L"C:\\Windows\\System32\\kernel32.dll",
                              L"C:\\Windows\\System32\\d3d12.dll"};
    // Each round takes one library away from a fresh machine. With missing = 1, kernel32.dll fails
    // to load, so kernel32Present is false while the other two stay true. This catches results
    // stored in the wrong field and a probe that stops at the first failure.
    for (int missing = 0; missing < 3; ++missing) {
        FakeSystem system = FakeSystem::passingMachine();
        system.libraries.erase(paths[missing]);
        const Preflight::CompatibilityReport report = Preflight::probeCompatibility(system);
        CHECK_EQ(report.user32Present, missing != 0);
        CHECK_EQ(report.kernel32Present, missing != 1);
        CHECK_EQ(report.d3d12Present, missing != 2);
        // Only the two libraries that loaded may be freed; a free for the missing one would bring
        // the count to -1.
        CHECK_EQ(system.librariesHeld, 0);
    }
}

} // namespace

int main() {
    checkPassingMachine();
    checkUnreadableVersionStaysZero();
    checkArchitectures();
    checkSystemExportPaths();
    checkEachFunctionOnItsOwn();
    return TestCheck::finishTest();
}
