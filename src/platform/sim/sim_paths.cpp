#include "platform/sim/sim_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

// Wildcards pass here: a search pattern is a path too; creating such a name is refused elsewhere.
bool ValidName(const std::string& name) {
    for (char c : name) {
        if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '/') return false;
        if (static_cast<unsigned char>(c) < 32) return false;
    }
    return true;
}

// A server or share name Windows could reach: no "." or "..", no wildcard, nothing a name may not hold.
bool ValidShareName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && ValidName(name) && name.find_first_of("*?") == std::string::npos;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The BASE and N of a short name "BASE~N" (BASE 1 to 6 characters), or nothing for any other name.
std::optional<std::pair<std::string, size_t>> ShortNameForm(const std::string& name) {
    const size_t tilde = name.find('~');
    if (tilde == 0 || tilde == std::string::npos || tilde > 6) return std::nullopt;
    std::optional<uint64_t> number = ParseUnsigned(name.substr(tilde + 1), 10, 999999);
    if (!number || *number == 0) return std::nullopt;
    return std::make_pair(UpperAscii(name.substr(0, tilde)), static_cast<size_t>(*number));
}

// The Nth entry of folder, in name order, whose name without blanks and dots, upper-cased, starts with
// BASE: how the simulated PC gives its long names the 8.3 names Windows would generate.
std::optional<std::string> FindShortName(const fs::path& folder, const std::string& base, size_t number) {
    std::vector<std::string> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        std::string squeezed;
        for (char c : UpperAscii(entry)) {
            if (c != ' ' && c != '.') squeezed += c;
        }
        if (squeezed.rfind(base, 0) == 0) candidates.push_back(entry);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const std::string& a, const std::string& b) { return UpperAscii(a) < UpperAscii(b); });
    if (number > candidates.size()) return std::nullopt;
    return candidates[number - 1];
}

// An open folder descriptor that closes itself.
class FolderHandle {
public:
    explicit FolderHandle(int fd) : fd_(fd) {}
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// The existing entry of folder whose name equals name without regard to case, or whose short name it is.
std::optional<std::string> FindEntry(FolderNameIndex& index, const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return name;
    const FolderHandle opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened.Get() >= 0) {
        if (auto entry = index.FindNoCase(opened.Get(), name)) return entry;
    }
    if (auto form = ShortNameForm(name)) return FindShortName(folder, form->first, form->second);
    return std::nullopt;
}

// How one name of a path lies in the folder above it.
enum class NameKind { Missing, Folder, Other, Unusual };

// The kind and the name on disk of name in the folder open as fd, matched without regard to case unless
// asWritten; Unusual for a link, a short name or an error, which the full lookup handles.
NameKind LookUpAt(FolderNameIndex& index, int fd, const std::string& name, bool asWritten, std::string& onDisk) {
    struct stat st {};
    onDisk = name;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOTDIR || (errno == ENOENT && asWritten)) return NameKind::Missing;
        if (errno != ENOENT) return NameKind::Unusual;
        std::optional<std::string> found = index.FindNoCase(fd, name);
        if (!found) return ShortNameForm(name) ? NameKind::Unusual : NameKind::Missing;
        onDisk = *found;
        if (::fstatat(fd, onDisk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return NameKind::Unusual;
    }
    if (S_ISLNK(st.st_mode)) return NameKind::Unusual;
    return S_ISDIR(st.st_mode) ? NameKind::Folder : NameKind::Other;
}

}  // namespace

SimPaths::SimPaths(std::string pcFolder) : pc_(std::move(pcFolder)), names_(std::make_unique<FolderNameIndex>()) {
    std::error_code ec;
    resolvedPc_ = fs::weakly_canonical(pc_, ec);
}

std::optional<std::string> SimPaths::Canonical(const std::string& windowsPath, const std::string& currentDirectory) const {
    std::string path = windowsPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    std::string root;
    std::string rest;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        if (server == std::string::npos) return std::nullopt;
        size_t share = path.find('\\', server + 1);
        const std::string shareName = path.substr(server + 1, share == std::string::npos ? std::string::npos : share - server - 1);
        if (!ValidShareName(path.substr(2, server - 2)) || !ValidShareName(shareName)) return std::nullopt;
        root = path.substr(0, share == std::string::npos ? path.size() : share) + "\\";
        rest = share == std::string::npos ? "" : path.substr(share + 1);
    } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        root = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":\\";
        rest = path.substr(2);
        if (rest.empty() || rest[0] != '\\') {
            if (currentDirectory.empty() || std::toupper(static_cast<unsigned char>(currentDirectory[0])) != root[0]) {
                rest = "\\" + rest;
            } else {
                return Canonical(IncludeBackslash(currentDirectory) + rest, "");
            }
        }
    } else if (!path.empty() && path[0] == '\\') {
        if (currentDirectory.size() < 2) return std::nullopt;
        return Canonical(currentDirectory.substr(0, 2) + path, "");
    } else {
        if (currentDirectory.empty()) return std::nullopt;
        return Canonical(IncludeBackslash(currentDirectory) + path, "");
    }
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        // Windows drops trailing dots and blanks of a name.
        while (!part.empty() && (part.back() == ' ' || (part.back() == '.' && part != "." && part != ".."))) part.pop_back();
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            if (!ValidName(part)) return false;
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : rest) {
        if (c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush()) return std::nullopt;
    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
    return out;
}

