// The module package's files: listed before anything is unpacked, recorded before they are written,
// unpacked without replacing what Windows or other software own in the system folder, then registered,
// imported and their driver setups run.
#include "install/van_installer.h"

#include <algorithm>

#include "product/van_tables.h"
#include "services/store_files.h"
#include "base/text.h"

namespace talvona {

namespace {

// Unpacks a module archive three times with 7-Zip: into a working folder to learn its files'
// versions, into the system folder without the files to be kept there, and into the operator's
// module folder without store files. InstallModule drives this and reads moduleListing_, so the
// listing must be filled before it runs. The record is saved once the kept files are known and
// before the last two unpackings. Entries not kept are then acted on by name, and the driver
// setups run last.
constexpr const char* kStep = "InstallVanModule";
// 7-Zip's exit code from which nothing can be relied on (1 is a warning).
constexpr uint32_t kSevenZipFatal = 2;

std::optional<uint64_t> VersionNumber(Platform& os, const std::string& file) {
    const std::optional<FileVersion> version = os.GetFileVersion(file);
    if (!version) return std::nullopt;
    return static_cast<uint64_t>(version->ms) << 32 | version->ls;
}

}  // namespace

bool VanInstaller::ListPackage(const std::string& package, ArchiveListing& listing) {
    const std::optional<std::string> output =
        Os().RunForOutput(source_ + "7za.exe", FormatText("l -slt \"%s%s\"", {source_, package}));
    if (!output) {
        const uint32_t error = Os().LastError();
        form_.WriteLog(kStep, FormatText("%s 목록을 읽을 7za.exe를 실행하지 못했습니다", {package}), true);
        Os().SetLastError(error);
        return false;
    }
    listing = ParseSevenZipListing(Os().FromAnsi(*output));
    if (!listing.complete) {
        form_.WriteLog(kStep, FormatText("%s: 7-Zip이 압축 파일의 목록을 내주지 않았습니다", {package}), true);
        form_.FailureReason = FormatText("%s: 7-Zip이 압축 파일을 읽지 못했습니다. 파일이 손상되었습니다.", {package});
        Os().SetLastError(winerr::InvalidData);
        return false;
    }
    if (!listing.refusedPath.empty()) {
        form_.WriteLog(kStep, FormatText("%s: 대상 폴더 밖을 가리키는 항목 '%s'이(가) 있어 풀지 않습니다", {package, listing.refusedPath}),
                       true);
        Os().SetLastError(winerr::InvalidName);
        return false;
    }
    return true;
}

bool VanInstaller::Unpack(const std::string& package, const std::string& target, const std::string& sub,
                          const std::vector<std::string>& skip, bool keepStoreFiles) {
    std::string parameters = FormatText("x -y -o\"%s%s\" \"%s%s\"", {target, sub, source_, package});
    for (const std::string& name : skip) parameters += FormatText(" \"-x!%s\"", {name});
    if (keepStoreFiles) {
        for (const std::string& pattern : StoreFilePatterns()) parameters += FormatText(" \"-xr!%s\"", {pattern});
    }
    if (!form_.ExecuteProgram(kStep, source_ + "7za.exe", parameters, "", false, true)) return false;
    if (form_.LastExitCode && *form_.LastExitCode >= kSevenZipFatal) {
        form_.FailureReason = FormatText("%s: 7-Zip이 압축 파일을 풀지 못했습니다(종료 코드 %s). 파일이 손상되었습니다.",
                                         {package, std::to_string(*form_.LastExitCode)});
        Os().SetLastError(winerr::InvalidData);  // the archive could not be unpacked
        return false;
    }
    return true;
}

void VanInstaller::SaveRecord(const std::vector<std::string>& names, const std::vector<std::string>& placed) {
    // "ABC.7z" is recorded as "ABC". A record that cannot be written is logged and does not stop
    // the install.
    const std::string base = modulePackage_.substr(0, modulePackage_.rfind('.'));
    const std::string record = system_ + kVanRecordName;
    if (!Os().WriteFileBytes(record, Os().ToAnsi(VanRecordText(base, names, placed)))) {
        form_.WriteLog(kStep, record + ": " + Os().SystemMessage(Os().LastError()), true);
    }
}

// Needs the package already unpacked in staging, where the new versions are read. Only top-level
// files are compared; folders are never kept, so their contents are unpacked over what exists.
std::vector<std::string> VanInstaller::KeptSystemFiles(const std::string& staging) {
    std::vector<std::string> kept;
    for (const ArchiveTopEntry& entry : moduleListing_.top) {
        const std::string existing = system_ + entry.name;
        if (entry.folder || !Os().FileExists(existing)) continue;
        const bool keep = KeepExistingSystemFile(Os().IsProtectedFile(existing), VersionNumber(Os(), existing),
                                                 VersionNumber(Os(), staging + entry.name));
        if (!keep) continue;
        form_.WriteLog(kStep, FormatText("%s: 시스템 폴더의 같거나 새로운 판 또는 보호된 파일이어서 덮어쓰지 않습니다", {existing}), false);
        kept.push_back(entry.name);
    }
    return kept;
}

bool VanInstaller::InstallModule() {
    const std::string staging = source_ + "VANDriver" + "\\";
    const std::string destination = VanModuleFolder(van_, installFolder_);
    if (destination != installFolder_) form_.MakeFolder(kStep, destination, form_.VanModuleLabel.Caption);
    form_.ShowProgress(kStep, FormatText("%s 복사 중...", {moduleTitle_}));

    // The working folder's copy comes first: it tells the versions of the files before any is written.
    auto fail = [this] {
        form_.VanModuleCheckBox.SetChecked(false);
        InstallFailedBox(moduleTitle_);
        return false;
    };
    if (!Unpack(modulePackage_, source_, "VANDriver")) {
        SaveRecord({}, {});
        return fail();
    }
    const std::vector<std::string> kept = KeptSystemFiles(staging);
    const auto isKept = [&kept](const std::string& file) {
        return std::any_of(kept.begin(), kept.end(), [&file](const std::string& name) { return EqualsNoCase(name, file); });
    };
    std::vector<std::string> written, placed;
    for (const ArchiveTopEntry& entry : moduleListing_.top) {
        if (!isKept(entry.name)) written.push_back(entry.name);
        if (entry.folder) continue;
        if (StoreFileName(entry.name)) {
            form_.WriteLog(kStep, FormatText("%s: 매장 파일 이름(%s)이어서 설치 폴더에 풀지 않습니다", {modulePackage_, entry.name}), false);
        } else {
            placed.push_back(destination + entry.name);
        }
    }
    SaveRecord(written, placed);
    if (!Unpack(modulePackage_, system_, "", kept) || !Unpack(modulePackage_, destination, "", {}, true)) return fail();

    const bool readerAuthentication = form_.VanICComboBox.Text() == IcReaderChoices[2];
    if (readerAuthentication && van_ == static_cast<int>(TVanType::vanJTNET) && Os().FileExists(installFolder_ + "NCPOS.dll")) {
        Os().DeleteFile(installFolder_ + "NCPOS.dll");
    }
    if (readerAuthentication && van_ == static_cast<int>(TVanType::vanKIS)) {
        form_.DeleteFolder(kStep, system_ + "KIS-NAGT", true);
        form_.DeleteFolder(kStep, installFolder_ + "KIS-NAGT", true);
    }

    form_.ShowProgress(kStep, FormatText("%s 설치 중...", {moduleTitle_}));
    for (const ArchiveTopEntry& entry : moduleListing_.top) {
        if (!entry.folder && !isKept(entry.name)) ActOnModuleFile(entry.name);
        // A cancel while a registry file was imported ends the step here: nothing more is started.
        if (form_.CancelRequested()) return false;
    }
    return RunDriverSetups();
}

void VanInstaller::ActOnModuleFile(const std::string& name) {
    switch (VanEntryActionOf(name)) {
        case VanEntryAction::RegisterControl:
            // Raises the error that ends the run; the record is already saved. The driver's box then names
            // the module and its operator under the system's words.
            form_.FailureReason = FormatText("%s의 컨트롤(%s)을 등록하지 못했습니다. PC를 다시 시작한 뒤 다시 설치하고, "
                                             "그래도 안 되면 VAN사에 문의하십시오.",
                                             {moduleTitle_, name});
            form_.RegisterComLibrary(system_ + name);
            form_.FailureReason.clear();
            break;
        case VanEntryAction::ImportRegistry:
            form_.ExecuteProgram(kStep, form_.SystemProgramPath("regedit.exe"),
                                 "/s " + FormatText("\"%s\"", {system_ + name}), "", false, true);
            break;
        case VanEntryAction::RemoveInterop:
            if (Os().FileExists(system_ + name)) Os().DeleteFile(system_ + name);
            if (Os().FileExists(installFolder_ + name)) Os().DeleteFile(installFolder_ + name);
            break;
        case VanEntryAction::None: break;
    }
}

bool VanInstaller::RunDriverSetups() {
    const std::string drivers = system_ + "VANDriver";
    if (!Os().DirectoryExists(drivers)) return true;
    for (const FileEntry& entry : Os().FindFiles(drivers + "\\*.exe")) {
        if (entry.name.empty() || entry.name[0] == '.' || entry.directory) continue;
        form_.ExecuteProgram(kStep, drivers + "\\" + entry.name, "", "", true, true);
        if (form_.CancelRequested()) return false;
    }
    form_.DeleteFolder(kStep, drivers, true);
    return true;
}

}  // namespace talvona
