// An upgrade of a signed product over a simulated store line: version 1 installed on a simulated PC,
// then version 2, in which about 5% of the bytes changed (one package and a few programs), installed
// over it by InstallProgram, timed against curl fetching only the changed files over the same line with
// one kept-alive connection (curl -K); with the bytes each moved and the setup's peak memory.
//   upgrade_bench WORK_DIR [files, default 300] [total MiB, default 50] [--link RTT,RATE, default 40ms,20mbit]
// WORK_DIR receives the generated product, a throw-away maker's key and curl's files (made afresh; keep
// it out of the repository).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/main_form.h"
#include "bench_product.h"
#include "install/program_files.h"
#include "support/link_proxy.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using talvona::bench::ProductFile;
using talvona::bench::Seconds;

namespace {

struct Options {
    std::string work;
    int count = 300;
    long mib = 50;
    std::string link = "40ms,20mbit";
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--link" && i + 1 < argc) {
            options.link = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 3) return std::nullopt;
    options.work = fs::absolute(positional[0]).string();
    if (positional.size() > 1) options.count = std::atoi(positional[1].c_str());
    if (positional.size() > 2) options.mib = std::atol(positional[2].c_str());
    if (options.count < 60 || options.mib < 1) return std::nullopt;
    return options;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Version 2: the first package rewritten at two thirds of its size and every fiftieth program changed;
// the names of the changed files.
std::vector<std::string> MakeVersion2(std::vector<ProductFile>& files, const fs::path& product) {
    std::vector<std::string> changed;
    for (size_t i = 0; i < files.size(); ++i) {
        ProductFile& file = files[i];
        const bool package = i == 0;
        if (!package && (file.category == "Download" || i % 50 != 7)) continue;
        if (package) file.bytes = file.bytes * 2 / 3;
        talvona::bench::WriteContent((product / file.entry).string(), file.bytes, 2);
        changed.push_back(file.entry);
    }
    return changed;
}

// The body bytes of the GETs in the server's request log from line from on.
uint64_t BytesServed(const std::vector<std::string>& requests, size_t from) {
    uint64_t bytes = 0;
    for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i].rfind("GET ", 0) != 0) continue;
        bytes += std::strtoull(requests[i].substr(requests[i].rfind(' ') + 1).c_str(), nullptr, 10);
    }
    return bytes;
}

