#pragma once

#include <cstdint>
#include <string>

namespace Preflight {

// What the probe found on this machine; every field stays zero or false when it was not probed.
struct CompatibilityReport {
    bool versionKnown = false;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    bool nativeX64 = false;
    bool user32Present = false;
    bool kernel32Present = false;
    bool d3d12Present = false;
};

// Windows 10 1809 is the oldest release the CAD program runs on.
inline constexpr std::uint32_t kMinimumWindows10Build = 17763;

// True when the machine meets the baseline: known version of Windows 10 build 17763 or any later major
// release, native x64, and all three system functions present. The minor version plays no part.
bool passesCompatibilityPolicy(const CompatibilityReport &report);

// The report text as written to the file and the console: ASCII, every line ending in CR LF.
std::string buildCompatibilityReport(const CompatibilityReport &report);

} // namespace Preflight
