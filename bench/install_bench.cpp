// A whole InstallProgram run against the test update server or nginx, on loopback or over a simulated
// store line, timed against curl fetching the same files over one kept-alive connection (curl -K), with
// its copy phase timed against cp -r and the setup's peak memory.
//   install_bench SERVER_DIR [files, default 300] [total MiB, default 500] [--server ours|nginx]
//                 [--link RTT,RATE, say 40ms,20mbit]
// SERVER_DIR receives the generated product (it is made afresh; keep it out of the repository); its
// parent folder holds nginx's work folder, curl's config and the cp -r target.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/preset_file.h"
#include "bench_product.h"
#include "support/sim_pc.h"
#include "support/link_proxy.h"
#include "support/nginx_server.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

using talvona::bench::ProductFile;
using talvona::bench::Seconds;
using talvona::bench::TimedCommand;
using talvona::bench::WriteContent;

struct Options {
    std::string root;
    int count = 300;
    long mib = 500;
    std::string server = "ours";  // "ours" (tests/update_server) or "nginx"
    std::string link;             // "RTT,RATE" through tests/link_proxy; empty for plain loopback
    int rounds = 0;               // 0: four on loopback, one over a line
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--server" || arg == "--link") && i + 1 < argc) {
            (arg == "--server" ? options.server : options.link) = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::atoi(argv[++i]);
            if (options.rounds < 1) return std::nullopt;
        } else if (arg.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 3 || (options.server != "ours" && options.server != "nginx")) return std::nullopt;
    options.root = fs::absolute(positional[0]).string();
    if (positional.size() > 1) options.count = std::atoi(positional[1].c_str());
    if (positional.size() > 2) options.mib = std::atol(positional[2].c_str());
    if (options.count < 1 || options.mib < 1) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: install_bench SERVER_DIR [files] [total MiB] [--server ours|nginx] [--link RTT,RATE] [--rounds N]\n");
        return 2;
    }
    const Options& options = *parsed;
    const uint64_t total = static_cast<uint64_t>(options.mib) * 1024 * 1024;

    // The product is written straight into the served tree, laid out as the maker's server is.
    const std::string root = options.root;
    fs::remove_all(root);
    const fs::path productFolder = fs::path(root) / talvona::testing::UpdateServer::kProductFolder;
    fs::create_directories(productFolder);
    fs::create_directories(fs::path(root) / talvona::testing::UpdateServer::kCommonFolder);
    const std::vector<ProductFile> files = talvona::bench::MakeProduct(options.count, total);
    std::vector<talvona::PresetFileEntry> entries;
    for (const ProductFile& file : files) {
        WriteContent((productFolder / file.entry).string(), file.bytes);
        entries.push_back({file.entry, file.category});
    }
    std::ofstream(productFolder / "TalvonaSetup.ini", std::ios::binary) << talvona::bench::ProductPreset(files);

    std::optional<talvona::testing::UpdateServer> ours;
    std::optional<talvona::testing::NginxServer> nginx;
    int originPort = 0;
    if (options.server == "nginx") {
        nginx.emplace(root, fs::path(root).parent_path().string() + "/nginx");
        originPort = nginx->Port();
    } else {
        ours.emplace(root);
        originPort = ours->Port();
    }
    std::optional<talvona::testing::LinkProxy> proxy;
    if (!options.link.empty()) proxy.emplace(originPort, options.link);
    const std::string baseUrl = proxy ? proxy->BaseUrl() : "http://127.0.0.1:" + std::to_string(originPort);

    talvona::testing::SimPc pc;
    talvona::TSetupMainForm& form = pc.Form();
    form.Config.UpdateBaseUrl = baseUrl;
    form.FormCreate();
    form.ProgramPosCheckBox.SetChecked(true);
    form.SetupFolderEdit.Text = "D:\\Bench\\";
    form.SourceFolder = "C:\\Work\\";
    const std::string curlFolder = pc.Os().HostPath("C:\\Curl");
    std::string curlConfig;
    for (const ProductFile& file : files) {
        curlConfig += "url = \"" + baseUrl + "/" + talvona::testing::UpdateServer::kProductFolder + "/" +
                      talvona::testing::PercentEncodePath(file.entry) + "\"\noutput = \"" + curlFolder + "/" + file.entry + "\"\n";
    }
    const std::string configFile = fs::path(root).parent_path().string() + "/curl.config";
    std::ofstream(configFile) << curlConfig;
    const std::string copyTarget = fs::path(root).parent_path().string() + "/cp-target";

    // On loopback each side runs four times, alternating, from empty folders, and the better time counts (the
    // page cache and the machine's other work make single runs noisy); over a simulated line the line's
    // own delays dominate and one run of each is enough.
    const int rounds = options.rounds > 0 ? options.rounds : proxy ? 1 : 4;
    double setupSeconds = 1e9, curlSeconds = 1e9, downloadSeconds = 1e9, copySeconds = 1e9, cpSeconds = 1e9;
    int setupConnections = 0, curlConnections = 0;
    std::vector<std::string> entryNames;
    for (const ProductFile& file : files) entryNames.push_back(file.entry);
    for (int round = 0; round < rounds; ++round) {
        for (const char* folder : {"C:\\Work", "D:\\Bench"}) fs::remove_all(pc.Os().HostPath(folder));
        pc.MakeDir("C:\\Work");
        const int connectionsBefore = proxy ? proxy->Connections() : 0;
        auto start = std::chrono::steady_clock::now();
        const bool ok = form.InstallProgram();
        setupSeconds = std::min(setupSeconds, Seconds(start));
        if (proxy) setupConnections = proxy->Connections() - connectionsBefore;
        if (!ok || !pc.Exists("D:\\Bench\\" + files.back().entry)) {
            std::fprintf(stderr, "InstallProgram failed; journal:\n");
            for (const std::string& line : pc.Journal()) std::fprintf(stderr, "  %s\n", line.c_str());
            return 1;
        }

        // The copy phase alone, from the working folder the run filled, against cp -r of that folder. Each
        // starts after a sync, so that neither waits for the other's writes to reach the disk.
        fs::remove_all(pc.Os().HostPath("D:\\Bench"));
        for (const char* folder : {"D:\\Bench\\DLL", "D:\\Bench\\Download"}) pc.MakeDir(folder);
        if (std::system("sync") != 0) return 1;
        start = std::chrono::steady_clock::now();
        if (!form.CopyProgramFiles(entries, "D:\\Bench\\")) return 1;
        copySeconds = std::min(copySeconds, Seconds(start));
        fs::remove_all(copyTarget);
        if (std::system("sync") != 0) return 1;
        const double cp = TimedCommand("cp -r '" + pc.Os().HostPath("C:\\Work") + "' '" + copyTarget + "'");
        if (cp < 0) return 1;
        cpSeconds = std::min(cpSeconds, cp);
        fs::remove_all(copyTarget);

        // The download alone (HEAD and GET per file, as InstallProgram does), to tell it from the copy.
        if (!proxy) {
            fs::remove_all(pc.Os().HostPath("C:\\Work"));
            start = std::chrono::steady_clock::now();
            const std::vector<bool> fetched = form.HTTPDownload("Bench", "", entryNames, true, "", "");
            downloadSeconds = std::min(downloadSeconds, Seconds(start));
            if (std::count(fetched.begin(), fetched.end(), true) != static_cast<long>(files.size())) return 1;
        }

        fs::remove_all(curlFolder);
        fs::create_directories(curlFolder);
        const int curlBefore = proxy ? proxy->Connections() : 0;
        const double curl = TimedCommand("curl -s -f -K '" + configFile + "'");
        if (curl < 0) return 1;
        curlSeconds = std::min(curlSeconds, curl);
        if (proxy) curlConnections = proxy->Connections() - curlBefore;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double goal = proxy ? 1.2 : 1.3;
    std::printf("product: %d files, %ld MiB; server: %s; line: %s; best of %d round%s\n", options.count, options.mib,
                options.server == "nginx" ? "nginx" : "the test update server",
                proxy ? ("simulated, " + options.link + " (tests/link_proxy)").c_str() : "loopback", rounds, rounds == 1 ? "" : "s");
    std::printf("InstallProgram: %.2f s (download, copy into the install folder, log)\n", setupSeconds);
    if (!proxy) std::printf("  HTTPDownload alone of the same files: %.2f s (a HEAD and a GET each, no copy)\n", downloadSeconds);
    std::printf("  copy phase alone: %.2f s; cp -r of the working folder: %.2f s (%.2f x)\n", copySeconds, cpSeconds,
                copySeconds / cpSeconds);
    std::printf("curl -K, all files in one config: %.2f s (download only)\n", curlSeconds);
    std::printf("ratio: %.2f x curl's time (goal: at most %.1f)\n", setupSeconds / curlSeconds, goal);
    // The same job by hand: fetch every file, then copy the folder.
    std::printf("  against curl -K and then cp -r: %.2f x\n", setupSeconds / (curlSeconds + cpSeconds));
    if (proxy) std::printf("connections opened: setup %d, curl %d\n", setupConnections, curlConnections);
    std::printf("peak memory of the setup: %.1f MB (goal: at most 64)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
