// Fetching packages from the update server into a folder, with the progress bar and cancel.
#include "services/http_download.h"

#include "app/main_form.h"
#include "services/text.h"

namespace talvona {
namespace {

constexpr int kAttempts = 3;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kHeadReadTimeoutMs = 1000;
constexpr int kGetReadTimeoutMs = 600000;
constexpr int kMaxRedirects = 5;
// A body of unknown length stops before it leaves the drive less than this much room.
constexpr int64_t kDownloadReserveBytes = 32LL * 1024 * 1024;
// How often a body of unknown length looks at the free space.
constexpr int64_t kFreeSpaceCheckBytes = 4LL * 1024 * 1024;

bool Later(const LocalTime& a, const LocalTime& b) {
    const auto key = [](const LocalTime& t) {
        return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
    };
    return key(a) > key(b);
}

// Puts the window into its download state, and back on every way out.
class DownloadWindowState {
public:
    explicit DownloadWindowState(TSetupMainForm& form) : form_(form) {
        form_.CloseButton.Enabled = true;
        form_.CloseButton.Caption = "취소";
        form_.SystemMenu = true;
        form_.ProgressBar.Visible = true;
    }
    ~DownloadWindowState() {
        form_.CloseButton.Enabled = false;
        form_.CloseButton.Caption = "닫기";
        form_.SystemMenu = false;
        form_.ProgressBar.Visible = false;
    }

private:
    TSetupMainForm& form_;
};

}  // namespace

HttpResponse TSetupMainForm::HeadWithinServer(std::string& url, const std::string& baseUrl) {
    // Redirects are followed here, and only within the update server: a redirect elsewhere would
    // hand the setup a program from any host.
    const std::string allowed = UrlOrigin(Config.UpdateBaseUrl.empty() ? baseUrl : Config.UpdateBaseUrl);
    for (int hop = 0;; ++hop) {
        HttpResponse head = Os().HttpHead(url, {kConnectTimeoutMs, kHeadReadTimeoutMs, false});
        if (head.status < 300 || head.status >= 400 || !head.error.empty()) return head;
        const std::string next = ResolveLocation(url, head.location);
        if (head.location.empty() || allowed.empty() || UrlOrigin(next) != allowed) {
            head.error = FormatText("다른 서버로의 이동을 따르지 않습니다: %s", {head.location});
            return head;
        }
        if (hop == kMaxRedirects) {
            head.error = "too many redirects";
            return head;
        }
        url = next;
    }
}

bool TSetupMainForm::BodyMayGrow(BodyGuard& guard, int64_t received) {
    if (guard.announced >= 0) {
        if (received <= guard.announced) return true;
        guard.failure = "body longer than its Content-Length";
        return false;
    }
    if (received < guard.nextCheck) return true;
    guard.nextCheck = received + kFreeSpaceCheckBytes;
    const std::string root = FreeSpaceRoot(guard.folder);
    const std::optional<int64_t> freeBytes = root.empty() ? std::nullopt : Os().FreeBytes(root);
    if (!freeBytes || *freeBytes >= kDownloadReserveBytes) return true;
    const std::string drive = root.size() >= 2 && root[1] == ':' ? root.substr(0, 1) : ExcludeBackslash(root);
    guard.failure = FormatText("%s:드라이브 용량이 부족합니다.", {drive});
    guard.diskFull = true;
    return false;
}

void TSetupMainForm::HTTPWork(int64_t workCount) {
    ProgressBar.Position = workCount;
    ShowDownloadedBytes(workCount);
    Os().ProcessMessages();
}

THTTPResult TSetupMainForm::HTTPDownload(const std::string& stepName, const std::string& displayName,
                                         const std::vector<std::string>& entries, bool dateCheck,
                                         const std::string& folderUrl, const std::string& targetFolder) {
    const std::string logStep = stepName + "-HTTPDownload";
    DownloadFailedEntry.clear();
    std::vector<std::string> names;
    for (const std::string& entry : entries) names.push_back(LocalFileName(entry));
    // An entry may only name a file inside the target folder.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!SafeLocalFileName(names[i])) {
            WriteLog(logStep, FormatText("허용되지 않는 파일 이름입니다: '%s'", {names[i]}), true);
            DownloadFailedEntry = entries[i];
            Os().SetLastError(winerr::InvalidName);
            return THTTPResult(entries.size(), false);
        }
        names[i] = LocalFilePath(names[i]);
    }
    const std::string target = IncludeBackslash(targetFolder.empty() ? SourceFolder : targetFolder);
    if (!MakeFolder(stepName, target, "")) return {};
    if (!PrepareDownloadCheck(stepName, target)) {
        DownloadFailedEntry = entries.empty() ? "" : entries[0];
        return THTTPResult(entries.size(), false);
    }

    const std::string baseUrl = folderUrl.empty() ? Config.ProductFolderUrl() : folderUrl;
    const std::string programName = LowerAscii(ExtractFileName(Os().ProgramPath()));
    THTTPResult result;
    for (size_t i = 0; i < names.size(); ++i) {
        // With a maker's key, a local copy counts only when it is the one listed; any other is fetched again.
        const std::string local = target + names[i];
        result.push_back(LowerAscii(names[i]) == programName ||
                         (Os().FileExists(local) && DownloadMatchesDigest("", baseUrl, entries[i], local)));
    }
    DownloadWindowState windowState(*this);
    LocalTime serverDate = Os().Now();
    int64_t announcedLength = -1;

    for (size_t i = 0; i < entries.size(); ++i) {
        std::string url = EntryUrl(baseUrl, entries[i]);
        for (int attempt = 1;; ++attempt) {
            HttpResponse head = HeadWithinServer(url, baseUrl);
            std::string failure = head.Ok() ? "" : url + ": " + (head.error.empty() ? "HTTP " + std::to_string(head.status) : head.error);
            if (failure.empty()) {
                ProgressBar.Max = head.contentLength;
                try {
                    CheckFreeSpace(target, head.contentLength);
                } catch (const SetupError& e) {
                    failure = e.what();
                }
            }
            if (failure.empty()) {
                ProgressBar.Position = 0;
                if (head.lastModified) serverDate = *head.lastModified;
                announcedLength = head.contentLength;
                break;
            }
            WriteLog(logStep, failure, true);
            if (head.status == 404) {
                DownloadFailedEntry = entries[i];
                Os().SetLastError(winerr::FileNotFound);
                return result;
            }
            if (attempt == kAttempts) {
                DownloadFailedEntry = entries[i];
                Os().SetLastError(winerr::NetUnexpected);
                return result;
            }
        }

        bool ownFile = false;
        if (dateCheck && result[i]) {
            ownFile = LowerAscii(names[i]) == programName;
            const std::optional<LocalTime> localDate = Os().GetFileModified(ownFile ? Os().ProgramPath() : target + names[i]);
            if (localDate && !Later(serverDate, *localDate)) continue;
        }

        const std::string finalPath = target + (ownFile ? "Update_" : "") + names[i];
        // An entry with a sub-path keeps it below the target folder.
        if (!MakeFolder(stepName, ExtractFilePath(finalPath), "")) {
            DownloadFailedEntry = entries[i];
            return result;
        }
        // The body goes to a temporary file beside its place and takes the file's name only when complete.
        const std::string partPath = finalPath + ".part";
        for (int attempt = 1;; ++attempt) {
            ShowDownloadProgress(logStep, displayName, names[i]);
            BodyGuard guard{announcedLength, target};
            HttpResponse get = Os().HttpGet(url, {kConnectTimeoutMs, kGetReadTimeoutMs, false}, partPath,
                                            [this, &guard](int64_t received) {
                                                HTTPWork(received);
                                                return Tag != 1 && BodyMayGrow(guard, received);
                                            });
            if (Tag == 1) {
                Os().DeleteFile(partPath);
                WriteLog(logStep, FormatText("작업자가 창을 닫아 다운로드를 취소했습니다: %s", {names[i]}), false);
                DownloadCancelled = true;
                return result;
            }
            std::string failure = !guard.failure.empty() ? url + ": " + guard.failure
                                  : get.Ok()              ? ""
                                                          : url + ": " + (get.error.empty() ? "HTTP " + std::to_string(get.status) : get.error);
            if (failure.empty() && !DownloadMatchesDigest(stepName, baseUrl, entries[i], partPath)) {
                // A package that is not the maker's is never kept; fetching it again would bring the same.
                Os().DeleteFile(partPath);
                WriteLog(logStep, FormatText("제작사 목록과 맞지 않는 파일을 지웠습니다: %s", {names[i]}), true);
                DownloadFailedEntry = entries[i];
                Os().SetLastError(winerr::InvalidData);
                return result;
            }
            if (failure.empty() && !Os().MoveFile(partPath, finalPath, true)) {
                failure = finalPath + ": " + Os().SystemMessage(Os().LastError());
            }
            if (failure.empty()) {
                // The database file keeps the date of its saving; every other file takes the server's.
                const bool databaseFile = !displayName.empty() && displayName == SQLDBFileLabel.Caption;
                if (!databaseFile) Os().SetFileModified(finalPath, serverDate);
                result[i] = true;
                break;
            }
            Os().DeleteFile(partPath);
            WriteLog(logStep, failure, true);
            if (attempt == kAttempts) {
                DownloadFailedEntry = entries[i];
                Os().SetLastError(guard.diskFull ? winerr::DiskFull : winerr::NetUnexpected);
                return result;
            }
        }
    }
    return result;
}

bool TSetupMainForm::HTTPDownloadFile(const std::string& stepName, const std::string& displayName,
                                      const std::string& entry, bool dateCheck, const std::string& folderUrl,
                                      const std::string& targetFolder) {
    const THTTPResult result = HTTPDownload(stepName, displayName, {entry}, dateCheck, folderUrl, targetFolder);
    return result.size() == 1 && result[0];
}

}  // namespace talvona
