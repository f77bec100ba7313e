#pragma once

#include "systeminterface.h"

namespace Preflight {

// The checker on a system that is not Windows: it reports what is true here, which is that no Windows
// version, system folder or system library exists; the processor architecture and files are real.
class PosixSystem final : public SystemInterface {
public:
    void suppressErrorDialogs() override;
    std::optional<WindowsVersion> windowsVersion() override;
    std::uint16_t nativeArchitecture() override;
    std::wstring systemDirectory() override;
    void *loadLibrary(const std::wstring &fullPath) override;
    bool hasFunction(void *library, const char *name) override;
    void freeLibrary(void *library) override;
    std::unique_ptr<NewFile> createNewFile(const NativeString &path) override;
    void writeOutput(std::string_view text) override;
};

} // namespace Preflight
