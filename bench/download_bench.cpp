// Downloads a large file from the test update server on loopback with HTTPDownload and with the curl
// command-line program, and reports both throughputs, their ratio and the setup's peak memory.
// With a cut, one more download is cut by the server at that share of the file, and the bench reports
// how much of the file the retry transferred again.
//   download_bench [size in MiB, default 1024] [--cut PERCENT]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sim_pc.h"
#include "support/update_server.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    const long cutPercent = argc > 3 && std::string(argv[2]) == "--cut" ? std::atol(argv[3]) : -1;
    const auto bytes = static_cast<std::uintmax_t>(mib) * 1024 * 1024;
    talvona::testing::UpdateServer server("");
    const std::string file = server.PutProduct("Big.7z", "");
    std::filesystem::resize_file(file, bytes);

    talvona::testing::SimPc pc;
    talvona::TSetupMainForm& form = pc.Form();
    form.Config.UpdateBaseUrl = server.BaseUrl();
    form.SourceFolder = "C:\\Work\\";
    const std::string curlTarget = pc.Os().HostPath("C:\\Work") + "/curl.7z";
    const std::string command = "curl -s -o '" + curlTarget + "' " + server.ProductUrl("Big.7z");
    // Both write to the same disk; the page cache makes single runs noisy, so each runs three times,
    // alternating, and the best time of each counts.
    double setupSeconds = 1e9, curlSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = std::chrono::steady_clock::now();
        const bool ok = form.HTTPDownloadFile("Bench", "", "Big.7z", false, "", "");
        setupSeconds = std::min(setupSeconds, Seconds(start));
        if (!ok || std::filesystem::file_size(pc.Os().HostPath("C:\\Work\\Big.7z")) != bytes) {
            std::fprintf(stderr, "download failed\n");
            return 1;
        }
        std::filesystem::remove(pc.Os().HostPath("C:\\Work\\Big.7z"));
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 1;
        curlSeconds = std::min(curlSeconds, Seconds(start));
        std::filesystem::remove(curlTarget);
    }
    if (cutPercent >= 0) {
        const auto cut = bytes / 100 * static_cast<std::uintmax_t>(cutPercent);
        server.SetFaults("{\"Big.7z\": {\"short\": " + std::to_string(cut) + ", \"times\": 1}}");
        const size_t before = server.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = form.HTTPDownloadFile("Bench", "", "Big.7z", false, "", "");
        const double seconds = Seconds(start);
        std::uintmax_t sent = 0;
        const std::vector<std::string> requests = server.Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            if (requests[i].rfind("GET ", 0) == 0) sent += std::stoull(requests[i].substr(requests[i].rfind(' ') + 1));
        }
        if (!ok || std::filesystem::file_size(pc.Os().HostPath("C:\\Work\\Big.7z")) != bytes) {
            std::fprintf(stderr, "download with a cut failed\n");
            return 1;
        }
        std::printf("cut at %ld %%: %.1f MiB sent before the cut, %.1f MiB sent again by the retry (%.2f s in all)\n",
                    cutPercent, cut / 1048576.0, (sent - cut) / 1048576.0, seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    const double size = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("file: %ld MiB\nHTTPDownload: %.1f MiB/s (%.2f s)\ncurl:         %.1f MiB/s (%.2f s)\n"
                "ratio: %.2f of curl's throughput\npeak memory of the setup: %.1f MB\n",
                mib, size / setupSeconds, setupSeconds, size / curlSeconds, curlSeconds,
                curlSeconds / setupSeconds, usage.ru_maxrss / 1024.0);
    return 0;
}
