// The report text: exact lines for the cases the installer shows, and its byte form.

#include "compatibilityreport.h"
#include "selftest.h"
#include "testcheck.h"

#include <string>
#include <vector>

using Preflight::CompatibilityReport;

namespace {

// The macro is a string literal, so the compiler joins it with its neighbours, and the line
// follows whatever Qt version the build sets.
const std::string kQtLine =
    "Required: Windows 10 1809+ (build 17763+) / Windows 11, x64. Qt " VELMORA_PREFLIGHT_QT_VERSION ".\r\n";
const std::string kAdvice = "Update an older Windows. On a supported Windows, ask support to check system DLLs. "
                            "Do not download replacement system DLLs.\r\n";
const std::string kClosing = "This checks the OS baseline and three required APIs, not every driver or hardware "
                             "configuration. No personal data collected or uploaded.\r\n";

// Sets every field by position. The four flags at the end are x64, user32, kernel32 and d3d12, in
// that order; swapping two of them would still compile.
CompatibilityReport machine(bool versionKnown, std::uint32_t major, std::uint32_t minor, std::uint32_t build, bool x64,
                            bool user32, bool kernel32, bool d3d12) {
    CompatibilityReport report;
    report.versionKnown = versionKnown;
    report.major = major;
    report.minor = minor;
    report.build = build;
    report.nativeX64 = x64;
    report.user32Present = user32;
    report.kernel32Present = kernel32;
    report.d3d12Present = d3d12;
    return report;
}

// Each argument is the word expected after the colon, "OK" or "MISSING". The order of the lines is
// part of the expected text.
std::string functionLines(const char *user32, const char *kernel32, const char *d3d12) {
    return std::string("user32.dll!GetSystemMetricsForDpi: ") + user32 + "\r\n" +
           "kernel32.dll!SetThreadDescription: " + kernel32 + "\r\n" +
           "d3d12.dll!D3D12SerializeVersionedRootSignature: " + d3d12 + "\r\n";
}

// Compares whole reports, so any change of wording, order or line ending in the builder shows up
// here and needs the same change in the constants above.
void checkExactTexts() {
    const std::string head = "velmora-preflight 1.0.0.11\r\n";

    // Build 17763 is the lowest that passes. A passing report goes straight from the result line
    // to the closing one, without the advice.
    CHECK_EQ(Preflight::buildCompatibilityReport(machine(true, 10, 0, 17763, true, true, true, true)),
             head + "Windows: 10.0, build 17763; native x64: yes\r\n" + kQtLine + functionLines("OK", "OK", "OK") +
                 "Result: PASS - baseline compatibility checks passed.\r\n" + kClosing);

    // One build below the limit: everything else is good, yet the verdict turns to FAIL and the
    // advice appears.
    CHECK_EQ(Preflight::buildCompatibilityReport(machine(true, 10, 0, 17762, true, true, true, true)),
             head + "Windows: 10.0, build 17762; native x64: yes\r\n" + kQtLine + functionLines("OK", "OK", "OK") +
                 "Result: FAIL - installation blocked.\r\n" + kAdvice + kClosing);

    // An unreadable version hides the architecture answer too, and fails whatever else was found.
    CHECK_EQ(Preflight::buildCompatibilityReport(machine(false, 0, 0, 0, true, true, true, true)),
             head + "Windows version: could not determine\r\n" + kQtLine + functionLines("OK", "OK", "OK") +
                 "Result: FAIL - installation blocked.\r\n" + kAdvice + kClosing);

    // An ARM64 machine running Windows 11.
    CHECK_EQ(Preflight::buildCompatibilityReport(machine(true, 10, 0, 22631, false, true, true, true)),
             head + "Windows: 10.0, build 22631; native x64: no\r\n" + kQtLine + functionLines("OK", "OK", "OK") +
                 "Result: FAIL - installation blocked.\r\n" + kAdvice + kClosing);

    // The version and the architecture are fine here, so the missing functions alone cause the
    // failure. The mix of MISSING, OK, MISSING also shows that each line reads its own field, at
    // least for the middle one.
    CHECK_EQ(Preflight::buildCompatibilityReport(machine(true, 10, 0, 19045, true, false, true, false)),
             head + "Windows: 10.0, build 19045; native x64: yes\r\n" + kQtLine +
                 functionLines("MISSING", "OK", "MISSING") + "Result: FAIL - installation blocked.\r\n" + kAdvice +
                 kClosing);
}

void checkLargestNumbers() {
    // Full 32-bit values must come out whole and unsigned.
    const std::string text = Preflight::buildCompatibilityReport(
        machine(true, 4294967295u, 4294967295u, 4294967295u, true, true, true, true));
    // 4294967295 is 2^32 - 1; passed through a signed 32-bit type it would typically print as -1.
    // The line ends on both sides of the text make sure that no digit or sign is added around it.
    CHECK(text.find("\r\nWindows: 4294967295.4294967295, build 4294967295; native x64: yes\r\n") != std::string::npos);
}

// Runs over the reports of the self-test's policy cases, so a case added there is checked here as
// well, for its bytes and for its verdict.
void checkByteForm() {
    for (const Preflight::PolicyCase &policyCase : Preflight::compatibilityPolicyCases()) {
        const std::string text = Preflight::buildCompatibilityReport(policyCase.report);
        CHECK(text.rfind("velmora-preflight", 0) == 0); // no byte-order mark in front
        bool ascii = true;
        bool crlfOnly = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Where char is signed, a byte above 0x7f would be negative and slip past the upper
            // limit below; as unsigned it compares as 128 to 255.
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Allows the printable range 0x20 to 0x7e plus CR and LF, so a tab or a DEL byte
            // (0x7f) fails too.
            if (c > 0x7e || (c < 0x20 && c != '\r' && c != '\n'))
                ascii = false;
            // Each CR needs an LF right after it; a CR as the last byte has none and fails.
            if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
                crlfOnly = false;
            // The reverse of the test above: an LF needs a CR before it. Testing i == 0 first
            // keeps the index from going below zero.
            if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
                crlfOnly = false;
        }
        CHECK(ascii);
        CHECK(crlfOnly);
        // The size is tested first because size() - 2 would wrap around on a shorter text.
        CHECK(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);

        // The verdict line and the advice follow the policy.
        const bool passLine =
            text.find("\r\nResult: PASS - baseline compatibility checks passed.\r\n" + kClosing) != std::string::npos;
        const bool failLines =
            text.find("\r\nResult: FAIL - installation blocked.\r\n" + kAdvice + kClosing) != std::string::npos;
        CHECK_EQ(passLine, policyCase.expectedPass);
        CHECK_EQ(failLines, !policyCase.expectedPass);
        // Looks for the advice anywhere in the text, so a passing report may not carry it even
        // outside its usual place.
        CHECK_EQ(text.find(kAdvice) != std::string::npos, !policyCase.expectedPass);
    }
}

void checkQtVersionIsAVersion() {
    const std::string version = VELMORA_PREFLIGHT_QT_VERSION;
    // Needed besides the next check, because a search in an empty string finds no bad character
    // and would let it through.
    CHECK(!version.empty());
    CHECK(version.find_first_not_of("0123456789.") == std::string::npos);
    // Matches only at position 0, and the dot belongs to it: "6.8" passes, while "60.1" and
    // "5.6.1" do not.
    CHECK(version.rfind("6.", 0) == 0);
}

} // namespace

int main() {
    checkExactTexts();
    checkLargestNumbers();
    checkByteForm();
    checkQtVersionIsAVersion();
    return TestCheck::finishTest();
}
