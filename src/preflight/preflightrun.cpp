/*
 * Maps the command line to a self-test or a report run and turns the outcome into an exit code. A
 * report run probes, builds the text, saves it and only then prints it, so a report that could not
 * be saved is never shown as a result.
 */
#include "preflightrun.h"

#include "compatibilityreport.h"
#include "exitcodes.h"
#include "selftest.h"
#include "systemprobe.h"

#include <string>
#include <string_view>

namespace Preflight {

namespace {

// Option names are plain ASCII, so widening each character is enough to compare them with UTF-16
// arguments on Windows.
bool isOption(const NativeString &argument, std::string_view option) {
    if (argument.size() != option.size())
        return false;
    for (std::size_t i = 0; i < option.size(); ++i) {
        if (argument[i] != static_cast<NativeChar>(option[i]))
            return false;
    }
    return true;
}

} // namespace

int runReport(const NativeString &reportPath, SystemInterface &system) {
    system.suppressErrorDialogs();
    const CompatibilityReport report = probeCompatibility(system);
    const std::string text = buildCompatibilityReport(report);

    std::unique_ptr<NewFile> file = system.createNewFile(reportPath);
    if (!file) {
        system.writeOutput("ERROR: cannot create diagnostic report; installation blocked.\r\n");
        return kExitBlocked;
    }
    const std::optional<std::size_t> written = file->write(text);
    // Closed before the result is judged, so the file is released on the failure path too.
    file->close();
    // A short write counts as a failure, because a truncated report must not lead to a pass.
    if (!written || *written != text.size()) {
        system.writeOutput("ERROR: cannot save diagnostic report; installation blocked.\r\n");
        return kExitBlocked;
    }
    system.writeOutput(text);
    return passesCompatibilityPolicy(report) ? kExitPass : kExitFail;
}

int runPreflight(const std::vector<NativeString> &arguments, SystemInterface &system) {
    if (arguments.size() == 1 && isOption(arguments[0], "--self-test"))
        return runSelfTest(system);
    if (arguments.size() == 2 && isOption(arguments[0], "--report"))
        return runReport(arguments[1], system);
    return kExitBlocked;
}

} // namespace Preflight
