// The program files step: the manifest's files for the chosen programs, downloaded, copied into the
// folder of their category, and their controls registered; then the local engine and the kiosk package.
#include "install/program_files.h"

#include <map>
#include <set>

#include "product/product.h"
#include "install/fonts_extras.h"
#include "services/record_home.h"
#include "services/file_ops.h"
#include "services/http_download.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "InstallProgram";

// The manifest's files of the chosen programs and those every installation gets, in manifest order.
std::vector<PresetFileEntry> ManifestFiles(const IniFile& manifest, bool pos, bool back) {
    std::vector<PresetFileEntry> files;
    for (const auto& [section, wanted] : {std::pair{"POS", pos}, std::pair{"BACK", back}, std::pair{"COMMON", true}}) {
        if (!wanted) continue;
        for (PresetFileEntry& entry : ProgramFileEntries(manifest, section)) files.push_back(std::move(entry));
    }
    return files;
}

}  // namespace

std::string CategoryFolder(const std::string& category, const std::string& installFolder,
                           const std::string& windowsFolder, const std::string& systemFolder) {
    const std::string upper = UpperAscii(category);
    if (upper == "WIN") return windowsFolder;
    if (upper == "SYS") return systemFolder;
    if (upper == "DLL") return installFolder + "DLL\\";
    if (upper == "DOWNLOAD") return installFolder + "Download\\";
    if (upper == "POP") return installFolder + "POP\\FORM\\";
    return installFolder;
}

bool ProgramInstaller::Run() {
    const bool pos = choices_.pos;
    const bool back = choices_.back;
    if (!pos && !back && !choices_.engine) return true;
    // A failure, and an error that ends the run (a control that cannot be registered), both take the
    // programs off the option panel and leave the engine's box disabled.
    const auto cleanUp = [this] {
        TSetupMainForm& form = form_;
        if (TSetupMainForm::Chosen(form.ProgramPosCheckBox)) form.ProgramPosCheckBox.SetChecked(false);
        if (TSetupMainForm::Chosen(form.ProgramBackCheckBox)) form.ProgramBackCheckBox.SetChecked(false);
        if (TSetupMainForm::Chosen(form.SQLEngineCheckBox)) form.SQLEngineCheckBox.Enabled = false;
    };
    CopiedRegistryFiles.clear();
    bool ok = false;
    try {
        ok = InstallProgramFiles(pos, back) && InstallLocalDatabase();
    } catch (...) {
        cleanUp();
        throw;
    }
    if (!ok) {
        cleanUp();
        return false;
    }
    InstallKiosk();
    return true;
}

bool ProgramInstaller::InstallProgramFiles(bool pos, bool back) {
    const std::string& installFolder = installFolder_;
    if (!MakeFolder(kStep, installFolder + "DLL", kProductName)) return false;
    if (!MakeFolder(kStep, installFolder + "Download", kProductName)) return false;
    if (!pos && !back) return true;

    std::optional<IniFile> manifest = form_.FetchServerPreset(kStep);
    if (!manifest) return false;
    const std::vector<PresetFileEntry> files = ManifestFiles(*manifest, pos, back);
    std::vector<std::string> entries, placed;
    for (const PresetFileEntry& file : files) {
        entries.push_back(file.entry);
        // Where the file goes, for the copy an earlier installation left there; a name that would leave its
        // folder is refused by the download before anything is looked at.
        const std::string name = LocalFileName(file.entry);
        placed.push_back(SafeLocalFileName(name) ? PlacedPath(file, installFolder) : "");
    }

    std::vector<bool> kept;
    const THTTPResult result = HTTPDownloadChanged(kStep, entries, placed, kept);
    if (result.empty() || result.size() != entries.size()) {
        ErrBox(DownloadFailedMessage(kProductName, form_.DownloadFailedEntry), kStep);
        return false;
    }
    for (size_t i = 0; i < result.size(); ++i) {
        if (!result[i]) {
            // The entry that stopped the download, which need not be the first one left missing.
            const std::string& failed = form_.DownloadFailedEntry;
            ErrBox(DownloadFailedMessage(kProductName, failed.empty() ? entries[i] : failed), kStep);
            return false;
        }
    }

    return CopyProgramFiles(files, installFolder, kept);
}

std::string ProgramInstaller::PlacedPath(const PresetFileEntry& file, const std::string& installFolder) const {
    return CategoryFolder(file.category, installFolder, WindowsFolder, SystemFolder) + LocalFilePath(LocalFileName(file.entry));
}

std::map<std::string, DriveRoom> ProgramFilesRoom(Platform& os, const std::vector<PresetFileEntry>& files,
                                                  const std::string& installFolder, const std::string& windowsFolder,
                                                  const std::string& systemFolder, const std::string& asideFolder,
                                                  const FileLength& lengthOf) {
    std::map<std::string, DriveRoom> needed;
    // A file the copy replaces is first copied aside into the install record's home: that copy takes room
    // on the home's drive.
    const std::string asideRoot = LowerAscii(FreeSpaceRoot(asideFolder));
    needed[asideRoot].folder = asideFolder;
    for (const PresetFileEntry& file : files) {
        const std::string name = LocalFilePath(LocalFileName(file.entry));
        const std::string folder = CategoryFolder(file.category, installFolder, windowsFolder, systemFolder);
        const std::optional<int64_t> length = lengthOf(file);
        const std::string root = LowerAscii(FreeSpaceRoot(folder));
        if (!length || root.empty()) continue;
        DriveRoom& drive = needed[root];
        if (drive.folder.empty()) drive.folder = folder;
        drive.bytes += *length;
        const std::vector<FileEntry> replaced = os.FindFiles(folder + name);
        if (replaced.size() == 1 && !replaced[0].directory) needed[asideRoot].bytes += static_cast<int64_t>(replaced[0].size);
    }
    return needed;
}

