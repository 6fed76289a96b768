// What the progress panel says while a package comes down: the file and, for a large one, the
// megabytes done, so that a dealer sees an 80 MB package moving rather than a frozen window.
#include <algorithm>
#include <cstdio>

#include "services/downloader.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr int64_t kMegabyte = 1024 * 1024;

// " (12.5 / 80.3 MB)" for a large file of known length; nothing otherwise.
std::string MegabytesDone(int64_t received, int64_t total) {
    if (received < 0 || total < kMegabyte) return "";
    return FormatText(" (%s / %s MB)", {MegabytesText(std::min(received, total)), MegabytesText(total)});
}

}  // namespace

std::string MegabytesText(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / static_cast<double>(kMegabyte));
    return text;
}

std::string DownloadProgressText(const std::string& displayName, const std::string& file, int64_t received, int64_t total) {
    // A display name stands for the product; the file says which of its packages is coming.
    const std::string text = displayName.empty() || displayName == file ? FormatText("%s 다운로드 중...", {file})
                                                                        : FormatText("%s 다운로드 중... %s", {displayName, file});
    return text + MegabytesDone(received, total);
}

void Downloader::ShowDownloadProgress(const std::string& stepName, const std::string& displayName, const std::string& file) {
    ProgressBar.Position = 0;
    DownloadProgressLine = DownloadProgressText(displayName, file, -1, -1);
    ShowProgress(stepName, DownloadProgressLine);
}

void Downloader::ShowDownloadedBytes(int64_t received) {
    // The line ShowDownloadProgress logged, followed by the count, which is not logged.
    const std::string done = MegabytesDone(received, ProgressBar.Max);
    if (!done.empty() && !DownloadProgressLine.empty()) ProgressLabel.Caption = DownloadProgressLine + done;
}

}  // namespace talvona
