/*
 * Turns a probe result into a verdict and into the report text. Both functions work only on the
 * struct they are given and touch no system state, so made-up results can be judged as well as
 * real ones. The text builder takes its verdict from the policy function, which keeps the printed
 * result in step with an exit code based on the same policy.
 */
#include "compatibilityreport.h"

#include <cstdio>
#include <string_view>

#ifndef VELMORA_PREFLIGHT_QT_VERSION
#error "VELMORA_PREFLIGHT_QT_VERSION must name the Qt version velmora-cad is built against"
#endif

namespace Preflight {

namespace {

void appendLine(std::string &text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
}

std::string windowsLine(const CompatibilityReport &report) {
    // Keeps the zeros of a failed query from being printed as a real version.
    if (!report.versionKnown)
        return "Windows version: could not determine";
    // unsigned long is at least 32 bits everywhere, so %lu matches after the cast on every platform; the longest
    // possible line is 65 characters and always fits.
    char buffer[120];
    std::snprintf(buffer, sizeof buffer, "Windows: %lu.%lu, build %lu; native x64: %s",
                  static_cast<unsigned long>(report.major), static_cast<unsigned long>(report.minor),
                  static_cast<unsigned long>(report.build), report.nativeX64 ? "yes" : "no");
    return buffer;
}

const char *presence(bool present) {
    return present ? "OK" : "MISSING";
}

} // namespace

bool passesCompatibilityPolicy(const CompatibilityReport &report) {
    // Version 10 build 17763 passes and 17762 does not; 11 with build 1 passes, and 6.3 with build
    // 26100 fails. Windows 11 reports major version 10, so it is accepted through its higher build
    // number.
    const bool versionSupported = report.major > 10 || (report.major == 10 && report.build >= kMinimumWindows10Build);
    return report.versionKnown && report.nativeX64 && versionSupported && report.user32Present &&
           report.kernel32Present && report.d3d12Present;
}

std::string buildCompatibilityReport(const CompatibilityReport &report) {
    const bool passes = passesCompatibilityPolicy(report);
    std::string text;
    appendLine(text, "velmora-preflight 1.0.0.11");
    appendLine(text, windowsLine(report));
    // The macro has to expand to a string literal, because it is joined with its neighbours at
    // compile time.
    appendLine(text,
               "Required: Windows 10 1809+ (build 17763+) / Windows 11, x64. Qt " VELMORA_PREFLIGHT_QT_VERSION ".");
    // The std::string makes the + a concatenation; two plain C strings cannot be added.
    appendLine(text, std::string("user32.dll!GetSystemMetricsForDpi: ") + presence(report.user32Present));
    appendLine(text, std::string("kernel32.dll!SetThreadDescription: ") + presence(report.kernel32Present));
    appendLine(text, std::string("d3d12.dll!D3D12SerializeVersionedRootSignature: ") + presence(report.d3d12Present));
    if (passes) {
        appendLine(text, "Result: PASS - baseline compatibility checks passed.");
    } else {
        // Only a failing report carries the advice line that follows, so it is one line longer
        // than a passing one.
        appendLine(text, "Result: FAIL - installation blocked.");
        appendLine(text, "Update an older Windows. On a supported Windows, ask support to check system DLLs. Do not "
                         "download replacement system DLLs.");
    }
    appendLine(text, "This checks the OS baseline and three required APIs, not every driver or hardware "
                     "configuration. No personal data collected or uploaded.");
    return text;
}

} // namespace Preflight
