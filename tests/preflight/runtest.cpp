// The command line and the report mode: exit codes, console output, and what reaches the report file.

#include "compatibilityreport.h"
#include "fakesystem.h"
#include "preflightrun.h"
#include "testcheck.h"

#include <string>
#include <vector>

using Preflight::NativeString;

namespace {

const std::string kCreateError = "ERROR: cannot create diagnostic report; installation blocked.\r\n";
const std::string kSaveError = "ERROR: cannot save diagnostic report; installation blocked.\r\n";

// Converts one character at a time to the platform's path character type, whatever its width. It
// is meant for plain ASCII text such as these arguments, as no decoding takes place.
NativeString native(const char *text) {
    NativeString result;
    for (const char *c = text; *c; ++c)
        result.push_back(static_cast<Preflight::NativeChar>(*c));
    return result;
}

std::vector<NativeString> arguments(std::initializer_list<const char *> texts) {
    std::vector<NativeString> result;
    for (const char *text : texts)
        result.push_back(native(text));
    return result;
}

void checkBadCommandLines() {
    // Beyond a wrong number of arguments, the rows hold near misses: other letter case, a trailing
    // space, one dash instead of two, and the right words in the wrong order. The match has to be
    // exact, so each one is refused.
    const std::vector<std::vector<NativeString>> rows = {
        arguments({}),
        arguments({"--report"}),
        arguments({"--self-test", "report.txt"}),
        arguments({"--report", "a.txt", "b.txt"}),
        arguments({"--self-test", "--self-test"}),
        arguments({"report.txt", "--report"}),
        arguments({"--help"}),
        arguments({"--REPORT", "report.txt"}),
        arguments({"--self-test "}),
        arguments({"-self-test"}),
        arguments({""}),
    };
    for (const std::vector<NativeString> &row : rows) {
        FakeSystem system = FakeSystem::passingMachine();
        CHECK_EQ(Preflight::runPreflight(row, system), 3);
        CHECK(system.calls.empty()); // nothing probed, nothing written, nothing printed
    }
}

void checkPassingReport() {
    FakeSystem system = FakeSystem::passingMachine();
    CHECK_EQ(Preflight::runPreflight(arguments({"--report", "report.txt"}), system), 0);
    // Filled in by hand and not by probing, so the run is compared with known values. The minor
    // version is left at its default, which has to match the 0 of the passing machine.
    Preflight::CompatibilityReport expected;
    expected.versionKnown = true;
    expected.major = 10;
    expected.build = 17763;
    expected.nativeX64 = expected.user32Present = expected.kernel32Present = expected.d3d12Present = true;
    CHECK_EQ(system.fileContents, Preflight::buildCompatibilityReport(expected));
    // The console gets the same bytes as the file, so what the user sees and what is saved cannot
    // differ.
    CHECK_EQ(system.output, system.fileContents);
    CHECK(system.existingFiles.count(native("report.txt")) == 1);

    // Error boxes are off before anything is loaded; one write; the file is closed before the console output.
    CHECK_EQ(system.calls.front(), "suppressErrorDialogs");
    const std::vector<std::string> tail = {"createNewFile", "write", "close", "writeOutput"};
    // The size test comes first, because end() - 4 would point before the start of a shorter log.
    CHECK(system.calls.size() > tail.size() &&
          std::vector<std::string>(system.calls.end() - 4, system.calls.end()) == tail);
}

// Failing the policy is still a completed run: the report is written and printed in full, and the
// exit code is 2.
void checkFailingMachinesWriteTheirReport() {
    // Each machine differs from the passing one in a single answer, so the line expected for it
    // below can be traced to that one change.
    FakeSystem oldBuild = FakeSystem::passingMachine();
    oldBuild.version = Preflight::WindowsVersion{10, 0, 17762};
    FakeSystem unknownVersion = FakeSystem::passingMachine();
    unknownVersion.version.reset();
    FakeSystem arm = FakeSystem::passingMachine();
    arm.architecture = Preflight::kArchitectureArm64;
    FakeSystem noD3d12 = FakeSystem::passingMachine();
    noD3d12.libraries.erase(L"C:\\Windows\\System32\\d3d12.dll");
    FakeSystem noSystemFolder = FakeSystem::passingMachine();
    // With an empty folder no library can be located, so all three functions count as missing; the
    // table checks the first of them.
    noSystemFolder.directory.clear();

    // The rows hold pointers because the file contents and the output are read from the same
    // object after the run; a copy in the row would leave the originals untouched.
    const struct {
        FakeSystem *system;
        const char *expectedLine;
    } rows[] = {{&oldBuild, "\r\nWindows: 10.0, build 17762; native x64: yes\r\n"},
                {&unknownVersion, "\r\nWindows version: could not determine\r\n"},
                {&arm, "\r\nWindows: 10.0, build 17763; native x64: no\r\n"},
                {&noD3d12, "\r\nd3d12.dll!D3D12SerializeVersionedRootSignature: MISSING\r\n"},
                {&noSystemFolder, "\r\nuser32.dll!GetSystemMetricsForDpi: MISSING\r\n"}};
    for (const auto &row : rows) {
        // Code 2 stands apart from 3, which the other checks here expect for a bad command line or
        // a report that could not be created or saved.
        CHECK_EQ(Preflight::runPreflight(arguments({"--report", "report.txt"}), *row.system), 2);
        CHECK(row.system->fileContents.find(row.expectedLine) != std::string::npos);
        CHECK(row.system->fileContents.find("\r\nResult: FAIL - installation blocked.\r\n") != std::string::npos);
        CHECK_EQ(row.system->output, row.system->fileContents);
    }
}

void checkExistingFileIsLeftAlone() {
    FakeSystem system = FakeSystem::passingMachine();
    // Makes createNewFile return null for this name, as if an earlier report were still there.
    system.existingFiles.insert(native("report.txt"));
    CHECK_EQ(Preflight::runPreflight(arguments({"--report", "report.txt"}), system), 3);
    CHECK_EQ(system.output, kCreateError);
    CHECK(system.fileContents.empty());
    CHECK_EQ(system.calls.back(), "writeOutput");
    // The error goes to the console only; no write may be tried when there is no file object to
    // write to.
    CHECK(std::find(system.calls.begin(), system.calls.end(), "write") == system.calls.end());
}

void checkFailedWrites() {
    { // The write fails outright.
        FakeSystem system = FakeSystem::passingMachine();
        // The file is created, but its write returns no count at all, unlike the short write
        // below, which returns a number that is too small.
        system.failWrite = true;
        CHECK_EQ(Preflight::runPreflight(arguments({"--report", "report.txt"}), system), 3);
        CHECK_EQ(system.output, kSaveError);
        // Closing is required on the failure path as well, whether by an explicit call or by
        // destroying the file object.
        CHECK(!system.fileOpen);
    }
    { // A short write blocks the installation too; what was written stays, the report is not printed.
        FakeSystem system = FakeSystem::passingMachine();
        // The report is far longer than 10 bytes, so the write returns 10 and the run has to
        // compare that count with the full size to notice.
        system.writeLimit = 10;
        CHECK_EQ(Preflight::runPreflight(arguments({"--report", "report.txt"}), system), 3);
        // Exactly the first 10 characters of the report. A retry would have appended another
        // piece, so this also shows that the rest is not sent in a second write.
        CHECK_EQ(system.fileContents, "velmora-pr");
        CHECK_EQ(system.output, kSaveError);
        const std::vector<std::string> tail = {"write", "close", "writeOutput"};
        // The file is closed before the error is printed, the same order as on success.
        CHECK(std::vector<std::string>(system.calls.end() - 3, system.calls.end()) == tail);
    }
}

void checkSelfTestProbesNothing() {
    FakeSystem system = FakeSystem::passingMachine();
    CHECK_EQ(Preflight::runPreflight(arguments({"--self-test"}), system), 0);
    CHECK_EQ(system.output, "PASS: 11 compatibility-policy cases\r\n");
    // The whole log, so the self-test neither asks about the machine nor creates a file. Its
    // result would be the same on a machine that fails the policy.
    const std::vector<std::string> expected = {"suppressErrorDialogs", "writeOutput"};
    CHECK(system.calls == expected);
}

} // namespace

int main() {
    checkBadCommandLines();
    checkPassingReport();
    checkFailingMachinesWriteTheirReport();
    checkExistingFileIsLeftAlone();
    checkFailedWrites();
    checkSelfTestProbesNothing();
    return TestCheck::finishTest();
}
