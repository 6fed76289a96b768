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

void TSetupMainForm::HTTPWork(int64_t workCount) {
    ProgressBar.Position = static_cast<int32_t>(workCount & 0xFFFFFFFF);
    Os().ProcessMessages();
}

THTTPResult TSetupMainForm::HTTPDownload(const std::string& stepName, const std::string& displayName,
                                         const std::vector<std::string>& entries, bool dateCheck,
                                         const std::string& folderUrl, const std::string& targetFolder) {
    const std::string logStep = stepName + "-HTTPDownload";
    std::vector<std::string> names;
    for (const std::string& entry : entries) names.push_back(LocalFileName(entry));
    // An entry may only name a file inside the target folder.
    for (const std::string& name : names) {
        if (!SafeLocalFileName(name)) {
            WriteLog(logStep, FormatText("허용되지 않는 파일 이름입니다: '%s'", {name}), true);
            Os().SetLastError(winerr::InvalidName);
            return THTTPResult(entries.size(), false);
        }
    }
    const std::string target = IncludeBackslash(targetFolder.empty() ? SourceFolder : targetFolder);
    if (!MakeFolder(stepName, target, "")) return {};

    const std::string programName = LowerAscii(ExtractFileName(Os().ProgramPath()));
    THTTPResult result;
    for (const std::string& name : names) {
        result.push_back(LowerAscii(name) == programName || Os().FileExists(target + name));
    }
    DownloadWindowState windowState(*this);
    const std::string baseUrl = folderUrl.empty() ? Config.ProductFolderUrl() : folderUrl;
    LocalTime serverDate = Os().Now();

    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string url = EntryUrl(baseUrl, entries[i]);
        for (int attempt = 1;; ++attempt) {
            HttpResponse head = Os().HttpHead(url, {kConnectTimeoutMs, kHeadReadTimeoutMs, true});
            std::string failure = head.Ok() ? "" : url + ": " + head.error;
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
                break;
            }
            WriteLog(logStep, failure, true);
            if (head.status == 404) {
                Os().SetLastError(winerr::FileNotFound);
                return result;
            }
            if (attempt == kAttempts) {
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
        // The body goes to a temporary file beside its place and takes the file's name only when complete.
        const std::string partPath = finalPath + ".part";
        for (int attempt = 1;; ++attempt) {
            ShowProgress(logStep, FormatText("%s 다운로드 중...", {displayName.empty() ? names[i] : displayName}));
            HttpResponse get = Os().HttpGet(url, {kConnectTimeoutMs, kGetReadTimeoutMs, true}, partPath,
                                            [this](int64_t received) {
                                                HTTPWork(received);
                                                return Tag != 1;
                                            });
            if (Tag == 1) {
                Os().DeleteFile(partPath);
                return result;
            }
            std::string failure = get.Ok() ? "" : url + ": " + get.error;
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
                Os().SetLastError(winerr::NetUnexpected);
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
