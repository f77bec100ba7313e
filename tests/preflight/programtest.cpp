// The built velmora-preflight program, run as the installer runs it: arguments in, exit code and output out.

#include "compatibilityreport.h"
#include "posixsystem.h"
#include "systemprobe.h"
#include "tempfolder.h"
#include "testcheck.h"

#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Set once in main() before any check runs. It is not const because argv needs a mutable char
// pointer to it.
std::string g_program;

// exitCode stays -1 when the pipe or the spawn fails or a signal ends the program, so none of
// these can be taken for one of the expected codes 0, 2 and 3.
struct Run {
    int exitCode = -1;
    std::string output;
};

// Spawns the program with its standard output tied to a pipe, reads that pipe to its end, then
// collects the exit code. Standard error is not captured, so it does not appear in output.
Run runProgram(const std::vector<std::string> &arguments) {
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the write end must become standard output before
    // the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<char *> argv;
    argv.push_back(g_program.data());
    // posix_spawn wants mutable strings, so the arguments are copied. The vector is not resized
    // afterwards, which keeps the pointers in argv valid, and the list has to end in a null
    // pointer.
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, g_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own copy of the write end has to go before the loop; while it is open, read()
    // would never see the end of the data and would wait forever.
    close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got = 0;
        // Reading comes before waitpid: a child that filled the pipe would block on its write, and
        // a parent already waiting for it would never empty the pipe.
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    close(pipeEnds[0]);
    return run;
}

std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkCommandLine() {
    const std::vector<std::vector<std::string>> bad = {
        {}, {"--report"}, {"--self-test", "extra"}, {"--report", "a", "b"}, {"--version"}};
    for (const std::vector<std::string> &arguments : bad) {
        const Run run = runProgram(arguments);
        CHECK_EQ(run.exitCode, 3);
        CHECK_EQ(run.output, "");
    }

    const Run selfTest = runProgram({"--self-test"});
    CHECK_EQ(selfTest.exitCode, 0);
    CHECK_EQ(selfTest.output, "PASS: 11 compatibility-policy cases\r\n");
}

void checkReport(const TempFolder &folder) {
    const std::filesystem::path path = folder.path() / "preflight-report.txt";
    const Run run = runProgram({"--report", path.string()});

    // What this machine truly is: no Windows here, so the checker writes its report and fails the machine.
    Preflight::PosixSystem system;
    // Built in this process from the same probe the program runs, so the expected text suits an
    // x86_64 machine and any other.
    const std::string expected = Preflight::buildCompatibilityReport(Preflight::probeCompatibility(system));
    CHECK_EQ(run.exitCode, 2);
    CHECK_EQ(run.output, expected);
    CHECK_EQ(readFile(path), run.output);
    // Searching backwards from position 0 can match only at the start, so this tests the first two
    // lines literally, without relying on the report builder that made the expected text.
    CHECK(run.output.rfind("velmora-preflight 1.0.0.11\r\nWindows version: could not determine\r\n", 0) == 0);

    // A second run must not touch the report the first one left.
    const Run again = runProgram({"--report", path.string()});
    // Code 3 means that no report could be made, unlike code 2, where the report was written and
    // the machine failed.
    CHECK_EQ(again.exitCode, 3);
    CHECK_EQ(again.output, "ERROR: cannot create diagnostic report; installation blocked.\r\n");
    CHECK_EQ(readFile(path), expected);

    const Run missingFolder = runProgram({"--report", (folder.path() / "no-such-folder" / "r.txt").string()});
    CHECK_EQ(missingFolder.exitCode, 3);
    CHECK_EQ(missingFolder.output, "ERROR: cannot create diagnostic report; installation blocked.\r\n");
}

} // namespace

int main(int argc, char **argv) {
    // The path of the built program is the one argument needed; without it nothing can be run.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <velmora-preflight>\n", argv[0]);
        return 2;
    }
    g_program = argv[1];
    TempFolder folder;
    CHECK(folder.isValid());
    checkCommandLine();
    if (folder.isValid())
        checkReport(folder);
    return TestCheck::finishTest();
}
