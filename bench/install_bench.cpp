// A whole InstallProgram run against the test update server on loopback, timed against curl fetching the
// same files one by one, with the setup's peak memory.
//   install_bench SERVER_DIR [files, default 300] [total MiB, default 500]
// SERVER_DIR receives the generated product (it is made afresh; keep it out of the repository).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/sim_pc.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct ProductFile {
    std::string entry;     // as the preset file lists it
    std::string category;  // APP, DLL or Download
    uint64_t bytes;
};

// A product like the real one: a few large packages and many small programs, libraries and forms.
std::vector<ProductFile> MakeProduct(int count, uint64_t totalBytes) {
    const int large = std::max(1, count / 30);
    const uint64_t largeBytes = totalBytes * 6 / 10 / static_cast<uint64_t>(large);
    const uint64_t smallBytes = (totalBytes - largeBytes * static_cast<uint64_t>(large)) / static_cast<uint64_t>(std::max(1, count - large));
    std::vector<ProductFile> files;
    uint64_t placed = 0;
    for (int i = 0; i < count; ++i) {
        const bool big = i < large;
        const char* category = big ? "Download" : (i % 5 == 0 ? "DLL" : "APP");
        uint64_t bytes = big ? largeBytes : smallBytes;
        if (i == count - 1) bytes = totalBytes - placed;
        placed += bytes;
        char name[64];
        std::snprintf(name, sizeof name, big ? "Package%02d.7z" : (i % 5 == 0 ? "Lib%03d.dll" : "Prog%03d.exe"), i);
        files.push_back({name, category, bytes});
    }
    return files;
}

// Random-looking content, so that neither side profits from sparse files or compression.
void WriteContent(const std::string& path, uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ bytes;
    for (char& c : block) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    for (uint64_t left = bytes; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: install_bench SERVER_DIR [files] [total MiB]\n");
        return 2;
    }
    const std::string root = fs::absolute(argv[1]).string();
    const int count = argc > 2 ? std::atoi(argv[2]) : 300;
    const long mib = argc > 3 ? std::atol(argv[3]) : 500;
    const uint64_t total = static_cast<uint64_t>(mib) * 1024 * 1024;

    fs::remove_all(root);
    talvona::testing::UpdateServer server(root);
    const std::vector<ProductFile> files = MakeProduct(count, total);
    std::string preset = "[POS]\r\n";
    for (const ProductFile& file : files) {
        WriteContent(server.PutProduct(file.entry, ""), file.bytes);
        preset += file.entry + "=" + file.category + "\r\n";
    }
    preset += "\r\n[COMMON]\r\n";
    server.PutProduct("TalvonaSetup.ini", preset);

    talvona::testing::SimPc pc;
    talvona::TSetupMainForm& form = pc.Form();
    form.Config.UpdateBaseUrl = server.BaseUrl();
    form.FormCreate();
    form.ProgramPosCheckBox.SetChecked(true);
    form.SetupFolderEdit.Text = "D:\\Bench\\";
    form.SourceFolder = "C:\\Work\\";
    const std::string curlFolder = pc.Os().HostPath("C:\\Curl");
    std::string curlConfig;
    for (const ProductFile& file : files) {
        curlConfig += "url = \"" + server.ProductUrl(file.entry) + "\"\noutput = \"" + curlFolder + "/" + file.entry + "\"\n";
    }
    const std::string configFile = root + "/curl.config";
    std::ofstream(configFile) << curlConfig;
    const std::string command = "curl -s -f -K '" + configFile + "'";

    // Each side runs twice, alternating, from empty folders; the better time counts (the page cache and
    // the machine's other work make single runs noisy).
    double setupSeconds = 1e9, curlSeconds = 1e9, downloadSeconds = 1e9;
    std::vector<std::string> entries;
    for (const ProductFile& file : files) entries.push_back(file.entry);
    for (int round = 0; round < 2; ++round) {
        for (const char* folder : {"C:\\Work", "D:\\Bench"}) fs::remove_all(pc.Os().HostPath(folder));
        pc.MakeDir("C:\\Work");
        auto start = std::chrono::steady_clock::now();
        const bool ok = form.InstallProgram();
        setupSeconds = std::min(setupSeconds, Seconds(start));
        if (!ok || !pc.Exists("D:\\Bench\\" + files.back().entry)) {
            std::fprintf(stderr, "InstallProgram failed; journal:\n");
            for (const std::string& line : pc.Journal()) std::fprintf(stderr, "  %s\n", line.c_str());
            return 1;
        }
        // The download alone (HEAD and GET per file, as InstallProgram does), to tell it from the copy.
        fs::remove_all(pc.Os().HostPath("C:\\Work"));
        start = std::chrono::steady_clock::now();
        const std::vector<bool> fetched = form.HTTPDownload("Bench", "", entries, true, "", "");
        downloadSeconds = std::min(downloadSeconds, Seconds(start));
        if (std::count(fetched.begin(), fetched.end(), true) != static_cast<long>(files.size())) return 1;
        fs::remove_all(curlFolder);
        fs::create_directories(curlFolder);
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 1;
        curlSeconds = std::min(curlSeconds, Seconds(start));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("product: %d files, %ld MiB\nInstallProgram: %.2f s (download, copy into the install folder, log)\n"
                "HTTPDownload alone of the same files: %.2f s (a HEAD and a GET each, no copy)\n"
                "curl, one by one: %.2f s (download only)\nratio: %.2f x curl's time (goal: at most 1.3)\n"
                "peak memory of the setup: %.1f MB (goal: at most 64)\n",
                count, mib, setupSeconds, downloadSeconds, curlSeconds, setupSeconds / curlSeconds, usage.ru_maxrss / 1024.0);
    return 0;
}
