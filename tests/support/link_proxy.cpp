/*
 * Starts the proxy script through ListeningProcess and exchanges data with it through files in a
 * private temporary folder. The port file gives the address to use, and the statistics file is
 * read anew for each count.
 */
#include "support/link_proxy.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "support/listening_process.h"

#ifndef TALVONA_SOURCE_DIR
#error "TALVONA_SOURCE_DIR (the project's source folder) must be defined to find tests/link_proxy/link_proxy.py"
#endif

namespace fs = std::filesystem;

namespace talvona::testing {

LinkProxy::LinkProxy(int targetPort, const std::string& link) {
    std::string pattern = (fs::temp_directory_path() / "talvona-link-proxy-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("LinkProxy: cannot make a folder in /tmp");
    work_ = pattern;
    try {
        process_ = std::make_unique<ListeningProcess>(
            std::vector<std::string>{TestPython(), std::string(TALVONA_SOURCE_DIR) + "/tests/link_proxy/link_proxy.py",
                                     "--target", std::to_string(targetPort), "--link", link, "--port-file",
                                     work_ + "/port", "--stats", work_ + "/stats.json"},
            work_ + "/proxy.out", work_ + "/port", "LinkProxy");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the folder must be removed here.
        fs::remove_all(work_);
        throw;
    }
    port_ = process_->Port();
}

LinkProxy::~LinkProxy() {
    // The proxy is stopped first, so that it no longer writes into the folder being removed.
    process_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
}

std::string LinkProxy::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

int LinkProxy::Connections() const {
    static const std::regex connections("\"connections\": *([0-9]+)");
    std::smatch match;
    const std::string stats = ReadWholeFile(work_ + "/stats.json");
    // Statistics that are absent or not yet written read as empty text, which does not match and
    // counts as 0.
    return std::regex_search(stats, match, connections) ? std::stoi(match[1].str()) : 0;
}

}  // namespace talvona::testing
