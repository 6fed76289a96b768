/*
 * Reads and writes whole host files through binary streams, so that line ends and zero bytes pass
 * unchanged.
 */
#include "platform/sim/host_files.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace talvona::sim {

std::optional<std::string> ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    // An empty file adds nothing here and gives an empty string, not nullopt.
    buffer << in.rdbuf();
    return buffer.str();
}

bool WriteHostFile(const fs::path& path, const std::string& bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) return false;
    out << bytes;
    return static_cast<bool>(out);
}


}  // namespace talvona::sim
