// The system layer for machines other than Windows: real files, and truthful answers about this machine.

#include "posixsystem.h"
#include "systemprobe.h"
#include "tempfolder.h"
#include "testcheck.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Reads the raw bytes up to the end, so "\r\n" pairs arrive as written. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path &path, const std::string &contents) {
    // The stream is flushed and closed when it goes out of scope, so the contents are on file
    // before the caller goes on.
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void checkNewFiles(const TempFolder &folder) {
    Preflight::PosixSystem system;

    const std::filesystem::path fresh = folder.path() / "report.txt";
    std::unique_ptr<Preflight::NewFile> file = system.createNewFile(fresh.string());
    CHECK(file != nullptr);
    // The steps below dereference the pointer, so they need a guard of their own besides the check
    // above.
    if (file) {
        const std::string text = "line one\r\nline two\r\n";
        const std::optional<std::size_t> written = file->write(text);
        CHECK(written.has_value() && *written == text.size());
        file->close();
        // Once closed, the object must report failure instead of a byte count, and the comparison
        // below shows that "more" never reached the file.
        CHECK(!file->write("more").has_value());
        CHECK_EQ(readFile(fresh), text);
    }

    // An existing file is neither opened nor changed.
    const std::filesystem::path existing = folder.path() / "existing.txt";
    writeFile(existing, "keep me\n");
    CHECK(system.createNewFile(existing.string()) == nullptr);
    CHECK_EQ(readFile(existing), "keep me\n");

    // A link of that name is not followed, so nothing is created where it points.
    const std::filesystem::path target = folder.path() / "target.txt";
    const std::filesystem::path link = folder.path() / "link.txt";
    // The target does not exist, so the link dangles. An open that followed it would create
    // target.txt, which the exists() check below would reveal.
    std::filesystem::create_symlink(target, link);
    CHECK(system.createNewFile(link.string()) == nullptr);
    CHECK(!std::filesystem::exists(target));

    // A missing parent folder is not created on the way, and an empty path is refused as well;
    // both give null.
    CHECK(system.createNewFile((folder.path() / "missing" / "report.txt").string()) == nullptr);
    CHECK(system.createNewFile(std::string()) == nullptr);
}

void checkTruthfulAnswers() {
    Preflight::PosixSystem system;
    CHECK(!system.windowsVersion().has_value());
    CHECK(system.systemDirectory().empty());

    utsname name{};
    CHECK_EQ(uname(&name), 0);
    const bool x86_64 = std::strcmp(name.machine, "x86_64") == 0;
    // Compares two yes/no answers: on an x86_64 machine the code must be the AMD64 one, and on any
    // other machine it must be something else.
    CHECK_EQ(system.nativeArchitecture() == Preflight::kArchitectureAmd64, x86_64);

    // With no Windows version and no system folder, the probe has to report all three functions
    // missing. Even on x86_64, where the architecture answer is good, the policy must still
    // refuse.
    const Preflight::CompatibilityReport report = Preflight::probeCompatibility(system);
    CHECK(!report.versionKnown);
    CHECK_EQ(report.nativeX64, x86_64);
    CHECK(!report.user32Present && !report.kernel32Present && !report.d3d12Present);
    CHECK(!Preflight::passesCompatibilityPolicy(report));
}

} // namespace

int main() {
    TempFolder folder;
    CHECK(folder.isValid());
    if (folder.isValid())
        checkNewFiles(folder);
    checkTruthfulAnswers();
    return TestCheck::finishTest();
}
