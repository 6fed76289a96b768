// Copy, create and delete files and folders for the installation steps, and the free-space check.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/main_form.h"
#include "services/canonical_folder.h"
#include "services/file_ops.h"
#include "base/text.h"

namespace talvona {
namespace {

// Logged both when the operator declines to close the program holding the target and when the copy
// itself fails.
constexpr const char* kCopyFailed = "파일 복사 실패";

}  // namespace

// Climbs from the folder to its nearest existing ancestor by recursion, then creates the missing
// levels on the way back down. Levels already created stay when a deeper one fails.
bool ForceDirectories(Platform& os, const std::string& folder) {
    if (folder.empty()) throw SetupError("Unable to create directory");
    std::string dir = ExcludeBackslash(folder);
    std::string parent = ExtractFilePath(dir);
    // Ends the climb. A name under three characters, such as "C:", counts as present without being
    // looked up, and a name that is its own parent would otherwise recurse forever.
    if (dir.size() < 3 || os.DirectoryExists(dir) || parent == dir) return true;
    return ForceDirectories(os, parent) && os.CreateDirectory(dir);
}

std::string AsideFolderName(const std::string& folder, const LocalTime& now) {
    char stamp[32];
    // Zero padding makes the names sort by time. Two calls within the same second give the same
    // name.
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    return ExcludeBackslash(folder) + stamp;
}

std::string FreeSpaceRoot(const std::string& path) {
    // The cast matters because isalpha is undefined for negative char values, which bytes of
    // Korean text can be.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        return path.substr(0, 2) + "\\";
    }
    if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        if (server == std::string::npos || server == 2) return "";
        size_t share = path.find('\\', server + 1);
        // For "\\srv\data\x", server is 5 and share is 10, so root is "\\srv\data". For "\\srv\"
        // the root is no longer than server + 1, so no share is named and the result is empty.
        std::string root = share == std::string::npos ? path : path.substr(0, share);
        return root.size() > server + 1 ? root + "\\" : "";
    }
    return "";
}

bool TSetupMainForm::CopyFile(const std::string& stepName, const std::string& source, const std::string& target) {
    const std::string logStep = stepName.empty() ? "" : stepName + "-CopyFile";
    // Each yes tries the deletion again; the loop ends once the target is gone or the operator
    // says no.
    while (Os().FileExists(target) && !Os().DeleteFile(target)) {
        const std::string lowerTarget = LowerAscii(target);
        const bool library = lowerTarget.find(".ocx") != std::string::npos || lowerTarget.find(".dll") != std::string::npos;
        // A control or library in use inside the Windows folder is left as it is.
        if (library && lowerTarget.find(LowerAscii(WindowsFolder)) != std::string::npos) return true;
        const std::string question = FormatText(
            "'%s' 파일이 실행 중이거나 열려있어 설치할 수 없습니다.\r설치를 계속 하려면 해당 프로그램을 종료하고 '예'를 "
            "누르십시오.\r'아니요'를 누르면 설치가 중단됩니다.",
            {ExtractFileName(target)});
        if (!AskBox(question, logStep)) {
            if (!logStep.empty()) WriteLog(logStep, kCopyFailed, true);
            return false;
        }
    }
    // The old target is already deleted here, so a failed copy does not bring it back.
    if (Os().CopyFile(source, target, false)) return true;
    if (!logStep.empty()) WriteLog(logStep, kCopyFailed, true);
    return false;
}

bool TSetupMainForm::MakeFolder(const std::string& stepName, const std::string& folder, const std::string& caption) {
    // An empty folder falls through to ForceDirectories, whose SetupError is caught below and
    // becomes false.
    if (!folder.empty() && Os().DirectoryExists(folder)) return true;
    std::string failure;
    try {
        if (ForceDirectories(Os(), folder)) return true;
    } catch (const SetupError& e) {
        failure = e.what();
    }
    // Read before logging and the message box, since either could replace the last error.
    const uint32_t lastError = Os().LastError();
    if (!stepName.empty()) WriteLog(stepName + "-MakeFolder", failure, true);
    // An empty caption suppresses the box; HTTPDownload passes one and reports failure through its
    // result.
    if (!caption.empty()) {
        ErrBox(FormatText("%s 폴더를 만들 수 없습니다.\r", {caption}) + Os().SystemMessage(lastError), "");
    }
    return false;
}

bool TSetupMainForm::DeleteFolder(const std::string& stepName, const std::string& folder, bool wholeFolder) {
    // An empty folder would turn "*.*" into the current directory's contents: refuse it.
    if (folder.empty()) return false;
    const std::string path = ExcludeBackslash(IncludeBackslash(folder) + (wholeFolder ? "" : "*.*"));
    // Windows' classic path limit of 260 counts the terminating null, and the length tested
    // includes any "*.*".
    if (path.size() >= 260) return false;
    try {
        return Os().ShellDelete(path) == 0;
    } catch (const std::exception& e) {
        if (!stepName.empty()) WriteLog(stepName + "-DeleteFolder", e.what(), true);
        return false;
    }
}

bool AbsoluteWindowsPath(const std::string& path) {
    const auto slash = [&](size_t at) { return at < path.size() && (path[at] == '\\' || path[at] == '/'); };
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && slash(2)) return true;
    // A UNC path names a server; "\\?\" and "\\.\" are device paths, not folders a dealer types.
    return slash(0) && slash(1) && path.size() > 2 && path[2] != '?' && path[2] != '.' && !slash(2);
}

bool UsableFolder(const std::string& folder) {
    if (!AbsoluteWindowsPath(folder)) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        const char c = folder[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') return false;
        if (c == ':' && i != 1) return false;
    }
    return true;
}

std::optional<std::string> CanonicalFolder(Platform& os, const std::string& folder) {
    // Checked first, because resolving a relative path would depend on the current directory.
    if (!AbsoluteWindowsPath(folder)) return std::nullopt;
    const std::optional<std::string> full = os.FullPathName(folder);
    if (!full) return std::nullopt;
    return IncludeBackslash(os.LongPathName(*full));
}

std::optional<std::string> TSetupMainForm::CanonicalFolder(const std::string& folder) {
    // The qualifier is needed: unqualified, the name would find this member, which hides the free
    // function.
    return talvona::CanonicalFolder(Os(), folder);
}

std::string ShortageMegabytes(int64_t requiredBytes, int64_t freeBytes) {
    // In floating point: an unknown free space (-1) and a length near the maximum must not overflow.
    const double shortage = (static_cast<double>(requiredBytes) - static_cast<double>(freeBytes)) / 1024.0 / 1024.0;
    // Told only for a shortage, up to the next whole megabyte: a drive a few bytes short is never "0MB".
    return FormatThousands(std::max(1.0, std::ceil(shortage)));
}

int64_t TSetupMainForm::CheckFreeSpace(const std::string& path, int64_t requiredBytes) {
    int64_t freeBytes = -1;
    const std::string root = FreeSpaceRoot(path);
    if (!root.empty()) freeBytes = Os().FreeBytes(root).value_or(-1);
    if (requiredBytes < 0) return freeBytes;
    if (requiredBytes >= freeBytes) {
        const std::string drive = path.empty() ? "C" : (path.size() >= 2 && path[1] == ':') ? path.substr(0, 1)
                                                                                           : ExcludeBackslash(root.empty() ? path : root);
        throw SetupError(FormatText("%s:드라이브 용량이 부족합니다(%sMB 부족).", {drive, ShortageMegabytes(requiredBytes, freeBytes)}));
    }
    return freeBytes;
}

}  // namespace talvona
