/*
 * Picks the system implementation for the platform at compile time, passes it the command line
 * without the program name, and returns the checker's exit code to the shell.
 */
#include "preflightrun.h"

#include <vector>

#ifdef _WIN32
#include "windowssystem.h"
using PlatformSystem = Preflight::WindowsSystem;
#else
#include "posixsystem.h"
using PlatformSystem = Preflight::PosixSystem;
#endif

namespace {

int run(int argc, Preflight::NativeChar **argv) {
    PlatformSystem system;
    std::vector<Preflight::NativeString> arguments;
    // Starts at 1 because argv[0] is the program name, which runPreflight does not expect.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return Preflight::runPreflight(arguments, system);
}

} // namespace

// Windows hands the command line over as UTF-16 only through wmain.
#ifdef _WIN32
int wmain(int argc, wchar_t **argv) {
    return run(argc, argv);
}
#else
int main(int argc, char **argv) {
    return run(argc, argv);
}
#endif
