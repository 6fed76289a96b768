// The dealer presets of the local TalvonaSetup.ini, put next to the setup program by the dealer.
#include "app/main_form.h"
#include "app/preset_file.h"
#include "product/product.h"
#include "services/ini_file.h"
#include "services/package_signing.h"
#include "base/text.h"

namespace talvona {

void TSetupMainForm::LoadDealerPresets() {
    // The file name without a folder: the process's current directory, as the profile functions look.
    const std::string path = Os().CurrentDirectory() + "\\TalvonaSetup.ini";
    if (!Os().FileExists(path)) return;
    const std::optional<IniFile> ini = IniFile::Load(Os(), path);
    if (!ini) return;
    ProxyNameEdit.Text = ini->ReadString("설치대리점", "이름", "");
    ProxyPhoneEdit.Text = ini->ReadString("설치대리점", "전화", "");
}

}  // namespace talvona

namespace talvona {

std::vector<PresetFileEntry> ProgramFileEntries(const IniFile& preset, const std::string& section) {
    std::vector<PresetFileEntry> entries;
    for (const std::string& key : preset.ReadSectionKeys(section)) {
        entries.push_back({key, preset.ReadString(section, key, "APP")});
    }
    return entries;
}

void ReadVanPackages(const IniFile& preset, std::vector<std::string>& vanList, std::vector<std::string>& vanFile) {
    vanList.clear();
    vanFile.clear();
    for (const std::string& key : preset.ReadSectionKeys("VAN")) {
        vanList.push_back(key);
        vanFile.push_back(preset.ReadString("VAN", key, key));
    }
}

std::optional<IniFile> TSetupMainForm::FetchServerPreset(const std::string& stepName, bool quiet) {
    const std::string file = kPresetFileName;
    const auto fail = [&](const std::string& message) -> std::optional<IniFile> {
        if (quiet) WriteLog(stepName, message, true);
        else ErrBox(message, stepName);
        return std::nullopt;
    };
    // The preset file is a download like any other: a digest list that failed its checks stops it too.
    if (!Downloads.UpdateKey().empty() && !Downloads.PrepareDownloadCheck(stepName, SourceFolder)) {
        return fail(FormatText(kDownloadFailedMessage, {kProductName, file}));
    }
    {
        // Every fetch replaces the copy in the working folder: no date check. The file carries a
        // signature of its own, checked below, so the digest list need not name it.
        ScopedFlag unlisted(Downloads.FetchingSignatureFiles);
        HTTPDownloadFile(stepName, kProductName, file, false, "", SourceFolder);
    }
    std::optional<IniFile> preset;
    if (Os().FileExists(SourceFolder + file)) preset = IniFile::Load(Os(), SourceFolder + file);
    if (!preset) return fail(DownloadFailedMessage(kProductName, file));
    if (!Downloads.ServerPresetSigned(stepName)) return fail(FormatText(kUnsignedPresetMessage, {file}));
    return preset;
}

}  // namespace talvona
