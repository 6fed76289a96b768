// Fetching packages from the update server into a folder, with the progress bar and cancel.
#include "services/downloader.h"

#include "product/product.h"
#include "services/file_ops.h"
#include "base/text.h"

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
// The pause before the second and the third attempt: a server that needs a moment to recover gets it.
constexpr int kPauseBeforeAttemptMs[kAttempts + 1] = {0, 0, 1000, 3000};
// The window is served this often during a pause.
constexpr int kPauseSliceMs = 50;
// The next entry's HEAD goes ahead once no more than this much of the current body is still to come. On a
// line of one queue its answer arrives behind those bytes, so it must not be sent earlier than that or it
// waits past its read time-out; this much still hides its round trip on a line up to some 50 Mbit/s.
constexpr int64_t kHeadAheadRemainingBytes = 256 * 1024;

// The Korean line under the download message that tells the dealer why.
constexpr const char* kReasonUnreachable = "설정의 주소(%s)에서 업데이트 서버에 연결할 수 없습니다.";
constexpr const char* kReasonMissing = "업데이트 서버에 이 파일이 없습니다.";
constexpr const char* kReasonChanged = "제작사가 서명한 뒤에 바뀐 파일입니다.";
constexpr const char* kReasonDiskFull = "%s 드라이브의 공간이 부족합니다.";
constexpr const char* kReasonDiskShort = "%s 드라이브의 공간이 부족합니다(%sMB 더 필요합니다).";
constexpr const char* kReasonErrorStatus = "업데이트 서버가 오류로 답했습니다(HTTP %s).";
constexpr const char* kReasonBroken = "업데이트 서버가 파일을 제대로 보내지 않았습니다.";
constexpr const char* kReasonNoList = "제작사 서명 목록을 확인하지 못했습니다.";
// An https:// server whose certificate the PC refused: what the dealer (or the maker) has to put right.
constexpr const char* kReasonCertificateIssuer = "업데이트 서버(%s)의 인증서를 발급한 기관을 이 PC가 신뢰하지 않습니다.";
constexpr const char* kReasonCertificateHost = "업데이트 서버(%s)의 인증서가 다른 서버 이름으로 발급되었습니다.";
constexpr const char* kReasonCertificateDates =
    "업데이트 서버(%s)의 인증서가 만료되었거나 아직 유효하지 않습니다. PC의 날짜와 시간을 확인하십시오.";

// The reason line of a certificate problem; null for none.
const char* CertificateReason(CertificateProblem problem) {
    switch (problem) {
        case CertificateProblem::UntrustedIssuer: return kReasonCertificateIssuer;
        case CertificateProblem::WrongHost: return kReasonCertificateHost;
        case CertificateProblem::OutsideDates: return kReasonCertificateDates;
        case CertificateProblem::None: break;
    }
    return nullptr;
}

// The drive a free-space root names, as the reason lines write it: "C:", or the share for a UNC root.
std::string DriveName(const std::string& root) {
    return root.size() >= 2 && root[1] == ':' ? root.substr(0, 2) : ExcludeBackslash(root);
}

// Puts the window into its download state, and back on every way out.
class DownloadWindowState {
public:
    DownloadWindowState(TButton& closeButton, bool& systemMenu, TProgressBar& progressBar)
        : closeButton_(closeButton), systemMenu_(systemMenu), progressBar_(progressBar) {
        closeButton_.Enabled = true;
        closeButton_.Caption = "취소";
        systemMenu_ = true;
        progressBar_.Visible = true;
    }
    ~DownloadWindowState() {
        closeButton_.Enabled = false;
        closeButton_.Caption = "닫기";
        systemMenu_ = false;
        progressBar_.Visible = false;
    }

private:
    TButton& closeButton_;
    bool& systemMenu_;
    TProgressBar& progressBar_;
};

// Redirects are followed by the download itself, and only within the update server: a redirect
// elsewhere would hand the setup a program from any host. True with url moved on when the response is
// a redirect to follow; false when it is the answer (an error recorded in it for a refused redirect).
bool FollowWithinServer(std::string& url, HttpResponse& response, const std::string& allowed, int hop) {
    if (response.status < 300 || response.status >= 400 || !response.error.empty()) return false;
    const std::string next = ResolveLocation(url, response.location);
    if (response.location.empty() || allowed.empty() || UrlOrigin(next) != allowed) {
        response.error = FormatText("다른 서버로의 이동을 따르지 않습니다: %s", {response.location});
        return false;
    }
    if (hop == kMaxRedirects) {
        response.error = "too many redirects";
        return false;
    }
    url = next;
    return true;
}

