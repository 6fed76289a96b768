// The full uninstall's removal of the install folder's files: by the install record when the
// installation kept one, so that only what the setup placed goes; without one (an older setup's
// installation), the sweep's files that no manifest names are first moved aside to a kept folder.
#include <algorithm>
#include <functional>

#include "uninstall/uninstaller.h"
#include "product/product.h"
#include "services/install_record.h"
#include "services/record_home.h"
#include "product/registration.h"
#include "services/ini_file.h"
#include "services/store_files.h"
#include "base/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Uninstall";
constexpr const char* kKeptFolderName = "Kept by the uninstall";

bool PlacedFile(const RecordEntry& entry) {
    return entry.kind == RecordKind::FilePlaced || entry.kind == RecordKind::FileReplaced;
}

}  // namespace

std::vector<std::string> ManifestFileNames(Platform& os, const std::string& folder) {
    std::vector<std::string> named = {kInstallRecordName, "DN_FileInfo.ini"};
    for (const FirewallProgram& program : FirewallPrograms()) named.push_back(program.file);
    if (const std::optional<IniFile> downloads = IniFile::Load(os, folder + "Download\\DN_FileInfo.ini")) {
        for (const std::string& key : downloads->ReadSectionKeys("DOWNLOADINFO")) named.push_back(key);
    }
    return named;
}

std::string Uninstaller::RemoveRecordedFiles(const std::string& folder, std::vector<std::string>& pending) {
    // Only the record kept where the store's users cannot write counts; an older setup's record in the
    // install folder leaves the removal to the sweep, which keeps what no manifest names.
    const RecordHome home = RecordHomeOf(Os(), folder);
    std::string problem;
    const bool trusted = TrustedRecord(Os(), home, problem);
    if (!problem.empty()) WriteLog(kStep, problem, true);
    if (!trusted) return "";
    // Only the lines the removal acts on are held.
    const std::optional<RecordText> read = ReadRecordFile(Os(), home.RecordFile(), problem, [](const RecordEntry& entry) {
        return PlacedFile(entry) || entry.kind == RecordKind::FolderCreated || entry.kind == RecordKind::RunStarted;
    });
    if (!problem.empty()) WriteLog(kStep, problem, true);
    // A record that holds no run that stayed (only this removal's mark, or runs rolled back) leaves an
    // older setup's installation to the sweep.
    const auto isRun = [](const RecordEntry& entry) { return entry.kind == RecordKind::RunStarted; };
    if (!read || std::none_of(read->entries.begin(), read->entries.end(), isRun)) return "";
    const RecordText& record = *read;
    const std::vector<std::string> linkFolders = {IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonDesktop)),
                                                  IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::CommonPrograms))};
    auto inFolder = [&](const std::string& path) { return RecordedPathWithin(path, folder) && !Os().ReachedThroughLink(path); };
    auto sharedLink = [&](const std::string& path) {
        const std::string lower = LowerAscii(path);
        if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".lnk") != 0) return false;
        for (const std::string& links : linkFolders) {
            if (links.size() > 1 && RecordedPathWithin(path, links) && !Os().ReachedThroughLink(path)) return true;
        }
        return false;
    };
    for (auto it = record.entries.rbegin(); it != record.entries.rend(); ++it) {
        // Outside the install folder only the links go: shared files (runtimes, fonts) stay for others.
        if (PlacedFile(*it) && (inFolder(it->a) || sharedLink(it->a)) && !StoreDataPath(folder, it->a) &&
            !StoreFileName(ExtractFileName(it->a)) &&
            Os().FileExists(it->a)) {
            DeleteFileOrLeave(it->a, pending);
        } else if (it->kind == RecordKind::FolderCreated && inFolder(ExcludeBackslash(it->a)) && Os().DirectoryExists(it->a) &&
                   Os().FindFiles(IncludeBackslash(it->a) + "*.*").empty()) {
            Os().RemoveDirectory(ExcludeBackslash(it->a));
        }
    }
    // The setup's own traces: its log in the folder, an older setup's record there, and the record's home.
    if (Os().DirectoryExists(folder + "Log")) DeleteTreeNoFollow(folder + "Log", pending);
    if (Os().FileExists(folder + kInstallRecordName)) DeleteFileOrLeave(folder + kInstallRecordName, pending);
    return home.RecordFile();
}

std::string Uninstaller::KeepUnnamedFiles(const std::string& folder) {
    const std::vector<std::string> named = ManifestFileNames(Os(), folder);
    auto isNamed = [&](const std::string& name) {
        for (const std::string& n : named) {
            if (EqualsNoCase(n, name)) return true;
        }
        return false;
    };
    const std::string kept = ExtractFilePath(ExcludeBackslash(folder)) + kKeptFolderName + "\\";
    bool keptAny = false;
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& from, const std::string& relative) {
        for (const FileEntry& entry : Os().FindFiles(from + "*.*")) {
            if (entry.name.empty() || entry.name[0] == '.' || entry.reparsePoint) continue;
            const std::string path = from + entry.name;
            if (entry.directory) {
                // The setup's log and the database folders are the sweep's to judge.
                if (relative.empty() && EqualsNoCase(entry.name, "Log")) continue;
                if (!HoldsDatabase(path)) walk(path + "\\", relative + entry.name + "\\");
                continue;
            }
            // The store's configuration stays where it is: the sweep keeps it for the next installation.
            const bool configuration = relative.empty() && (EqualsNoCase(entry.name, kConfigFileName) ||
                                                            EqualsNoCase(entry.name, kConfigBackupName));
            if (isNamed(entry.name) || configuration) continue;
            const std::string target = kept + relative + entry.name;
            ForceDirectories(Os(), ExtractFilePath(target));
            if (Os().MoveFile(path, target, false)) {
                keptAny = true;
                WriteLog(kStep, FormatText("설치 프로그램이 설치하지 않은 파일을 옮겨 둡니다: %s → %s", {path, target}), false);
            }
        }
    };
    walk(folder, "");
    return keptAny ? kept : "";
}

}  // namespace talvona