bool ProgramInstaller::RoomOnEveryDrive(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                                        const FileLength& lengthOf, const std::string& stepName) {
    const std::string aside = RecordHomeOf(Os(), installFolder).AsideFolder();
    for (const auto& [root, drive] : ProgramFilesRoom(Os(), files, installFolder, WindowsFolder, SystemFolder, aside, lengthOf)) {
        if (drive.bytes == 0) continue;
        try {
            form_.CheckFreeSpace(drive.folder, drive.bytes);
        } catch (const SetupError& e) {
            ErrBox(e.what(), stepName);
            return false;
        }
    }
    return true;
}

bool ProgramInstaller::RoomForCopies(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                                     const std::vector<bool>& kept) {
    // The bytes each drive takes, all counted before the first copy: a drive that fills half-way would
    // leave the dealer a copy error in place of the drive and the room it needs. A kept file takes none.
    std::set<const PresetFileEntry*> keptFiles;
    for (size_t i = 0; i < files.size() && i < kept.size(); ++i) {
        if (kept[i]) keptFiles.insert(&files[i]);
    }
    return RoomOnEveryDrive(files, installFolder, [this, &keptFiles](const PresetFileEntry& file) -> std::optional<int64_t> {
        if (keptFiles.count(&file)) return std::nullopt;
        const std::vector<FileEntry> source = Os().FindFiles(SourceFolder + LocalFilePath(LocalFileName(file.entry)));
        if (source.size() != 1) return std::nullopt;
        return static_cast<int64_t>(source[0].size);
    }, kStep);
}

bool ProgramInstaller::RoomBeforeTheRun(const std::string& stepName) {
    if (!choices_.pos && !choices_.back) return true;
    // Without the manifest the room cannot be told here: the step fetches it again and tells its failure.
    const std::optional<IniFile> manifest = form_.FetchServerPreset(stepName, true);
    if (!manifest) return true;
    // A file whose length the server does not say is left to the copy's own check; after the first such
    // file no more are asked (a server gone or a file missing ends the step's download anyway).
    const std::vector<PresetFileEntry> files = ManifestFiles(*manifest, choices_.pos, choices_.back);
    bool answering = true;
    return RoomOnEveryDrive(files, installFolder_, [this, &answering](const PresetFileEntry& file) {
        const std::optional<int64_t> length = answering ? form_.Downloads.AnnouncedLength(file.entry, "") : std::nullopt;
        answering = length.has_value();
        return length;
    }, stepName);
}

bool ProgramInstaller::CopyProgramFiles(const std::vector<PresetFileEntry>& files, const std::string& installFolder,
                                        const std::vector<bool>& kept) {
    if (!RoomForCopies(files, installFolder, kept)) return false;
    std::string lastFolder;
    for (size_t i = 0; i < files.size(); ++i) {
        const PresetFileEntry& file = files[i];
        const std::string name = LocalFilePath(LocalFileName(file.entry));
        const std::string folder = CategoryFolder(file.category, installFolder, WindowsFolder, SystemFolder);
        lastFolder = folder;
        // A file already the listed one stays as it is: not copied, not registered again; a registry file
        // among them is still imported, as after a copy, so that the registry ends as a full run leaves it.
        if (i < kept.size() && kept[i]) {
            if (RegistryFileToImport(ExtractFileName(name))) CopiedRegistryFiles.push_back(folder + name);
            continue;
        }
        if (UpperAscii(file.category) == "POP") MakeFolder(kStep, folder, kProductName);
        // An entry with a sub-path keeps it below its category folder.
        if (name.find('\\') != std::string::npos && !MakeFolder(kStep, ExtractFilePath(folder + name), kProductName)) return false;
        ShowProgress(kStep, FormatText("%s 복사 중...", {kProductName}));
        if (!CopyFile(kStep, SourceFolder + name, folder + name)) {
            const uint32_t error = Os().LastError();
            ErrBox(FormatText("%s(%s) 파일을 복사하지 못했습니다.\r", {kProductName, name}) + Os().SystemMessage(error), kStep);
            return false;
        }
        WriteLog(kStep, FormatText("복사: %s -> %s", {SourceFolder + name, folder + name}), false);
        if (RegistryFileToImport(ExtractFileName(name))) CopiedRegistryFiles.push_back(folder + name);
        if (LowerAscii(name).find(".ocx") != std::string::npos) {
            RegisterComLibrary(folder + name);
            WriteLog(kStep, FormatText("등록: %s", {folder + name}), false);
        }
    }
    // A missing manual is no failure, so it is not reported as one either.
    if (Os().FileExists(lastFolder + "manual.chm")) CopyFile(kStep, lastFolder + "manual.chm", lastFolder + "매뉴얼.chm");
    return true;
}

}  // namespace talvona
