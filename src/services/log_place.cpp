// Where a run's log is: in the fallback log while the run has changed nothing, in the install folder's
// Log once it has, and back in the fallback when the rollback has put the PC as it was.
#include "app/main_form.h"
#include "services/log.h"
#include "base/log_line.h"
#include "base/text.h"

namespace talvona {
namespace {

// The folders of a path that do not exist yet, deepest first.
std::vector<std::string> MissingFolders(Platform& os, const std::string& folder) {
    std::vector<std::string> missing;
    for (std::string dir = ExcludeBackslash(folder); dir.size() >= 3 && !os.DirectoryExists(dir);) {
        missing.push_back(dir);
        const std::string parent = ExcludeBackslash(ExtractFilePath(dir));
        if (parent == dir) break;
        dir = parent;
    }
    return missing;
}

}  // namespace

bool TSetupMainForm::MoveRunLog(const std::string& from, const std::string& to) {
    if (from == to || runLogLines_.empty()) return true;
    if (!AppendLogLine(to, runLogLines_)) return false;
    // The lines leave the file they waited in, which gets its bytes from before them (or goes when it
    // held nothing else); a file that has lines after them is left alone.
    const std::optional<std::string> bytes = platform_.ReadFileBytes(from);
    if (!bytes || bytes->size() < runLogLines_.size() ||
        bytes->compare(bytes->size() - runLogLines_.size(), runLogLines_.size(), runLogLines_) != 0) {
        return true;
    }
    const std::string before = bytes->substr(0, bytes->size() - runLogLines_.size());
    if (before.empty()) platform_.DeleteFile(from);
    else platform_.WriteFileBytes(from, before);
    return true;
}

void TSetupMainForm::LogInInstallFolder() {
    if (logInInstallFolder_ || UninstallMode) return;
    const std::string from = CurrentLogFile();
    logInInstallFolder_ = true;
    const std::string to = CurrentLogFile();
    if (from.empty() || to.empty() || to == from) return;
    logMadeFolders_ = MissingFolders(platform_, ExtractFilePath(to));
    if (MoveRunLog(from, to)) {
        // The fallback's folders go as well when nothing else is in them.
        const std::string waitingFolder = ExcludeBackslash(ExtractFilePath(from));
        if (platform_.RemoveDirectory(waitingFolder)) platform_.RemoveDirectory(ExcludeBackslash(ExtractFilePath(waitingFolder)));
        return;
    }
    // The install folder's Log takes no lines (a drive that cannot be written): they go on where they are,
    // as when that log stops taking them part-way.
    const uint32_t lastError = platform_.LastError();
    logMadeFolders_.clear();
    logInFallback_ = true;
    WriteLog("WriteLog", LogGoesOnHereText(to, platform_.SystemMessage(lastError)), true);
    platform_.SetLastError(lastError);
}

void TSetupMainForm::LogBackToFallback() {
    // A log whose folder was there before the run stays with the installation's earlier logs.
    if (!logInInstallFolder_ || logMadeFolders_.empty()) return;
    if (!logInFallback_) {
        const std::string from = CurrentLogFile();
        logInInstallFolder_ = false;
        if (!MoveRunLog(from, CurrentLogFile())) {
            logInInstallFolder_ = true;
            return;
        }
    }
    logInInstallFolder_ = false;
    // Only empty folders go: whatever else was put there since stays, with its folder.
    for (const std::string& folder : logMadeFolders_) platform_.RemoveDirectory(folder);
    logMadeFolders_.clear();
}

}  // namespace talvona
