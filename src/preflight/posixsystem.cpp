/*
 * Lets the checker run on POSIX systems, with real file creation, output and architecture
 * detection but fixed negative answers to the Windows questions. A report made through it
 * therefore ends in a failing verdict, while the self-test can still pass.
 */
#include "posixsystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Preflight {

namespace {

// Owns the descriptor it is given; -1 marks it as closed.
class PosixNewFile final : public NewFile {
public:
    explicit PosixNewFile(int descriptor) : m_descriptor(descriptor) {}
    ~PosixNewFile() override { close(); }

    std::optional<std::size_t> write(std::string_view data) override {
        if (m_descriptor < 0)
            return std::nullopt;
        const ssize_t written = ::write(m_descriptor, data.data(), data.size());
        if (written < 0)
            return std::nullopt;
        // May be less than the requested size, so the caller has to compare the two.
        return static_cast<std::size_t>(written);
    }

    void close() override {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        // The destructor calls close() again after an explicit close. Without this reset it could
        // close an unrelated file that had since received the same number.
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};

} // namespace

void PosixSystem::suppressErrorDialogs() {}

std::optional<WindowsVersion> PosixSystem::windowsVersion() {
    return std::nullopt;
}

std::uint16_t PosixSystem::nativeArchitecture() {
    utsname name{};
    if (uname(&name) != 0)
        return kArchitectureUnknown;
    // Systems name the same processor differently, so both spellings map to one code.
    if (std::strcmp(name.machine, "x86_64") == 0 || std::strcmp(name.machine, "amd64") == 0)
        return kArchitectureAmd64;
    if (std::strcmp(name.machine, "aarch64") == 0 || std::strcmp(name.machine, "arm64") == 0)
        return kArchitectureArm64;
    return kArchitectureUnknown;
}

// The empty path makes probeSystemExport answer false before it tries to load anything.
std::wstring PosixSystem::systemDirectory() {
    return {};
}

void *PosixSystem::loadLibrary(const std::wstring &) {
    return nullptr;
}

bool PosixSystem::hasFunction(void *, const char *) {
    return false;
}

void PosixSystem::freeLibrary(void *) {}

std::unique_ptr<NewFile> PosixSystem::createNewFile(const NativeString &path) {
    // O_EXCL: an existing file (or a link of that name) is never opened, let alone truncated.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    return std::make_unique<PosixNewFile>(descriptor);
}

void PosixSystem::writeOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        // A signal that arrives before any byte is written is no real failure, so the same text is
        // tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        // A pipe may take only part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace Preflight