HttpOptions HeadOptions() {
    HttpOptions options;
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.readTimeoutMs = kHeadReadTimeoutMs;
    options.followRedirects = false;
    return options;
}

// The answer to a HEAD whose first response is in, with its redirects followed within the server; url
// becomes the final one.
HttpResponse FinishHead(Platform& os, std::string& url, const std::string& allowed, HttpResponse response) {
    for (int hop = 0;; ++hop) {
        if (!FollowWithinServer(url, response, allowed, hop)) return response;
        response = os.HttpHead(url, HeadOptions());
    }
}

}  // namespace

Downloader::Downloader(DownloadServices services, DownloadWindow window, const Settings& config,
                       const std::string& sourceFolder)
    : services_(std::move(services)),
      CloseButton(window.CloseButton),
      SystemMenu(window.SystemMenu),
      ProgressBar(window.ProgressBar),
      ProgressLabel(window.ProgressLabel),
      Tag(window.Tag),
      SQLDBFileLabel(window.SQLDBFileLabel),
      Config(config),
      SourceFolder(sourceFolder) {}

std::string Downloader::DownloadOrigin(const std::string& baseUrl) const {
    return UrlOrigin(Config.UpdateBaseUrl.empty() ? baseUrl : Config.UpdateBaseUrl);
}

HttpResponse Downloader::HeadWithinServer(std::string& url, const std::string& baseUrl) {
    return FinishHead(Os(), url, DownloadOrigin(baseUrl), Os().HttpHead(url, HeadOptions()));
}

std::optional<int64_t> Downloader::AnnouncedLength(const std::string& entry, const std::string& folderUrl) {
    const std::string baseUrl = folderUrl.empty() ? Config.ProductFolderUrl() : folderUrl;
    std::string url = EntryUrl(baseUrl, entry);
    const HttpResponse head = HeadWithinServer(url, baseUrl);
    if (!head.Ok() || head.contentLength < 0) return std::nullopt;
    return head.contentLength;
}

HttpResponse Downloader::GetWithinServer(std::string url, const std::string& baseUrl, const HttpOptions& options,
                                         const std::string& bodyFile, const HttpProgress& progress) {
    // The GET asks for the entry's own URL, whatever its HEAD was sent on to: a server may move the
    // two differently.
    const std::string allowed = DownloadOrigin(baseUrl);
    for (int hop = 0;; ++hop) {
        HttpResponse get = Os().HttpGet(url, options, bodyFile, progress);
        if (get.cancelled || !FollowWithinServer(url, get, allowed, hop)) return get;
    }
}

bool Downloader::PauseBeforeAttempt(int attempt) {
    for (int waited = 0; waited < kPauseBeforeAttemptMs[attempt] && Tag != 1; waited += kPauseSliceMs) {
        Os().Sleep(kPauseSliceMs);
        Os().ProcessMessages();
    }
    return Tag != 1;
}

std::string Downloader::DownloadFailedMessage(const std::string& title, const std::string& file) const {
    const std::string message = FormatText(kDownloadFailedMessage, {title, file});
    return DownloadFailureReason.empty() ? message : message + "\r\n" + DownloadFailureReason;
}

void Downloader::DownloadFailed(const std::string& logStep, const std::string& entry, const std::string& failure,
                                uint32_t code, const std::string& reason) {
    WriteLog(logStep, FormatText("%s (오류 %s) %s", {failure, std::to_string(code), reason}), true);
    RememberFailure(entry, code, reason);
}

void Downloader::RememberFailure(const std::string& entry, uint32_t code, const std::string& reason) {
    DownloadFailedEntry = entry;
    DownloadFailureReason = reason;
    Os().SetLastError(code);
}

void Downloader::CancelDownload(const std::string& logStep, const std::string& name) {
    WriteLog(logStep, FormatText("작업자가 창을 닫아 다운로드를 취소했습니다: %s", {name}), false);
    DownloadCancelled = true;
}

std::string Downloader::TransferFailureReason(const HttpResponse& response, bool diskShort, const std::string& target) {
    if (diskShort) return FormatText(kReasonDiskFull, {DriveName(FreeSpaceRoot(target))});
    const std::string address = Config.UpdateBaseUrl.empty() ? Config.ProductFolderUrl() : Config.UpdateBaseUrl;
    if (const char* certificate = CertificateReason(response.certificate)) return FormatText(certificate, {address});
    if (response.status == 0 && !response.cancelled) return FormatText(kReasonUnreachable, {address});
    if (response.status == 404) return kReasonMissing;
    if (response.status >= 400) return FormatText(kReasonErrorStatus, {std::to_string(response.status)});
    return kReasonBroken;
}

