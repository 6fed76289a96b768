#include <cstdio>

#include "services/http_download.h"
#include "services/text.h"

namespace talvona {

std::string LocalFileName(const std::string& entry) {
    const size_t slash = entry.find('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

namespace {

// One name of a path: no wildcard, stream or reserved character, not "." or "..", not a device.
bool SafeComponent(const std::string& name) {
    if (Trim(name).empty() || name == "." || name == "..") return false;
    if (name.find_first_of(":*?\"<>|") != std::string::npos) return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 32) return false;
    }
    std::string stem = UpperAscii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (stem == device) return false;
    }
    const bool numberedPort = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                              stem[3] >= '0' && stem[3] <= '9';
    return !numberedPort;
}

}  // namespace

bool SafeLocalFileName(const std::string& localName) {
    // Every name of the path must be safe, which also refuses an absolute path (its first name is empty).
    std::string part;
    for (char c : localName + "/") {
        if (c == '/' || c == '\\') {
            if (!SafeComponent(part)) return false;
            part.clear();
        } else {
            part += c;
        }
    }
    return true;
}

std::string EntryUrl(const std::string& folderUrl, const std::string& entry) {
    std::string out = folderUrl;
    for (unsigned char c : entry) {
        const bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace talvona
