#include <cstdio>
#include <tuple>

#include "services/http_download.h"
#include "services/file_ops.h"
#include "base/text.h"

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
        // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and being
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 32) return false;
    }
    // Windows reserves a device name whatever follows the first dot, so "nul.txt" is reduced to
    // "NUL" and "con .log" to "CON" before the comparison.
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
    // The added "/" closes the last name, so the check inside the loop covers it too; "a/" and an
    // empty text both leave an empty name and are refused.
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
            // Room for "%", two hex digits and the terminating zero: a space becomes "%20", and a
            // "%" already in the entry becomes "%25".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

bool LaterTime(const LocalTime& a, const LocalTime& b) {
    const auto key = [](const LocalTime& t) { return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second); };
    return key(a) > key(b);
}

bool LocalSourceFolder(const std::string& address) {
    return UrlOrigin(address).empty() && UsableFolder(address);
}

std::string LocalSourcePath(const std::string& folderUrl, const std::string& entry) {
    std::string path;
    for (char c : folderUrl + entry) {
        if (c == '/') c = '\\';
        // A UNC path keeps its two leading backslashes; anywhere else one separator stands for any run.
        if (c == '\\' && path.size() >= 2 && path.back() == '\\') continue;
        path += c;
    }
    return path;
}

std::string UrlOrigin(const std::string& url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return "";
    const std::string scheme = LowerAscii(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return "";
    const size_t hostStart = schemeEnd + 3;
    std::string authority = LowerAscii(url.substr(hostStart, url.find_first_of("/?#", hostStart) - hostStart));
    // A user name before "@" would let "http://update-server@elsewhere" pass for the update server.
    if (authority.empty() || authority.find('@') != std::string::npos) return "";
    const size_t colon = authority.rfind(':');
    // A colon inside an IPv6 address has a "]" after it, so "[::1]" still gets the default port
    // while "[::1]:8080" keeps its own.
    const bool hasPort = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    if (!hasPort) authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

std::string ResolveLocation(const std::string& from, const std::string& location) {
    if (location.find("://") != std::string::npos) return location;
    const size_t schemeEnd = from.find("://");
    if (schemeEnd == std::string::npos) return location;
    if (location.rfind("//", 0) == 0) return from.substr(0, schemeEnd + 1) + location;
    const size_t pathStart = from.find('/', schemeEnd + 3);
    const std::string origin = pathStart == std::string::npos ? from : from.substr(0, pathStart);
    if (!location.empty() && location[0] == '/') return origin + location;
    const std::string path = pathStart == std::string::npos ? "/" : from.substr(pathStart, from.find_first_of("?#", pathStart) - pathStart);
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

std::string LocalFilePath(const std::string& localName) {
    std::string path = localName;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string PartialAnswerProblem(const HttpResponse& get, int64_t resumeFrom, int64_t fileLength) {
    if (get.status != 206) return "";
    if (resumeFrom == 0) return "answered 206 (a part of the file) to a request for the whole file";
    if (get.resumedFrom != resumeFrom) {
        return "answered 206 with a part that does not start at byte " + std::to_string(resumeFrom) + ", which was asked for";
    }
    if (fileLength >= 0 && get.contentLength != fileLength) {
        return "answered 206 with a part of a file of " + std::to_string(get.contentLength) + " bytes, not of " +
               std::to_string(fileLength) + " bytes";
    }
    return "";
}

}  // namespace talvona
