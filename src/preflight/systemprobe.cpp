/*
 * Fills a compatibility report by asking the system interface about the architecture, the version
 * and three library functions. A question that cannot be answered leaves its field at false or
 * zero, so failures count against the machine instead of stopping the probe.
 */
#include "systemprobe.h"

namespace Preflight {

namespace {

// Longest system folder that still leaves room for the terminating null in a 260-character buffer.
constexpr std::size_t kMaximumSystemDirectoryLength = 259;

} // namespace

bool probeSystemExport(SystemInterface &system, const std::wstring &libraryName, const char *functionName) {
    const std::wstring directory = system.systemDirectory();
    // 259 characters plus the null fill the 260-character buffer. An empty folder is refused
    // because the path would then begin at the root.
    if (directory.empty() || directory.size() > kMaximumSystemDirectoryLength)
        return false;
    void *library = system.loadLibrary(directory + L"\\" + libraryName);
    if (!library)
        return false;
    const bool found = system.hasFunction(library, functionName);
    // The lookup comes first, since the handle must not be used once freed.
    system.freeLibrary(library);
    return found;
}

CompatibilityReport probeCompatibility(SystemInterface &system) {
    CompatibilityReport report;
    // An ARM64 machine answers 12 rather than 9 and so does not count as native x64.
    report.nativeX64 = system.nativeArchitecture() == kArchitectureAmd64;
    if (const std::optional<WindowsVersion> version = system.windowsVersion()) {
        report.versionKnown = true;
        report.major = version->major;
        report.minor = version->minor;
        report.build = version->build;
    }
    report.user32Present = probeSystemExport(system, L"user32.dll", "GetSystemMetricsForDpi");
    report.kernel32Present = probeSystemExport(system, L"kernel32.dll", "SetThreadDescription");
    report.d3d12Present = probeSystemExport(system, L"d3d12.dll", "D3D12SerializeVersionedRootSignature");
    return report;
}

} // namespace Preflight
