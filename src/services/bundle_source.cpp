// Downloads from an offline bundle: a folder on the PC laid out as the update server is (docs/offline.md)
// stands in for the server, and every file is checked against the maker's list as a download is.
#include "product/product.h"
#include "services/downloader.h"
#include "services/file_ops.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kReasonBundleDamaged = "오프라인 설치 묶음(%s)이 손상되었습니다: %s 묶음을 다시 만드십시오.";
constexpr const char* kBundleFileMissing = "이 파일이 없습니다.";
constexpr const char* kBundleFileChanged = "제작사가 서명한 파일과 다릅니다.";
constexpr const char* kBundleFileUnreadable = "이 파일을 읽을 수 없습니다.";

}  // namespace

std::string Downloader::BundleDamaged(const std::string& what) const {
    return FormatText(kReasonBundleDamaged, {Config.UpdateBaseUrl, what});
}

bool Downloader::ListedCopy(const std::string& folderUrl, const std::string& entry, const std::string& file) {
    return MakerDigests && !FetchingSignatureFiles && Os().FileExists(file) && DownloadMatchesDigest("", folderUrl, entry, file);
}

bool Downloader::TakeFromFolder(const FolderEntry& file) {
    // The whole entry names the bundle's file: every name of its path must stay inside the bundle.
    if (!SafeLocalFileName(file.entry)) {
        WriteLog(file.logStep, FormatText("허용되지 않는 파일 이름입니다: '%s'", {file.entry}), true);
        RememberFailure(file.entry, winerr::InvalidName, "");
        return false;
    }
    const std::string source = LocalSourcePath(file.folderUrl, file.entry);
    if (!Os().FileExists(source)) {
        DownloadFailed(file.logStep, file.entry, source + ": " + kBundleFileMissing, winerr::FileNotFound,
                       BundleDamaged(kBundleFileMissing));
        return false;
    }
    const std::vector<FileEntry> found = Os().FindFiles(source);
    const int64_t length = found.size() == 1 ? static_cast<int64_t>(found[0].size) : 0;
    if (const std::string shortage = RoomShortage(file.target, length); !shortage.empty()) {
        ShortageFailed(file.logStep, file.entry, shortage, file.target, length);
        return false;
    }
    const std::optional<LocalTime> sourceDate = Os().GetFileModified(source);
    if (file.dateChecked && sourceDate) {
        const std::optional<LocalTime> localDate =
            Os().GetFileModified(file.ownFile ? Os().ProgramPath() : file.target + file.name);
        if (localDate && !LaterTime(*sourceDate, *localDate)) return true;
    }
    const std::string finalPath = file.target + (file.dateChecked && file.ownFile ? "Update_" : "") + file.name;
    const std::string entryFolder = ExtractFilePath(finalPath);
    if (entryFolder != file.target && !MakeFolder(file.stepName, entryFolder, "")) {
        DownloadFailedEntry = file.entry;
        return false;
    }
    ShowDownloadProgress(file.logStep, file.displayName, file.name);
    const std::string partPath = finalPath + ".part";
    if (!Os().CopyFile(source, partPath, false)) {
        const uint32_t error = Os().LastError();
        Os().DeleteFile(partPath);
        DownloadFailed(file.logStep, file.entry, source + ": " + Os().SystemMessage(error), error,
                       BundleDamaged(kBundleFileUnreadable));
        return false;
    }
    if (!DownloadMatchesDigest(file.stepName, file.folderUrl, file.entry, partPath)) {
        Os().DeleteFile(partPath);
        DownloadFailed(file.logStep, file.entry, FormatText("%s: 제작사 목록과 맞지 않는 파일을 지웠습니다: %s", {source, file.name}),
                       winerr::InvalidData, BundleDamaged(kBundleFileChanged));
        return false;
    }
    if (!Os().MoveFile(partPath, finalPath, true)) {
        const uint32_t error = Os().LastError();
        Os().DeleteFile(partPath);
        DownloadFailed(file.logStep, file.entry, finalPath + ": " + Os().SystemMessage(error), error, "");
        return false;
    }
    // As a download takes the server's date, a file from the bundle keeps the bundle's (the database file
    // the date of its saving).
    const bool databaseFile = !file.displayName.empty() && file.displayName == SQLDBFileLabel.Caption;
    if (!databaseFile && sourceDate) Os().SetFileModified(finalPath, *sourceDate);
    WriteLog(file.logStep, FormatText("오프라인 설치 묶음에서 가져왔습니다: %s", {source}), false);
    return true;
}

}  // namespace talvona
