// InstallConfig: the last installation step. Registers the installation with Windows (firewall rules,
// setup copy, uninstall entry, product values, shortcuts) and gives back the store's Config.ini.
#include "install/install_config.h"

#include "product/product.h"
#include "product/registration.h"
#include "services/ini_write.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "InstallConfig";
// The entry's values as earlier setups wrote them into the Uninstall key itself.
constexpr const char* kEntryValues[] = {"DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion",
                                        "Publisher",   "NoModify",        "NoRepair"};

bool HasKey(const IniFile& ini, const std::string& section, const std::string& key) {
    for (const std::string& name : ini.ReadSectionKeys(section)) {
        if (EqualsNoCase(name, key)) return true;
    }
    return false;
}

}  // namespace

void ConfigInstaller::CopySetupProgram(const std::string& setupCopy) {
    // Already running as the copy (a second run from the removal link's program): nothing to copy.
    if (EqualsNoCase(Os().ProgramPath(), setupCopy)) return;
    CopyFile(kStep, Os().ProgramPath(), setupCopy);
}

std::string ConfigInstaller::EntryVersion(const std::string& setupCopy) {
    // The copy is the running program's file; a copy the system cannot read a version from shows the
    // running program's version. The whole version, so that a fleet's detection rule tells two builds of
    // one month apart.
    for (const std::string& file : {setupCopy, Os().ProgramPath()}) {
        if (!Os().FileExists(file)) continue;
        if (const std::optional<FileVersion> v = Os().GetFileVersion(file)) {
            return std::to_string(v->ms >> 16) + "." + std::to_string(v->ms & 0xFFFF) + "." + std::to_string(v->ls >> 16) +
                   "." + std::to_string(v->ls & 0xFFFF);
        }
    }
    return "";
}

void ConfigInstaller::WriteUninstallEntry(const std::string& setupCopy, const std::string& installFolder) {
    const RegKey uninstall{RegRoot::LocalMachine, kUninstallKey};
    // Earlier setups wrote the entry into the Uninstall key itself; take only what is ours away.
    if (const std::optional<RegValue> name = Os().ReadValue(uninstall, "DisplayName"); name && name->text == kProductName) {
        for (const char* value : kEntryValues) Os().DeleteValue(uninstall, value);
    }
    const RegKey entry{RegRoot::LocalMachine, std::string(kUninstallKey) + "\\" + kProductFolderName};
    if (!Os().CreateKey(entry)) {
        WriteLog(kStep, FormatText("HKEY_LOCAL_MACHINE\\%s 키를 만들 수 없습니다.\r", {entry.path}) +
                            Os().SystemMessage(Os().LastError()), true);
        return;
    }
    const std::string quotedCopy = "\"" + setupCopy + "\"";
    Os().WriteValue(entry, "DisplayName", RegValue::String(kProductName));
    Os().WriteValue(entry, "UninstallString", RegValue::String(UninstallCommandLine(setupCopy, installFolder)));
    Os().WriteValue(entry, "DisplayIcon", RegValue::String(quotedCopy));
    Os().WriteValue(entry, "DisplayVersion", RegValue::String(EntryVersion(setupCopy)));
    Os().WriteValue(entry, "Publisher", RegValue::String("젠트라"));
    Os().WriteValue(entry, "NoModify", RegValue::Dword(1));
    Os().WriteValue(entry, "NoRepair", RegValue::Dword(1));
}

void ConfigInstaller::WriteProductValues(const std::string& installFolder) {
    const RegKey product{RegRoot::LocalMachine, kProductKey};
    if (!Os().CreateKey(product)) {
        WriteLog(kStep, FormatText("HKEY_LOCAL_MACHINE\\%s 키를 만들 수 없습니다.\r", {product.path}) +
                            Os().SystemMessage(Os().LastError()), true);
        return;
    }
    Os().WriteValue(product, "ZentraVelmoraPath", RegValue::String(installFolder));
    Os().WriteValue(product, "Path", RegValue::String(installFolder));
}

