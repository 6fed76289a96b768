// The Visual C++ runtimes the VAN modules need, and how Windows Installer's products are looked up.
#include "install/van.h"

#include "product/van_tables.h"
#include "platform/platform.h"
#include "base/text.h"

namespace talvona {

namespace {
// Lists the runtime installers for an operator and Windows version, each with its switches and the
// product codes tied to it, and looks up one such code in the registry.
constexpr const char* kVc2005Sp1 = "c1c4f01781cc94c4c8fb1542c0981a2a";
constexpr const char* kVc2005 = "F942F94A19C0F79468FD2B85E5E8677B";
constexpr const char* kVc2008 = "D20352A90C039D93DBF6126ECE614057";
constexpr const char* kVc2015 = "47BCE44836B9C5D359C803DB321FE94E";
}  // namespace

std::vector<VanRuntime> VanRuntimes(int vanOrdinal, int32_t windowsMajor, int32_t windowsMinor, bool windows64bit) {
    // The first row carries both 2005 codes and the second only the SP1 code, so plain 2005 bears
    // on the first row alone.
    std::vector<VanRuntime> rows = {
        {FormatText("vcredist2005%s_x86.exe", {""}), "/q ", {kVc2005Sp1, kVc2005}},
        {FormatText("vcredist2005%s_x86.exe", {"sp1"}), "/q ", {kVc2005Sp1}},
        {"vcredist2008_x86.exe", "/q ", {kVc2008}},
    };
    if (vanOrdinal != static_cast<int>(TVanType::vanJTNET)) return rows;
    // The 2015 runtime needs the universal C runtime update, which Windows 10 already has.
    if (windowsMajor == 6) {
        // Minor 0 and 1 give 6.0 and 6.1, minor 2 and 3 give 8.0 and 8.1: 6.3 on 64-bit Windows
        // becomes "Windows8.1-KB2999226-x64.msu".
        const std::string update = "Windows" + std::to_string(windowsMinor <= 1 ? 6 : 8) + "." +
                                   std::to_string(windowsMinor % 2) + "-KB2999226-x" + (windows64bit ? "64" : "86") +
                                   ".msu";
        // An .msu is not a Windows Installer product, so the row carries the runtime's code. It
        // must stay ahead of the runtime that needs it.
        rows.push_back({update, "/quiet /norestart ", {kVc2015}});
    }
    rows.push_back({"vcredist2015_x86.exe", "/q ", {kVc2015}});
    return rows;
}

bool IsMsiProductInstalled(Platform& os, const std::string& packedCode, bool windows64bit) {
    // Finds machine-wide installs only.
    const RegKey key{RegRoot::LocalMachine, "SOFTWARE\\Classes\\Installer\\Products\\" + packedCode,
                     windows64bit ? RegView::Native64 : RegView::Normal};
    return os.ReadValue(key, "ProductName").has_value();
}

}  // namespace talvona
