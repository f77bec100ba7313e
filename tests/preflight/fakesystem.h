/*
 * Lets the probing and report code run against a made-up machine held in plain fields, with no
 * real library or file touched. A test sets the answers, passes the object to the code under test,
 * then reads back the call log, the loaded paths, the file bytes and the console text. Calls are
 * logged before they are answered, so failed loads and refused creations show up too. Library
 * handles point into the object's own map and the file object refers back to it, so the system has
 * to outlive both.
 */
#pragma once

// A scripted stand-in for the checker's system layer: it answers from its fields and logs every call in order.

#include "systeminterface.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakeSystem final : public Preflight::SystemInterface {
public:
    // Answers.
    std::optional<Preflight::WindowsVersion> version;
    std::uint16_t architecture = Preflight::kArchitectureAmd64;
    std::wstring directory = L"C:\\Windows\\System32";
    std::map<std::wstring, std::set<std::string>> libraries; // full path -> exported functions
    std::set<Preflight::NativeString> existingFiles;
    bool failWrite = false;
    std::size_t writeLimit = std::string::npos; // bytes one write takes at most

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::wstring> loadedPaths;
    // Goes up on a successful load and down on each free, so 0 after a probe means the two
    // balance; a negative value would mean one free too many.
    int librariesHeld = 0;
    std::string fileContents;
    bool fileOpen = false;
    std::string output;

    // A machine that meets the baseline exactly: Windows 10 1809, x64, all three functions.
    static FakeSystem passingMachine() {
        FakeSystem system;
        system.version = Preflight::WindowsVersion{10, 0, 17763};
        system.libraries[L"C:\\Windows\\System32\\user32.dll"] = {"GetSystemMetricsForDpi"};
        system.libraries[L"C:\\Windows\\System32\\kernel32.dll"] = {"SetThreadDescription"};
        system.libraries[L"C:\\Windows\\System32\\d3d12.dll"] = {"D3D12SerializeVersionedRootSignature"};
        return system;
    }

    void suppressErrorDialogs() override { calls.push_back("suppressErrorDialogs"); }

    std::optional<Preflight::WindowsVersion> windowsVersion() override {
        calls.push_back("windowsVersion");
        return version;
    }

    std::uint16_t nativeArchitecture() override {
        calls.push_back("nativeArchitecture");
        return architecture;
    }

    std::wstring systemDirectory() override {
        calls.push_back("systemDirectory");
        return directory;
    }

    void *loadLibrary(const std::wstring &fullPath) override {
        calls.push_back("loadLibrary");
        loadedPaths.push_back(fullPath);
        auto found = libraries.find(fullPath);
        if (found == libraries.end())
            return nullptr;
        ++librariesHeld;
        // The address of the map's value serves as the handle, which hasFunction casts back to the
        // same set type. Map nodes do not move when others are added, so it stays good until that
        // entry is erased.
        return &found->second;
    }

    bool hasFunction(void *library, const char *name) override {
        calls.push_back(std::string("hasFunction ") + name);
        return static_cast<std::set<std::string> *>(library)->count(name) > 0;
    }

    void freeLibrary(void *) override {
        calls.push_back("freeLibrary");
        --librariesHeld;
    }

    std::unique_ptr<Preflight::NewFile> createNewFile(const Preflight::NativeString &path) override {
        calls.push_back("createNewFile");
        if (existingFiles.count(path))
            return nullptr;
        // Recording the name makes a second creation of the same path return null, even after the
        // first file is closed.
        existingFiles.insert(path);
        fileOpen = true;
        return std::make_unique<File>(*this);
    }

    void writeOutput(std::string_view text) override {
        calls.push_back("writeOutput");
        output.append(text);
    }

private:
    class File final : public Preflight::NewFile {
    public:
        explicit File(FakeSystem &system) : m_system(system) {}
        // close() returns early once fileOpen is false, so an explicit close followed by
        // destruction logs "close" just once.
        ~File() override { close(); }

        std::optional<std::size_t> write(std::string_view data) override {
            m_system.calls.push_back("write");
            if (m_system.failWrite)
                return std::nullopt;
            // With the default limit, npos, min() yields the whole size. With a limit of 10, a
            // 27-byte text stores its first 10 bytes and returns 10, which is a short write.
            const std::size_t taken = std::min(data.size(), m_system.writeLimit);
            m_system.fileContents.append(data.substr(0, taken));
            return taken;
        }

        void close() override {
            if (!m_system.fileOpen)
                return;
            m_system.calls.push_back("close");
            m_system.fileOpen = false;
        }

    private:
        FakeSystem &m_system;
    };
};
