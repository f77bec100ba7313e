#include "windowssystem.h"

#include <algorithm>
#include <limits>

// The min and max macros of windows.h would break std::numeric_limits and std::min.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace Preflight {

namespace {

// The version record RtlGetVersion fills; laid out here so its size does not depend on the SDK's headers.
struct VersionRecord {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platformId;
    WCHAR servicePack[128];
};
static_assert(sizeof(VersionRecord) == 276, "RtlGetVersion expects a 276-byte record");

using RtlGetVersionFunction = LONG(WINAPI *)(VersionRecord *);

class WindowsNewFile final : public NewFile {
public:
    explicit WindowsNewFile(HANDLE handle) : m_handle(handle) {}
    ~WindowsNewFile() override { close(); }

    std::optional<std::size_t> write(std::string_view data) override {
        if (m_handle == INVALID_HANDLE_VALUE || data.size() > std::numeric_limits<DWORD>::max())
            return std::nullopt;
        DWORD written = 0;
        if (!WriteFile(m_handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr))
            return std::nullopt;
        return static_cast<std::size_t>(written);
    }

    void close() override {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

} // namespace

void WindowsSystem::suppressErrorDialogs() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::optional<WindowsVersion> WindowsSystem::windowsVersion() {
    // GetVersionEx lies to programs without a compatibility manifest; ntdll's RtlGetVersion does not.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    FARPROC address = GetProcAddress(ntdll, "RtlGetVersion");
    if (!address)
        return std::nullopt;
    // Through the generic function pointer type, which converts to any other without a cast warning.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(address));
    VersionRecord record{};
    record.size = sizeof(VersionRecord);
    if (rtlGetVersion(&record) != 0)
        return std::nullopt;
    WindowsVersion version;
    version.major = static_cast<std::uint32_t>(record.major);
    version.minor = static_cast<std::uint32_t>(record.minor);
    version.build = static_cast<std::uint32_t>(record.build);
    return version;
}

std::uint16_t WindowsSystem::nativeArchitecture() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture;
}

std::wstring WindowsSystem::systemDirectory() {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // A result of MAX_PATH or more is the size the folder would need: it was not copied.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(buffer, length);
}

void *WindowsSystem::loadLibrary(const std::wstring &fullPath) {
    return LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool WindowsSystem::hasFunction(void *library, const char *name) {
    return GetProcAddress(static_cast<HMODULE>(library), name) != nullptr;
}

void WindowsSystem::freeLibrary(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

std::unique_ptr<NewFile> WindowsSystem::createNewFile(const NativeString &path) {
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<WindowsNewFile>(handle);
}

void WindowsSystem::writeOutput(std::string_view text) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return;
    // WriteFile, not the C runtime: a text-mode stream would turn the report's CR LF into CR CR LF.
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(output, text.data(), chunk, &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

} // namespace Preflight