// An installation of the program files by a form of its own (each run verifies the list it fetches).
bool InstallProgramFiles(talvona::testing::SimPc& pc, const std::string& baseUrl, const std::string& key) {
    talvona::TSetupMainForm form(pc.Os());
    form.Config.UpdateBaseUrl = baseUrl;
    form.Config.UpdatePublicKey = key;
    form.FormCreate();
    form.ProgramPosCheckBox.SetChecked(true);
    form.SetupFolderEdit.Text = "D:\\Bench\\";
    fs::remove_all(pc.Os().HostPath("C:\\Work"));
    pc.MakeDir("C:\\Work");
    form.SourceFolder = "C:\\Work\\";
    const bool ok = form.InstallProgram();
    form.FormDestroy();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: upgrade_bench WORK_DIR [files, at least 60] [total MiB] [--link RTT,RATE]\n");
        return 2;
    }
    const Options& options = *parsed;
    const fs::path work = options.work;
    fs::remove_all(work);
    const fs::path root = work / "server";
    const fs::path product = root / talvona::testing::UpdateServer::kProductFolder;
    fs::create_directories(product);
    fs::create_directories(root / talvona::testing::UpdateServer::kCommonFolder);

    // A maker's key of the run's own; nothing of it outlives the work folder.
    const std::string keyFile = (work / "maker-key.pem").string();
    if (!Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + keyFile + "' 2>/dev/null")) return 1;
    if (!Shell("openssl pkey -in '" + keyFile + "' -pubout -outform DER | base64 -w0 > '" + keyFile + ".b64'")) return 1;
    const std::string key = ReadHost(keyFile + ".b64");
    const auto sign = [&](int serial) {
        return Shell(std::string(TALVONA_SOURCE_DIR) + "/scripts/sign-update-server --serial " + std::to_string(serial) + " '" +
                     root.string() + "' '" + keyFile + "' >/dev/null");
    };

    std::vector<ProductFile> files = talvona::bench::MakeProduct(options.count, static_cast<uint64_t>(options.mib) * 1024 * 1024);
    for (const ProductFile& file : files) talvona::bench::WriteContent((product / file.entry).string(), file.bytes);
    std::ofstream(product / "TalvonaSetup.ini", std::ios::binary) << talvona::bench::ProductPreset(files);
    if (!sign(1)) return 1;

    talvona::testing::UpdateServer server(root.string());
    talvona::testing::LinkProxy proxy(server.Port(), options.link);
    talvona::testing::SimPc pc;
    // Version 1 comes over loopback: only the upgrade is measured on the line.
    if (!InstallProgramFiles(pc, server.BaseUrl(), key)) {
        std::fprintf(stderr, "installing version 1 failed\n");
        return 1;
    }

    const std::vector<std::string> changed = MakeVersion2(files, product);
    if (!sign(2)) return 1;
    uint64_t totalBytes = 0, changedBytes = 0;
    for (const ProductFile& file : files) {
        totalBytes += file.bytes;
        if (std::find(changed.begin(), changed.end(), file.entry) != changed.end()) changedBytes += file.bytes;
    }

    size_t mark = server.Requests().size();
    const auto start = std::chrono::steady_clock::now();
    if (!InstallProgramFiles(pc, proxy.BaseUrl(), key)) {
        std::fprintf(stderr, "the upgrade failed; journal:\n");
        for (const std::string& line : pc.Journal()) std::fprintf(stderr, "  %s\n", line.c_str());
        return 1;
    }
    const double setupSeconds = Seconds(start);
    const uint64_t setupBytes = BytesServed(server.Requests(), mark);
    for (const ProductFile& file : files) {
        const std::string placed = talvona::CategoryFolder(file.category, "D:\\Bench\\", "", "") + file.entry;
        if (ReadHost(pc.Os().HostPath(placed)) != ReadHost(product / file.entry)) {
            std::fprintf(stderr, "after the upgrade %s is not version 2's\n", file.entry.c_str());
            return 1;
        }
    }

    const fs::path curlFolder = work / "curl";
    fs::create_directories(curlFolder);
    std::string curlConfig;
    for (const std::string& entry : changed) {
        curlConfig += "url = \"" + proxy.BaseUrl() + "/" + talvona::testing::UpdateServer::kProductFolder + "/" +
                      talvona::testing::PercentEncodePath(entry) + "\"\noutput = \"" + (curlFolder / entry).string() + "\"\n";
    }
    std::ofstream(work / "curl.config") << curlConfig;
    mark = server.Requests().size();
    const double curlSeconds = talvona::bench::TimedCommand("curl -s -f -K '" + (work / "curl.config").string() + "'");
    if (curlSeconds < 0) return 1;
    const uint64_t curlBytes = BytesServed(server.Requests(), mark);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto mib = [](uint64_t bytes) { return static_cast<double>(bytes) / 1024.0 / 1024.0; };
    std::printf("product: %d files, %.1f MiB; version 2 changes %zu files, %.2f MiB (%.1f%% of the bytes); line: simulated, %s (tests/link_proxy)\n",
                options.count, mib(totalBytes), changed.size(), mib(changedBytes), 100.0 * static_cast<double>(changedBytes) / static_cast<double>(totalBytes),
                options.link.c_str());
    std::printf("upgrade (InstallProgram, version 1 installed): %.2f s, %llu bytes moved (%.2f MiB: the changed files, the preset file, the digest list and their signatures)\n",
                setupSeconds, static_cast<unsigned long long>(setupBytes), mib(setupBytes));
    std::printf("curl -K, the changed files only: %.2f s, %llu bytes moved (%.2f MiB)\n", curlSeconds,
                static_cast<unsigned long long>(curlBytes), mib(curlBytes));
    std::printf("ratio: %.2f x curl's time (goal: at most 1.1)\n", setupSeconds / curlSeconds);
    std::printf("peak memory of the setup: %.1f MB (goal: at most 64)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
