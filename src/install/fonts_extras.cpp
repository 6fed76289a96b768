// The fonts the programs draw with, and the extras the store PC needs beside them: the Windows themes
// on XP, the remote-support control, the Visual C++ 7.1 runtime, the manifest's registry files and the
// TCP/IP parameters. Neither step stops the run: every failure inside them is only logged.
#include "install/fonts_extras.h"

#include <iterator>

#include "install/fonts_extras_steps.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kFontStep = "InstallFont";
constexpr const char* kEtcStep = "InstallEtc";
constexpr const char* kFontsDisplayName = "글꼴";

// The Fonts key is one key for both registry views on 64-bit Windows; the 64-bit view reaches it there
// without redirection, and on 32-bit Windows the normal view is the only one.
RegKey FontsKey(bool windows64bit) {
    return {RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
            windows64bit ? RegView::Native64 : RegView::Normal};
}

// The text data of every value under the Fonts key.
std::vector<std::string> FontKeyData(Platform& os, const RegKey& key) {
    std::vector<std::string> data;
    for (const std::string& name : os.ValueNames(key)) {
        const std::optional<RegValue> value = os.ReadValue(key, name);
        if (value && (value->type == RegType::String || value->type == RegType::ExpandString)) data.push_back(value->text);
    }
    return data;
}

// Whether every file of a download is there.
bool AllFetched(const std::vector<bool>& result, size_t count) {
    if (result.size() != count) return false;
    for (bool fetched : result) {
        if (!fetched) return false;
    }
    return true;
}

}  // namespace

bool FontInstaller::Run() {
    if (!programsChosen_) return true;
    const RegKey fontsKey = FontsKey(Windows64bit);
    const std::vector<std::string> data = FontKeyData(Os(), fontsKey);
    std::vector<const FontRow*> missing;
    for (const FontRow& row : FontRows()) {
        if (!FontRegistered(data, row.fontFile)) missing.push_back(&row);
    }
    // With every font there the PC is left exactly as it is, font smoothing included.
    if (missing.empty()) return true;

    const std::string shellFonts = Os().GetSpecialFolder(SpecialFolder::Fonts);
    const std::string fontsFolder = IncludeBackslash(shellFonts.empty() ? WindowsFolder + "Fonts" : shellFonts);
    for (const FontRow* row : missing) {
        if (!HTTPDownloadFile(kFontStep, kFontsDisplayName, row->serverFile, true, Config.CommonFolderUrl(), "")) continue;
        if (*row->valueName == '\0') {
            ExecuteProgram(kFontStep, SourceFolder + row->serverFile, "/q ", kFontsDisplayName, true, true);
        } else {
            InstallFontFile(row->serverFile, row->fontFile, row->valueName, fontsFolder, fontsKey);
        }
    }

    for (const RegKey& desktop : {RegKey{RegRoot::CurrentUser, "Control Panel\\Desktop"},
                                  RegKey{RegRoot::Users, ".DEFAULT\\Control Panel\\Desktop"}}) {
        if (!Os().KeyExists(desktop)) continue;
        Os().WriteValue(desktop, "FontSmoothing", RegValue::String("2"));
        Os().WriteValue(desktop, "FontSmoothingType", RegValue::Dword(2));
    }
    return true;
}

void FontInstaller::InstallFontFile(const std::string& sourceName, const std::string& fontFile,
                                    const std::string& valueName, const std::string& fontsFolder, const RegKey& fontsKey) {
    if (!Os().DirectoryExists(fontsFolder)) return;
    const std::string target = fontsFolder + fontFile;
    ShowProgress(kFontStep, FormatText("%s 복사 중...", {kFontsDisplayName}));
    CopyFile(kFontStep, SourceFolder + sourceName, target);
    // A registered name without its file would make Windows look for a font that is not there.
    if (!Os().FileExists(target)) {
        WriteLog(kFontStep, FormatText("글꼴 폴더에 %s 파일이 없어 등록하지 않습니다.", {fontFile}), true);
        return;
    }
    if (Os().KeyExists(fontsKey)) Os().WriteValue(fontsKey, valueName, RegValue::String(fontFile));
    ShowProgress(kFontStep, FormatText("%s 설치 중...", {kFontsDisplayName}));
    try {
        // The full path, so that a file of the same name in the current folder is never loaded instead.
        if (Os().AddFontResource(target) > 0) {
            Os().BroadcastFontChange();
        } else {
            WriteLog(kFontStep, FormatText("%s 글꼴을 불러오지 못했습니다. %s", {target, Os().SystemMessage(Os().LastError())}), true);
        }
    } catch (const SetupError& e) {
        WriteLog(kFontStep, e.what(), true);
    }
}

