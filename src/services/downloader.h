// The download service: fetches packages from the update server into a folder, with the progress bar,
// the operator's cancel and the maker's signatures (src/services/http_download.cpp, download_progress.cpp,
// package_verify.cpp). The form holds one and keeps HTTPDownload and HTTPDownloadFile as its entries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "services/http_download.h"
#include "services/package_signing.h"

namespace talvona {

// What a download uses of the setup around it: the platform of the moment (the recording one while the
// installation steps run), the log, the progress panel's line and the folder operations with their boxes.
struct DownloadServices {
    std::function<Platform&()> os;
    std::function<void(const std::string& stepName, const std::string& message, bool error)> writeLog;
    std::function<void(const std::string& stepName, const std::string& text)> showProgress;
    std::function<bool(const std::string& stepName, const std::string& folder, const std::string& caption)> makeFolder;
    // Free bytes of the drive of path; raises SetupError when they do not exceed requiredBytes.
    std::function<int64_t(const std::string& path, int64_t requiredBytes)> checkFreeSpace;
};

// The parts of the window a download moves and reads; they belong to the form, which outlives the service.
struct DownloadWindow {
    TButton& CloseButton;        // becomes 취소 while a download runs
    bool& SystemMenu;            // the window's border icons
    TProgressBar& ProgressBar;
    TLabel& ProgressLabel;
    const int& Tag;              // set to 1 when the window closes: a running download stops on it
    const TLabel& SQLDBFileLabel;  // the database file's title: that download keeps the file's own date
};

class Downloader {
public:
    // config and sourceFolder are the form's, read at each download (the working folder is chosen after
    // the form is built).
    Downloader(DownloadServices services, DownloadWindow window, const Settings& config,
               const std::string& sourceFolder);
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Fetches files from a folder of the update server (empty: the product folder) into a folder (empty:
    // the working folder); an element per entry, true when the file is there afterwards.
    THTTPResult HTTPDownload(const std::string& stepName, const std::string& displayName,
                             const std::vector<std::string>& entries, bool dateCheck,
                             const std::string& folderUrl, const std::string& targetFolder);
    bool HTTPDownloadFile(const std::string& stepName, const std::string& displayName, const std::string& entry,
                          bool dateCheck, const std::string& folderUrl, const std::string& targetFolder);
    // HTTPDownload of files that also lie in a place of their own (placedCopies, one per entry, empty
    // where none): with a verified digest list, an entry whose copy there already has the listed SHA-256
    // is not fetched and kept[i] is set, so that the caller leaves that copy as it is.
    THTTPResult HTTPDownloadChanged(const std::string& stepName, const std::string& displayName,
                                    const std::vector<std::string>& entries, bool dateCheck, const std::string& folderUrl,
                                    const std::string& targetFolder, const std::vector<std::string>& placedCopies,
                                    std::vector<bool>& kept);
    // The length the update server announces for an entry of a folder (empty: the product folder), from one
    // HEAD with redirects followed within the server; nothing when it answers with none.
    std::optional<int64_t> AnnouncedLength(const std::string& entry, const std::string& folderUrl);
    // The download's progress: moves the bar and lets the window breathe.
    void HTTPWork(int64_t workCount);
    // The progress line of a file's download (logged), and its count of megabytes as the body comes
    // (src/services/download_progress.cpp).
    void ShowDownloadProgress(const std::string& stepName, const std::string& displayName, const std::string& file);
    void ShowDownloadedBytes(int64_t received);
    std::string DownloadProgressLine;
    // The entry that ended the last HTTPDownload early (refused, missing or not fetched); empty otherwise.
    std::string DownloadFailedEntry;
    // Set once a download ended because the operator closed the window.
    bool DownloadCancelled = false;
    // Why the last HTTPDownload failed, one Korean line for the dealer; empty after a success or a cancel.
    std::string DownloadFailureReason;
    // The download message for a file of title, with the reason of the last failure as its second line.
    std::string DownloadFailedMessage(const std::string& title, const std::string& file) const;

    // ---- signed update server (src/services/package_verify.cpp) --------------------------------------
    // Readies the check of downloads into folder: with a maker's key, fetches the digest list and its
    // signature there and verifies them (once per run); without one, logs once that nothing is verified.
    // False (logged, last error set) when a key is configured and the list cannot be had or trusted.
    bool PrepareDownloadCheck(const std::string& stepName, const std::string& folder);
    // Whether file, fetched as entry of the folder at folderUrl, has the digest the maker listed; always
    // true without a key. A file that fails is logged under stepName; with stepName empty (a copy already
    // there, which is simply fetched again) nothing is logged.
    bool DownloadMatchesDigest(const std::string& stepName, const std::string& folderUrl, const std::string& entry,
                               const std::string& file);
    // Whether, with a verified digest list, file exists and has the SHA-256 listed for entry of the folder at
    // folderUrl; false without a key or a list.
    bool ListedCopy(const std::string& folderUrl, const std::string& entry, const std::string& file);
    // Whether the preset file fetched into the working folder carries the maker's signature; true without
    // a key. A failure is logged and the copy deleted.
    bool ServerPresetSigned(const std::string& stepName);
    // The maker's key (DER) from the settings; empty when none is configured.
    std::string UpdateKey();
    std::optional<DigestList> MakerDigests;  // the verified digest list, once fetched
    bool UnverifiedLogged = false;           // the "not verified" line is written once per run
    bool FetchingSignatureFiles = false;     // set while the list and signatures themselves are fetched
    bool DigestListRefused = false;          // the list failed its checks: every later download fails too

private:
    // One entry to take from an offline bundle's folder in place of the update server.
    struct FolderEntry {
        const std::string& logStep;
        const std::string& stepName;
        const std::string& displayName;
        const std::string& folderUrl;
        const std::string& entry;
        const std::string& name;    // the local name, a path below the target folder
        const std::string& target;  // the target folder, with a trailing backslash
        bool dateChecked;           // a copy is there and the date check is on
        bool ownFile;               // the running setup program's own file
    };
    // Copies an entry from the bundle, checked against the maker's list as a download is; false when the
    // call ends (logged, the failure remembered) (src/services/bundle_source.cpp).
    bool TakeFromFolder(const FolderEntry& file);
    // The reason line of a bundle that lacks a file or holds one the maker did not sign.
    std::string BundleDamaged(const std::string& what) const;
    // What a body may still do as it streams in: stay within its announced length, or, of unknown
    // length, leave room on the drive.
    struct BodyGuard {
        int64_t announced = -1;
        std::string folder;
        int64_t nextCheck = 0;
        std::string failure;
        bool diskFull = false;
    };
    bool BodyMayGrow(BodyGuard& guard, int64_t received);
    // HEAD for a URL, following redirects within the update server only; url becomes the final one.
    HttpResponse HeadWithinServer(std::string& url, const std::string& baseUrl);
    // GET of a URL into bodyFile, following redirects within the update server only.
    HttpResponse GetWithinServer(std::string url, const std::string& baseUrl, const HttpOptions& options,
                                 const std::string& bodyFile, const HttpProgress& progress);
    // The scheme, host and port redirects of a download may lead to.
    std::string DownloadOrigin(const std::string& baseUrl) const;
    // Waits before the given attempt (none before the first) while the window is served; false when the
    // operator closed the window meanwhile.
    bool PauseBeforeAttempt(int attempt);
    // Logs the operator's cancel of a download of name and marks the run cancelled.
    void CancelDownload(const std::string& logStep, const std::string& name);
    // Ends a download as failed: remembers the entry and the reason, logs the failure (which names the
    // URL) with the error code and the reason as one error line, and sets the code as the last error.
    void DownloadFailed(const std::string& logStep, const std::string& entry, const std::string& failure, uint32_t code,
                        const std::string& reason);
    // What a failed download leaves for its box and its caller: the entry, the reason line, the last error.
    void RememberFailure(const std::string& entry, uint32_t code, const std::string& reason);
    // The log line of a file of this many bytes that the target folder's drive has no room for; empty when
    // it has.
    std::string RoomShortage(const std::string& target, int64_t requiredBytes);
    // Ends the download of an entry the drive has no room for, at its last attempt.
    void ShortageFailed(const std::string& logStep, const std::string& entry, const std::string& shortage,
                        const std::string& target, int64_t requiredBytes);
    // The reason line of a file that the drive has no room for: the drive and the megabytes still needed.
    std::string ShortageReason(const std::string& target, int64_t requiredBytes);
    // The reason line for a transfer that failed with this response (or a drive too full for it).
    std::string TransferFailureReason(const HttpResponse& response, bool diskShort, const std::string& target);
    // Where the next GET may continue a body the last one left in partPath; 0 to fetch it whole.
    int64_t ResumePoint(const HttpResponse& get, const BodyGuard& guard, int64_t fileLength,
                        const std::string& partPath, const std::string& validator);
    // A GET's own Content-Length (of a 200, the whole file) is the entry's length from then on; one that differs from the
    // HEAD's is logged.
    void TakeGetsLength(const std::string& logStep, const std::string& url, const HttpResponse& get, int64_t& fileLength);

    Platform& Os() { return services_.os(); }
    void WriteLog(const std::string& stepName, const std::string& message, bool error) {
        services_.writeLog(stepName, message, error);
    }
    void ShowProgress(const std::string& stepName, const std::string& text) { services_.showProgress(stepName, text); }
    bool MakeFolder(const std::string& stepName, const std::string& folder, const std::string& caption) {
        return services_.makeFolder(stepName, folder, caption);
    }
    int64_t CheckFreeSpace(const std::string& path, int64_t requiredBytes) {
        return services_.checkFreeSpace(path, requiredBytes);
    }

    DownloadServices services_;
    // The window's parts under the names the download code reads them by.
    TButton& CloseButton;
    bool& SystemMenu;
    TProgressBar& ProgressBar;
    TLabel& ProgressLabel;
    const int& Tag;
    const TLabel& SQLDBFileLabel;
    const Settings& Config;
    const std::string& SourceFolder;
};

// The progress panel's line for a download: what comes down and, for a file of a megabyte or more whose
// length is known, how many megabytes of it are here ("12.5 / 80.3 MB"); received below 0 leaves the
// count out (src/services/download_progress.cpp).
std::string DownloadProgressText(const std::string& displayName, const std::string& file, int64_t received, int64_t total);
// Bytes as megabytes with one decimal, as the progress counts them ("12.5").
std::string MegabytesText(int64_t bytes);

}  // namespace talvona
