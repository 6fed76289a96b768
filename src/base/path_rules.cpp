#include "base/path_rules.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"

namespace talvona {
namespace {

bool ReservedDeviceName(const std::string& name) {
    const std::string base = UpperAscii(name.substr(0, name.find('.')));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices), [&](const char* d) { return base == d; })) return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '0' &&
           base[3] <= '9';
}

}  // namespace

bool FolderWithin(const std::string& path, const std::string& folder) {
    const std::string inner = LowerAscii(IncludeBackslash(path));
    const std::string outer = LowerAscii(IncludeBackslash(folder));
    return !folder.empty() && inner.compare(0, outer.size(), outer) == 0;
}

bool SingleSafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return false;
    }
    // Windows drops a trailing dot or blank, so "KIS.dll." would reach another file than it names.
    if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
    return !ReservedDeviceName(name);
}

bool RecordedPathWithin(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() <= folder.size() || !FolderWithin(ExtractFilePath(path), folder)) return false;
    const std::string below = path.substr(folder.size());
    for (size_t at = 0; at <= below.size();) {
        const size_t end = std::min(below.find('\\', at), below.size());
        if (!SingleSafeFileName(below.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace talvona