std::string Downloader::RoomShortage(const std::string& target, int64_t requiredBytes) {
    try {
        CheckFreeSpace(target, requiredBytes);
        return "";
    } catch (const SetupError& e) {
        return e.what();
    }
}

void Downloader::ShortageFailed(const std::string& logStep, const std::string& entry, const std::string& shortage,
                                const std::string& target, int64_t requiredBytes) {
    // The shortage is logged in its own words at every attempt; the box's reason line names the drive and
    // the room the file needs.
    WriteLog(logStep, shortage, true);
    RememberFailure(entry, winerr::DiskFull, ShortageReason(target, requiredBytes));
}

std::string Downloader::ShortageReason(const std::string& target, int64_t requiredBytes) {
    const std::string root = FreeSpaceRoot(target);
    const int64_t freeBytes = root.empty() ? 0 : Os().FreeBytes(root).value_or(0);
    return FormatText(kReasonDiskShort, {DriveName(root), ShortageMegabytes(requiredBytes, freeBytes)});
}

void Downloader::TakeGetsLength(const std::string& logStep, const std::string& url, const HttpResponse& get,
                                int64_t& fileLength) {
    if (get.contentLength < 0 || get.contentLength == fileLength) return;
    if (fileLength >= 0) {
        WriteLog(logStep, FormatText("%s: 받은 파일의 길이(%s바이트)가 HEAD가 알린 길이(%s바이트)와 다릅니다. 받은 파일의 길이를 따릅니다.",
                                     {url, std::to_string(get.contentLength), std::to_string(fileLength)}),
                 false);
    }
    fileLength = get.contentLength;
    ProgressBar.Max = fileLength;
}

int64_t Downloader::ResumePoint(const HttpResponse& get, const BodyGuard& guard, int64_t fileLength,
                                const std::string& partPath, const std::string& validator) {
    // Only a body cut short part-way is continued, and only when its bytes are a prefix of the very file
    // the HEAD described (its date goes along as If-Range, so a changed file comes whole).
    if (validator.empty() || get.cancelled || !guard.failure.empty() || fileLength <= 0) return 0;
    if ((get.status != 200 && get.status != 206) || get.contentLength != fileLength) return 0;
    if (get.received <= 0 || get.received >= fileLength) return 0;
    const std::vector<FileEntry> found = Os().FindFiles(partPath);
    if (found.size() != 1 || found[0].size != static_cast<uint64_t>(get.received)) return 0;
    return get.received;
}