bool ConfigInstaller::RestoreConfigIni(const std::string& installFolder) {
    const std::string config = installFolder + kConfigFileName;
    const std::string backup = installFolder + kConfigBackupName;
    if (!Os().FileExists(backup)) return true;
    // One replacing move: the backup is the store's only real copy until it stands as Config.ini.
    if (Os().MoveFile(backup, config, true)) return true;
    const std::string failure = FormatText("'%s' 파일을 '%s'(으)로 되돌리지 못했습니다.\r", {backup, config}) +
                                Os().SystemMessage(Os().LastError());
    WriteLog(kStep, failure, true);
    ErrBox(failure, kStep);
    return false;
}

void ConfigInstaller::WriteConfigIni(const std::string& installFolder) {
    const std::string config = installFolder + kConfigFileName;
    std::string original;
    if (Os().FileExists(config)) {
        std::optional<std::string> bytes = Os().ReadFileBytes(config);
        if (!bytes) {
            throw SetupError(FormatText("'%s' 파일을 읽을 수 없습니다.\r", {config}) + Os().SystemMessage(Os().LastError()));
        }
        original = *bytes;
    }
    // The store's lines keep their bytes: only the lines of the keys written here are new.
    std::string bytes = original;
    for (const ConfigDefault& entry : ConfigDefaults()) {
        if (!HasKey(IniFile(DecodeIniBytes(Os(), bytes)), entry.section, entry.key)) {
            bytes = SetIniValueInBytes(Os(), bytes, entry.section, entry.key, entry.value);
        }
    }
    if (std::optional<std::string> dealer = DealerEntry(choices_.dealerName, choices_.dealerPhone)) {
        if ((choices_.dealerName + choices_.dealerPhone).find('|') != std::string::npos) {
            WriteLog(kStep, "설치대리점의 이름이나 전화에 있는 '|'는 두 칸을 가르는 문자여서 '/'로 바꿔 씁니다.", false);
        }
        bytes = SetIniValueInBytes(Os(), bytes, "공통", "설치대리점", *dealer);
    }
    if (bytes == original && Os().FileExists(config)) return;
    if (!Os().WriteFileBytes(config, bytes)) {
        throw SetupError(FormatText("'%s' 파일을 쓸 수 없습니다.\r", {config}) + Os().SystemMessage(Os().LastError()));
    }
}

void ConfigInstaller::StartRegistrationHelpers(const std::string& installFolder) {
    struct Helper {
        bool wanted;
        const char* file;
        const char* parameters;
    };
    const Helper helpers[] = {
        {choices_.back || choices_.pos, "Updater.exe", "velmorasetup"},
        {choices_.engine, "VelmoraTR.exe", "setup"},
    };
    // A helper the server did not deliver has nothing to register: it is not started.
    for (const Helper& helper : helpers) {
        if (helper.wanted && Os().FileExists(installFolder + helper.file)) {
            ExecuteProgram(kStep, installFolder + helper.file, helper.parameters, "", false, false);
        }
    }
}

void ConfigInstaller::MakeInstallShortcuts(const std::string& installFolder, const std::string& setupCopy) {
    for (const ShortcutRequest& link : InstallShortcuts(installFolder, setupCopy)) {
        if (!form_.MakeLinkFile(link.target, link.arguments, link.name, kProgramGroup, link.desktop, link.programGroup)) {
            ErrBox("바로가기를 만들지 못했습니다.", kStep);
            return;
        }
    }
}

bool ConfigInstaller::Run() {
    form_.SetFirewall(installFolder_, true);
    if (!choices_.back && !choices_.pos) return true;
    const std::string& installFolder = installFolder_;
    try {
        ShowProgress(kStep, "환경 설정 중...");
        const std::string setupCopy = WindowsFolder + kSetupCopyName;
        CopySetupProgram(setupCopy);
        WriteUninstallEntry(setupCopy, installFolder);
        WriteProductValues(installFolder);
        if (!RestoreConfigIni(installFolder)) return false;
        WriteConfigIni(installFolder);
        StartRegistrationHelpers(installFolder);
        MakeInstallShortcuts(installFolder, setupCopy);
        return true;
    } catch (const std::exception& e) {
        WriteLog(kStep, e.what(), true);
        ErrBox(e.what(), kStep);
        return false;
    }
}

}  // namespace talvona
