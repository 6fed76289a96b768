// The setup as it runs on a Korean Windows XP SP3 (32-bit), for the restart cycle under Wine: Wine's
// kernel32.dll always carries the version of Windows 10, so this test build reports Windows XP SP3 in
// the version query, the processor architecture and kernel32.dll's file version, and sees the folders
// and the registry of a 32-bit Windows (System32 and Program Files, no SysWOW64, one registry view, the
// one other programs of the prefix write); it is otherwise the real program (scripts/test-wine-restart).
#include "host/win32/setup_program.h"

#include "base/text.h"

namespace talvona {
namespace {

constexpr uint16_t kArchitectureIntel = 0;
constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kWorkstation = 1;

// A 32-bit Windows has a single registry view: the x86-64 process's own.
RegKey OnlyView(RegKey key) {
    key.view = RegView::Native64;
    return key;
}

class WindowsXpPlatform : public Win32Platform {
public:
    bool KeyExists(const RegKey& key) override { return Win32Platform::KeyExists(OnlyView(key)); }
    bool CreateKey(const RegKey& key) override { return Win32Platform::CreateKey(OnlyView(key)); }
    bool DeleteKey(const RegKey& key) override { return Win32Platform::DeleteKey(OnlyView(key)); }
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override {
        return Win32Platform::ReadValue(OnlyView(key), name);
    }
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override {
        return Win32Platform::WriteValue(OnlyView(key), name, value);
    }
    bool DeleteValue(const RegKey& key, const std::string& name) override {
        return Win32Platform::DeleteValue(OnlyView(key), name);
    }
    std::vector<std::string> SubKeys(const RegKey& key) override { return Win32Platform::SubKeys(OnlyView(key)); }
    std::vector<std::string> ValueNames(const RegKey& key) override { return Win32Platform::ValueNames(OnlyView(key)); }
    std::optional<OsVersionReport> QueryOsVersion() override {
        OsVersionReport report;
        report.platformId = kPlatformNt;
        report.major = 5;
        report.minor = 1;
        report.build = 2600;
        report.servicePackMajor = 3;
        report.productType = kWorkstation;
        return report;
    }
    std::optional<uint16_t> NativeArchitecture() override { return kArchitectureIntel; }
    std::string GetSpecialFolder(SpecialFolder folder) override {
        if (folder == SpecialFolder::SystemX86) return IncludeBackslash(Win32Platform::GetSpecialFolder(SpecialFolder::Windows)) + "system32";
        if (folder == SpecialFolder::ProgramFiles) return Win32Platform::GetSpecialFolder(SpecialFolder::ProgramFilesNative);
        return Win32Platform::GetSpecialFolder(folder);
    }
    std::optional<FileVersion> GetFileVersion(const std::string& path) override {
        // kernel32.dll of Windows XP SP3: 5.1.2600.5512.
        if (EqualsNoCase(ExtractFileName(path), "kernel32.dll")) return FileVersion{(5u << 16) | 1u, (2600u << 16) | 5512u};
        return Win32Platform::GetFileVersion(path);
    }
};

}  // namespace
}  // namespace talvona

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    talvona::ProtectDllSearch();
    talvona::WindowsXpPlatform platform;
    return talvona::RunSetupProgram(platform, instance);
}
