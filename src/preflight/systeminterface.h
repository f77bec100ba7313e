#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Preflight {

// Command-line arguments and paths as the platform hands them over: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// Processor architecture codes of the native system information.
inline constexpr std::uint16_t kArchitectureAmd64 = 9;
inline constexpr std::uint16_t kArchitectureArm64 = 12;
inline constexpr std::uint16_t kArchitectureUnknown = 0xFFFF;

// A file this run created; closed on destruction when close() was not called.
class NewFile {
public:
    virtual ~NewFile() = default;
    // One write call; the number of bytes written, or nothing when the write failed.
    virtual std::optional<std::size_t> write(std::string_view data) = 0;
    virtual void close() = 0;
};

// Every operating-system call of the checker goes through here, so that all of its logic runs against a fake.
class SystemInterface {
public:
    virtual ~SystemInterface() = default;

    // Keeps the system from showing error boxes when a library cannot be loaded.
    virtual void suppressErrorDialogs() = 0;
    // The running Windows version; nothing when it cannot be read.
    virtual std::optional<WindowsVersion> windowsVersion() = 0;
    virtual std::uint16_t nativeArchitecture() = 0;
    // The Windows system folder; empty when it cannot be read.
    virtual std::wstring systemDirectory() = 0;
    // Loads the library at exactly this path; null when it does not load.
    virtual void *loadLibrary(const std::wstring &fullPath) = 0;
    virtual bool hasFunction(void *library, const char *name) = 0;
    virtual void freeLibrary(void *library) = 0;
    // Creates the file only when it does not exist yet; null when it cannot be created.
    virtual std::unique_ptr<NewFile> createNewFile(const NativeString &path) = 0;
    // Standard output, bytes unchanged.
    virtual void writeOutput(std::string_view text) = 0;
};

} // namespace Preflight