bool ExtrasInstaller::Run() {
    if (!programsChosen_) return true;
    if (ThemesWanted(WindowsMajorVersion, WindowsMinorVersion, WindowsServer)) InstallThemes();
    InstallRemoteSupport();
    InstallRuntimeDlls();
    ImportRegistryFiles();

    const RegKey tcpip{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"};
    if (Os().KeyExists(tcpip)) {
        for (const DwordSetting& setting : TcpIpSettings()) Os().WriteValue(tcpip, setting.name, RegValue::Dword(setting.data));
    }
    return true;
}

void ExtrasInstaller::InstallThemes() {
    const std::string displayName = "Windows Themes";
    if (!AllFetched(HTTPDownload(kEtcStep, displayName, {"7za.exe", "Themes.7z"}, true, Config.CommonFolderUrl(), ""), 2)) return;
    const std::string folder = WindowsFolder + "Resources\\Themes";
    MakeFolder(kEtcStep, folder, "");
    if (!Os().DirectoryExists(folder)) return;
    ShowProgress(kEtcStep, FormatText("%s 복사 중...", {displayName}));
    ExecuteProgram(kEtcStep, SourceFolder + "7za.exe", ThemesUnpackParameters(folder, SourceFolder, "Themes.7z"), "", false, true);
}

void ExtrasInstaller::InstallRemoteSupport() {
    const std::string displayName = "원격 지원 프로그램";
    const std::string control = kRemoteSupportControl;
    const std::string information = kRemoteSupportInformation;
    if (!AllFetched(HTTPDownload(kEtcStep, displayName, {control, information}, true, Config.CommonFolderUrl(), ""), 2)) return;
    const std::string folder = WindowsFolder + kRemoteSupportFolder + "\\";
    MakeFolder(kEtcStep, folder, "");
    if (!Os().DirectoryExists(folder)) return;
    ShowProgress(kEtcStep, FormatText("%s 설치 중...", {displayName}));
    if (!CopyFile(kEtcStep, SourceFolder + control, folder + control)) return;
    if (!CopyFile(kEtcStep, SourceFolder + information, folder + information)) return;
    // The control is optional: a registration that fails must not cost the store its configuration,
    // firewall rules, uninstall entry and links, which all come after this step.
    try {
        RegisterComLibrary(folder + control);
    } catch (const SetupError& e) {
        WriteLog(kEtcStep, FormatText("%s 등록 실패: %s", {displayName, e.what()}), true);
    }
}

void ExtrasInstaller::InstallRuntimeDlls() {
    const std::string displayName = "필수 DLL";
    const std::vector<std::string> files(std::begin(kRuntimeDlls), std::end(kRuntimeDlls));
    if (!AllFetched(HTTPDownload(kEtcStep, displayName, files, true, Config.CommonFolderUrl(), ""), files.size())) return;
    const std::string folder = RuntimeDllFolder(WindowsMajorVersion, WindowsMinorVersion, WindowsFolder, SystemFolder);
    ShowProgress(kEtcStep, FormatText("%s 설치 중...", {displayName}));
    for (const std::string& file : files) {
        if (!Os().FileExists(folder + file)) CopyFile(kEtcStep, SourceFolder + file, folder + file);
    }
}

void ExtrasInstaller::ImportRegistryFiles() {
    // Only what the manifest placed in the install folder in this run: a store's own .reg files in the
    // same folder are neither imported into the registry nor deleted.
    const std::string& installFolder = installFolder_;
    for (const std::string& path : copiedRegistryFiles_) {
        const std::string name = ExtractFileName(path);
        if (!EqualsNoCase(ExtractFilePath(path), installFolder) || !RegistryFileToImport(name)) continue;
        if (ExecuteProgram(kEtcStep, SystemProgramPath("regedit.exe"), "/s " + FormatText("\"%s%s\"", {installFolder, name}),
                           "", false, true)) {
            Os().DeleteFile(installFolder + name);
        }
    }
}

}  // namespace talvona