bool Downloader::BodyMayGrow(BodyGuard& guard, int64_t received) {
    if (guard.announced >= 0) {
        if (received <= guard.announced) return true;
        // The GET sends more than the HEAD announced: the GET's own length counts, and the room left is
        // watched from here on as for a body of unknown length.
        guard.announced = -1;
        guard.nextCheck = received;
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

void Downloader::HTTPWork(int64_t workCount) {
    ProgressBar.Position = workCount;
    ShowDownloadedBytes(workCount);
    Os().ProcessMessages();
}

THTTPResult Downloader::HTTPDownload(const std::string& stepName, const std::string& displayName,
                                     const std::vector<std::string>& entries, bool dateCheck,
                                     const std::string& folderUrl, const std::string& targetFolder) {
    std::vector<bool> kept;
    return HTTPDownloadChanged(stepName, displayName, entries, dateCheck, folderUrl, targetFolder, {}, kept);
}

THTTPResult Downloader::HTTPDownloadChanged(const std::string& stepName, const std::string& displayName,
                                            const std::vector<std::string>& entries, bool dateCheck,
                                            const std::string& folderUrl, const std::string& targetFolder,
                                            const std::vector<std::string>& placedCopies, std::vector<bool>& kept) {
    const std::string logStep = stepName + "-HTTPDownload";
    DownloadFailedEntry.clear();
    DownloadFailureReason.clear();
    kept.assign(entries.size(), false);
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
    const std::string baseUrl = folderUrl.empty() ? Config.ProductFolderUrl() : folderUrl;
    const bool fromFolder = LocalSourceFolder(baseUrl);
    if (!PrepareDownloadCheck(stepName, target)) {
        DownloadFailedEntry = entries.empty() ? "" : entries[0];
        if (DownloadFailureReason.empty() || Os().LastError() == winerr::InvalidData) {
            DownloadFailureReason = fromFolder ? BundleDamaged(kReasonNoList) : kReasonNoList;
        }
        return THTTPResult(entries.size(), false);
    }

    const std::string programName = LowerAscii(ExtractFileName(Os().ProgramPath()));
    THTTPResult result;
    std::vector<bool> unchanged(entries.size(), false);
    for (size_t i = 0; i < names.size(); ++i) {
        // With a maker's key, a local copy counts only when it is the one listed; any other is fetched again.
        const std::string local = target + names[i];
        const bool own = LowerAscii(names[i]) == programName;
        result.push_back(own || (Os().FileExists(local) && DownloadMatchesDigest("", baseUrl, entries[i], local)));
        if (own) continue;
        // A copy that is the one the maker listed needs nothing from the server, not even its date: one in
        // its place is neither fetched nor copied, one in the target folder is not fetched.
        const std::string placed = i < placedCopies.size() ? placedCopies[i] : "";
        if (!placed.empty() && ListedCopy(baseUrl, entries[i], placed)) {
            kept[i] = unchanged[i] = result[i] = true;
            WriteLog(logStep, FormatText("%s: 제작사 목록의 SHA-256과 같아 받지 않고 그대로 둡니다(변경 없음)", {placed}), false);
        } else if (dateCheck && result[i] && MakerDigests && !FetchingSignatureFiles) {
            // Checked against the list above: this copy is the listed one.
            unchanged[i] = true;
            WriteLog(logStep, FormatText("%s: 제작사 목록의 SHA-256과 같아 받지 않습니다(변경 없음)", {local}), false);
        }
    }
    DownloadWindowState windowState(CloseButton, SystemMenu, ProgressBar);
    LocalTime serverDate = Os().Now();
    // The entry's length: the HEAD's, until a GET sends the file with a length of its own.
    int64_t fileLength = -1;
    // The next entry's HEAD, sent on the second connection while this entry's GET is under way, so that a
    // slow line does not wait one more round trip between files. Its answer counts as the next entry's
    // first HEAD attempt, taken up only when that entry's turn comes.
    std::unique_ptr<PendingHead> headAhead;

    for (size_t i = 0; i < entries.size(); ++i) {
        if (unchanged[i]) continue;
        if (fromFolder) {
            if (!TakeFromFolder({logStep, stepName, displayName, baseUrl, entries[i], names[i], target, dateCheck && result[i],
                                 LowerAscii(names[i]) == programName})) {
                return result;
            }
            result[i] = true;
            continue;
        }
        const std::string url = EntryUrl(baseUrl, entries[i]);
        std::string validator;
        // With a maker's key, the list, the preset file and their signatures are small, always fetched whole
        // and checked by the key: their GET alone tells their length, and a slow line saves the HEAD's round
        // trip (the body's guard watches the room).
        const bool signedWhole = FetchingSignatureFiles && !Config.UpdatePublicKey.empty();
        if (signedWhole) fileLength = -1;
        for (int attempt = 1; !signedWhole; ++attempt) {
            if (!PauseBeforeAttempt(attempt)) {
                CancelDownload(logStep, names[i]);
                return result;
            }
            std::string headUrl = url;
            HttpResponse head;
            if (headAhead) head = headAhead->Wait();
            headAhead.reset();
            // Only an answer counts as the first attempt: a HEAD that got none (a line still full of the last
            // body can hold it past its time-out) is sent again, as it would have been without going ahead.
            head = head.status != 0 ? FinishHead(Os(), headUrl, DownloadOrigin(baseUrl), std::move(head))
                                    : HeadWithinServer(headUrl, baseUrl);
            std::string failure = head.Ok() ? "" : headUrl + ": " + (head.error.empty() ? "HTTP " + std::to_string(head.status) : head.error);
            bool diskShort = false;
            if (failure.empty()) {
                ProgressBar.Max = head.contentLength;
                failure = RoomShortage(target, head.contentLength);
                diskShort = !failure.empty();
            }
            if (diskShort && attempt == kAttempts) {
                ShortageFailed(logStep, entries[i], failure, target, head.contentLength);
                return result;
            }
            if (failure.empty()) {
                ProgressBar.Position = 0;
                if (head.lastModified) serverDate = *head.lastModified;
                fileLength = head.contentLength;
                validator = head.lastModifiedText;
                break;
            }
            if (head.status == 404) {
                DownloadFailed(logStep, entries[i], failure, winerr::FileNotFound, kReasonMissing);
                return result;
            }
            if (attempt == kAttempts) {
                DownloadFailed(logStep, entries[i], failure, winerr::NetUnexpected, TransferFailureReason(head, diskShort, target));
                return result;
            }
            WriteLog(logStep, failure, true);
        }

        bool ownFile = false;
        if (dateCheck && result[i]) {
            ownFile = LowerAscii(names[i]) == programName;
            const std::optional<LocalTime> localDate = Os().GetFileModified(ownFile ? Os().ProgramPath() : target + names[i]);
            if (localDate && !LaterTime(serverDate, *localDate)) continue;
        }

        const std::string finalPath = target + (ownFile ? "Update_" : "") + names[i];
        // An entry with a sub-path keeps it below the target folder, which was made above.
        const std::string entryFolder = ExtractFilePath(finalPath);
        if (entryFolder != target && !MakeFolder(stepName, entryFolder, "")) {
            DownloadFailedEntry = entries[i];
            return result;
        }
        // The body goes to a temporary file beside its place and takes the file's name only when complete.
        const std::string partPath = finalPath + ".part";
        int64_t resumeFrom = 0;
        const int64_t roomCheckedFor = fileLength;
        for (int attempt = 1;; ++attempt) {
            if (!PauseBeforeAttempt(attempt)) {
                Os().DeleteFile(partPath);
                CancelDownload(logStep, names[i]);
                return result;
            }
            // A GET that sent a longer file than the HEAD announced needs the room for it before the next.
            const std::string shortage = fileLength > roomCheckedFor ? RoomShortage(target, fileLength) : "";
            if (!shortage.empty()) {
                Os().DeleteFile(partPath);
                if (attempt < kAttempts) {
                    WriteLog(logStep, shortage, true);
                    continue;
                }
                ShortageFailed(logStep, entries[i], shortage, target, fileLength);
                return result;
            }
            ShowDownloadProgress(logStep, displayName, names[i]);
            BodyGuard guard{fileLength, target, 0, {}, false};
            const HttpOptions options{kConnectTimeoutMs, kGetReadTimeoutMs, false, resumeFrom, resumeFrom > 0 ? validator : ""};
            HttpResponse get = GetWithinServer(url, baseUrl, options, partPath, [&](int64_t received) {
                HTTPWork(received);
                const bool nearlyDone = fileLength < 0 || fileLength - received <= kHeadAheadRemainingBytes;
                size_t next = i + 1;
                while (next < entries.size() && unchanged[next]) ++next;
                if (nearlyDone && Tag != 1 && !headAhead && next < entries.size()) {
                    headAhead = Os().HttpHeadAhead(EntryUrl(baseUrl, entries[next]), HeadOptions());
                }
                return Tag != 1 && BodyMayGrow(guard, received);
            });
            if (Tag == 1) {
                Os().DeleteFile(partPath);
                CancelDownload(logStep, names[i]);
                return result;
            }
            if (get.resumedFrom > 0) {
                WriteLog(logStep, FormatText("%s: %s바이트부터 이어 받았습니다.", {url, std::to_string(get.resumedFrom)}), false);
            }
            if (get.status == 200) TakeGetsLength(logStep, url, get, fileLength);
            std::string failure = !guard.failure.empty() ? guard.failure
                                  : !get.Ok()             ? (get.error.empty() ? "HTTP " + std::to_string(get.status) : get.error)
                                                          : PartialAnswerProblem(get, resumeFrom, fileLength);
            if (!failure.empty()) failure = url + ": " + failure;
            if (failure.empty() && !DownloadMatchesDigest(stepName, baseUrl, entries[i], partPath)) {
                // A package that is not the maker's is never kept; fetching it again would bring the same.
                Os().DeleteFile(partPath);
                DownloadFailed(logStep, entries[i], url + ": " + FormatText("제작사 목록과 맞지 않는 파일을 지웠습니다: %s", {names[i]}),
                               winerr::InvalidData, kReasonChanged);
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
            resumeFrom = attempt == kAttempts ? 0 : ResumePoint(get, guard, fileLength, partPath, validator);
            if (resumeFrom == 0) Os().DeleteFile(partPath);
            if (attempt == kAttempts) {
                DownloadFailed(logStep, entries[i], failure, guard.diskFull ? winerr::DiskFull : winerr::NetUnexpected,
                               TransferFailureReason(get, guard.diskFull, target));
                return result;
            }
            WriteLog(logStep, failure, true);
        }
    }
    return result;
}

bool Downloader::HTTPDownloadFile(const std::string& stepName, const std::string& displayName,
                                  const std::string& entry, bool dateCheck, const std::string& folderUrl,
                                  const std::string& targetFolder) {
    const THTTPResult result = HTTPDownload(stepName, displayName, {entry}, dateCheck, folderUrl, targetFolder);
    return result.size() == 1 && result[0];
}

}  // namespace talvona
