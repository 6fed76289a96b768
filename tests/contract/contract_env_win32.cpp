// The contract environment on real Windows (and Wine): a fresh folder under the temporary folder, a
// fresh registry key, and a handle without sharing standing in for "another program".
#include <atomic>
#include <cstdlib>
#include <map>

#include "contract/contract_env.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "win32_support/test_files.h"

namespace talvona::contract {
namespace {

using win32::Widen;

using win32test::RemoveTree;

std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

constexpr const char* kKeyParent = "TalvonaContract";

class Win32ContractEnv : public ContractEnv {
public:
    Win32ContractEnv() {
        const std::string suffix = UniqueSuffix();
        // A Korean folder name, so that every file case also proves the UTF-16 boundary.
        scratch_ = platform_.GetSpecialFolder(SpecialFolder::Temp) + "\\계약시험-" + suffix;
        // Wine gives the suite the same process id run after run, so a folder an earlier run could not
        // remove (a program started in it had not let go yet) would come back here with its files.
        RemoveTree(Widen(scratch_));
        platform_.CreateDirectory(scratch_);
        key_ = std::string(kKeyParent) + "\\" + suffix;
    }

    ~Win32ContractEnv() override {
        for (auto& [path, handle] : held_) ::CloseHandle(handle);
        RemoveTree(Widen(scratch_));
        for (RegView view : {RegView::Normal, RegView::Native64}) {
            RemoveKey({RegRoot::LocalMachine, "SOFTWARE\\" + key_, view}, "SOFTWARE\\");
            RemoveKey({RegRoot::CurrentUser, "Software\\" + key_, view}, "Software\\");
        }
    }

    Platform& platform() override { return platform_; }
    std::string Scratch() override { return scratch_; }
    std::string ScratchKey() override { return key_; }

    void HoldOpen(const std::string& path) override {
        const HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) held_[path] = handle;
    }

    void Release(const std::string& path) override {
        const auto it = held_.find(path);
        if (it == held_.end()) return;
        ::CloseHandle(it->second);
        held_.erase(it);
    }

    bool MakeReadOnly(const std::string& path) override {
        const std::wstring wide = Widen(path);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               ::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }

    bool Is64BitOs() override {
        const auto architecture = platform_.NativeArchitecture();
        return architecture && (*architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                                *architecture == PROCESSOR_ARCHITECTURE_IA64 || *architecture == 12 /* ARM64 */);
    }

    // Built beside the suite (tests/contract/CMakeLists.txt).
    std::string HelperProgram() override {
        const std::string suite = platform_.ProgramPath();
        const std::string helper = suite.substr(0, suite.rfind('\\') + 1) + "contract_helper.exe";
        return platform_.FileExists(helper) ? helper : std::string();
    }

    // Built from tests/contract/contract-package.wxs by scripts/test-wine, named in TALVONA_TEST_MSI.
    std::string InstallerPackage() override {
        const char* package = std::getenv("TALVONA_TEST_MSI");
        return package != nullptr && platform_.FileExists(package) ? std::string(package) : std::string();
    }

private:
    // Removes the test's key and, when no other test still uses it, the shared parent.
    void RemoveKey(const RegKey& key, const std::string& base) {
        if (platform_.KeyExists(key)) platform_.DeleteKey(key);
        const RegKey parent{key.root, base + kKeyParent, key.view};
        if (platform_.KeyExists(parent) && platform_.SubKeys(parent).empty() && platform_.ValueNames(parent).empty()) {
            platform_.DeleteKey(parent);
        }
    }

    Win32Platform platform_;
    std::string scratch_;
    std::string key_;
    std::map<std::string, HANDLE> held_;
};

}  // namespace

std::unique_ptr<ContractEnv> MakeContractEnv() { return std::make_unique<Win32ContractEnv>(); }

}  // namespace talvona::contract