std::string SimPaths::RootOf(const std::string& canonical) {
    if (canonical.size() >= 2 && canonical[0] == '\\') {
        size_t server = canonical.find('\\', 2);
        size_t share = canonical.find('\\', server + 1);
        return share == std::string::npos ? canonical : canonical.substr(0, share + 1);
    }
    return canonical.substr(0, 3);
}

std::optional<std::string> SimPaths::DriveFolder(char letter) const {
    auto entry = FindEntry(*names_, pc_, std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))));
    if (!entry) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(fs::path(pc_) / *entry, ec)) return std::nullopt;
    return (fs::path(pc_) / *entry).string();
}

std::optional<std::string> SimPaths::PlainHost(const std::string& canonical) const {
    // The names below the PC folder: a drive's letter, or "UNC" (taken as written) and the server's.
    std::vector<std::string> names;
    size_t literalNames = 0;
    size_t at = 3;
    if (canonical[0] == '\\') {
        names = {"UNC"};
        literalNames = 1;
        at = 2;
    } else {
        names = {std::string(1, canonical[0])};
    }
    while (at < canonical.size()) {
        const size_t end = std::min(canonical.find('\\', at), canonical.size());
        if (end > at) names.push_back(canonical.substr(at, end - at));
        at = end + 1;
    }
    FolderHandle folder(::open(pc_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return std::nullopt;
    fs::path host = pc_;
    bool below = true;  // whether the names so far lead to an existing folder
    for (size_t i = 0; i < names.size(); ++i) {
        std::string onDisk = names[i];
        const NameKind kind = below ? LookUpAt(*names_, folder.Get(), names[i], i < literalNames, onDisk) : NameKind::Missing;
        if (kind == NameKind::Unusual) return std::nullopt;
        // A drive the PC does not have is left to the full lookup.
        if (i == 0 && literalNames == 0 && kind != NameKind::Folder) return std::nullopt;
        host /= onDisk;
        below = kind == NameKind::Folder;
        if (below && i + 1 < names.size()) {
            folder.Reset(::openat(folder.Get(), onDisk.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.Get() < 0) return std::nullopt;
        }
    }
    return host.string();
}

std::string SimPaths::ToHost(const std::string& canonical) const {
    // Most paths hold no link and no short name: those are looked up one name at a time below the PC folder.
    if (std::optional<std::string> plain = PlainHost(canonical)) return *plain;
    fs::path host = pc_;
    std::string rest;
    if (canonical.size() >= 2 && canonical[0] == '\\') {
        // Server and share names are matched without regard to case, as Windows matches them.
        host /= "UNC";
        rest = canonical.substr(2);
    } else {
        auto drive = DriveFolder(canonical[0]);
        host = drive ? fs::path(*drive) : host / std::string(1, canonical[0]);
        rest = canonical.size() > 3 ? canonical.substr(3) : "";
    }
    std::string part;
    auto append = [&]() {
        if (part.empty()) return;
        auto entry = FindEntry(*names_, host, part);
        host /= entry ? *entry : part;
        part.clear();
    };
    for (char c : rest) {
        if (c == '\\') {
            append();
        } else {
            part += c;
        }
    }
    append();
    return Inside(host);
}

bool SimPaths::LinkOnTheWay(const fs::path& host) const {
    const fs::path relative = host.lexically_relative(pc_);
    if (relative.empty() || *relative.begin() == "..") return true;
    fs::path at = pc_;
    for (const fs::path& name : relative) {
        if (name == "..") return true;
        at /= name;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        // Below a name that does not exist nothing exists either, links included.
        if (status.type() == fs::file_type::not_found) return false;
        if (ec || status.type() == fs::file_type::symlink) return true;
    }
    return false;
}

std::string SimPaths::Inside(const fs::path& host) const {
    // Host paths are built from the PC folder by names without "..": only a link on the way can lead out,
    // and only then is the whole path resolved (every path is looked up many times per file operation).
    if (!LinkOnTheWay(host)) return host.string();
    // Whatever the names (a link, a name that slipped past the checks), nothing outside the PC folder.
    std::error_code ec;
    const fs::path& folder = resolvedPc_;
    const fs::path resolved = fs::weakly_canonical(host, ec);
    const fs::path relative = resolved.lexically_relative(folder);
    if (ec || relative.empty() || *relative.begin() == "..") {
        throw SetupError("the simulated PC " + pc_ + " refuses the host path " + host.string() + " outside it");
    }
    return host.string();
}

std::optional<std::string> SimPaths::ExistingName(const std::string& canonicalFolder, const std::string& name) const {
    return FindEntry(*names_, ToHost(canonicalFolder), name);
}

}  // namespace talvona::sim
