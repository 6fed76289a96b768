// A stand-in for the Microsoft prerequisite packages (and the programs of the demo's VAN packages),
// served under their names: it leaves what the real package leaves for the setup to find, chosen by the
// name it was saved under. Built a second
// time as prerequisite_standin_empty, which leaves nothing, for the setup's failure messages.
#include <windows.h>

#include <cwctype>
#include <string>

#ifndef TALVONA_STANDIN_LEAVES_NOTHING
namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool WriteKey(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    LONG result = ERROR_SUCCESS;
    if (name) {
        result = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// The .NET Framework 3.5 key and the assembly the inventory checks beside it.
bool LeaveDotNet35() {
    wchar_t windows[MAX_PATH];
    if (::GetWindowsDirectoryW(windows, MAX_PATH) == 0) return false;
    std::wstring folder = std::wstring(windows) + L"\\Microsoft.NET";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Framework";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\v3.5";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const HANDLE file = ::CreateFileW((folder + L"\\Microsoft.Build.Tasks.v3.5.dll").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return WriteKey(L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5", L"Install", L"1");
}

bool LeavePowerShell10() {
    return WriteKey(L"SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine", L"PowerShellVersion", L"1.0");
}

// A Visual C++ runtime package leaves its Windows Installer product, which the VAN module step looks up
// by the packed product code.
bool LeaveVisualCppRuntime(const std::wstring& name) {
    const struct {
        const wchar_t* package;
        const wchar_t* product;
    } runtimes[] = {{L"vcredist2005_x86", L"F942F94A19C0F79468FD2B85E5E8677B"},
                    {L"vcredist2005sp1_x86", L"c1c4f01781cc94c4c8fb1542c0981a2a"},
                    {L"vcredist2008_x86", L"D20352A90C039D93DBF6126ECE614057"},
                    {L"vcredist2015_x86", L"47BCE44836B9C5D359C803DB321FE94E"}};
    for (const auto& runtime : runtimes) {
        if (name.rfind(runtime.package, 0) != 0) continue;
        return WriteKey(std::wstring(L"SOFTWARE\\Classes\\Installer\\Products\\") + runtime.product, L"ProductName",
                        std::wstring(L"Microsoft Visual C++ Redistributable (stand-in of ") + runtime.package + L")");
    }
    return true;
}

}  // namespace
#endif

int wmain() {
#ifdef TALVONA_STANDIN_LEAVES_NOTHING
    return 0;
#else
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    std::wstring name = Lower(path);
    name = name.substr(name.find_last_of(L'\\') + 1);
    if (name.rfind(L"dotnetfx35", 0) == 0) return LeaveDotNet35() ? 0 : 1;
    if (name.find(L"kb926140") != std::wstring::npos || name.find(L"kb926139") != std::wstring::npos) {
        return LeavePowerShell10() ? 0 : 1;
    }
    if (name.rfind(L"vcredist", 0) == 0) return LeaveVisualCppRuntime(name) ? 0 : 1;
    // The follow-up updates, and the programs of the VAN packages, leave nothing the setup reads.
    return 0;
#endif
}
