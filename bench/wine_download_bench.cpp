// The download of a list of files with the real Win32 layer (WinHTTP), as InstallProgram fetches the
// program files (a HEAD and a GET each, date check on), timed; run under wine64 by
// scripts/bench-wine-download, which times curl against the same server.
//   wine_download_bench.exe PRODUCT_FOLDER_URL LIST_FILE TARGET_FOLDER
// LIST_FILE holds one entry a line; TARGET_FOLDER should start empty. Prints the download's seconds
// ("seconds: S", the program's start left out) and exits 1 when a file did not arrive.
#include "wine/wine_install_env.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_form.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: wine_download_bench PRODUCT_FOLDER_URL LIST_FILE TARGET_FOLDER\n");
        return 2;
    }
    const std::string folderUrl = argv[1];
    const std::string target = argv[3];
    std::vector<std::string> entries;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries.push_back(line);
    }

    talvona::wine::RecordingPlatform os;
    talvona::TSetupMainForm form{os};
    form.Config.UpdateBaseUrl = folderUrl;
    form.SetupFolderEdit.Text = target;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<bool> result = form.HTTPDownload("Bench", "", entries, true, folderUrl, target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t fetched = 0;
    for (bool ok : result) fetched += ok;
    if (fetched != entries.size()) {
        std::fprintf(stderr, "%zu of %zu files arrived (last error %u)\n", fetched, entries.size(), os.LastError());
        return 1;
    }
    std::printf("seconds: %.2f\n", seconds);
    return 0;
}
