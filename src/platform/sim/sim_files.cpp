// File and folder operations of the simulated PC, with Windows' sharing, read-only and error rules.
#include "platform/sim/sim_platform.h"

#include <filesystem>
#include <fstream>

#include "platform/sim/host_files.h"
#include "platform/sim/wildcard.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {

// The error_code overload turns a host error into false instead of an exception. A folder is not a
// file here, so it gives false as well.
bool SimPlatform::FileExists(const std::string& path) {
    auto c = Canon(path);
    std::error_code ec;
    return c && fs::is_regular_file(paths_.ToHost(*c), ec);
}

bool SimPlatform::DirectoryExists(const std::string& path) {
    auto c = Canon(path);
    std::error_code ec;
    return c && fs::is_directory(paths_.ToHost(*c), ec);
}

// A file may be written only when its folder exists and it is neither held open nor read-only.
bool SimPlatform::CheckWritableTarget(const std::string& canonical) {
    return CheckWritableTarget(canonical, paths_.ToHost(canonical));
}

// Takes the host path the caller has already resolved. The order of the tests decides which error
// is recorded when several apply: a wildcard in the name, then a missing folder, then a folder
// standing at the target, then sharing, then read-only. A file that does not exist yet passes, so
// callers that need an existing one must test for that themselves.
bool SimPlatform::CheckWritableTarget(const std::string& canonical, const std::string& hostPath) {
    if (canonical.find_first_of("*?") != std::string::npos) return Fail(winerr::InvalidName);
    std::error_code ec;
    const fs::path host = hostPath;
    if (!fs::is_directory(host.parent_path(), ec)) return Fail(winerr::PathNotFound);
    if (fs::is_directory(host, ec)) return Fail(winerr::AccessDenied);
    if (fs::exists(host, ec)) {
        if (InUse(canonical) || Held(canonical)) return Fail(winerr::SharingViolation);
        if (readOnly_.count(LowerAscii(canonical))) return Fail(winerr::AccessDenied);
    }
    return true;
}

// Source problems are reported before target problems. An existing target is overwritten unless
// failIfExists is set, and the read-only marks in readOnly_ are left as they were.
bool SimPlatform::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    auto src = Canon(source);
    auto dst = Canon(target);
    if (!src || !dst) return false;
    std::error_code ec;
    fs::path srcHost = paths_.ToHost(*src);
    if (!fs::is_regular_file(srcHost, ec)) {
        // A missing file in an existing folder is FileNotFound; when the folder is missing too, it
        // is PathNotFound.
        return Fail(fs::is_directory(srcHost.parent_path(), ec) ? winerr::FileNotFound : winerr::PathNotFound);
    }
    if (InUse(*src)) return Fail(winerr::SharingViolation);
    fs::path dstHost = paths_.ToHost(*dst);
    // Tested before CheckWritableTarget, so an existing target that is also in use or read-only
    // still reports FileExists.
    if (failIfExists && fs::exists(dstHost, ec)) return Fail(winerr::FileExists);
    if (!CheckWritableTarget(*dst, dstHost.string())) return false;
    if (!fs::copy_file(srcHost, dstHost, fs::copy_options::overwrite_existing, ec)) return Fail(winerr::AccessDenied);
    // The system's copy keeps the source's last-write time.
    const fs::file_time_type written = fs::last_write_time(srcHost, ec);
    // Failing to carry the time over does not fail the copy, since the content is already in
    // place.
    if (!ec) fs::last_write_time(dstHost, written, ec);
    return true;
}

// Moves files and whole folders; for a folder, anything in use below it blocks the move.
bool SimPlatform::MoveFile(const std::string& source, const std::string& target, bool replace) {
    auto src = Canon(source);
    auto dst = Canon(target);
    if (!src || !dst) return false;
    std::error_code ec;
    fs::path srcHost = paths_.ToHost(*src);
    fs::path dstHost = paths_.ToHost(*dst);
    if (!fs::exists(srcHost, ec)) return Fail(winerr::FileNotFound);
    if (AnyInUseBelow(*src)) return Fail(winerr::SharingViolation);
    // Names that differ only in case mean the same file, so renaming "a.txt" to "A.txt" does not
    // count as a clash with an existing target.
    if (fs::exists(dstHost, ec) && LowerAscii(*src) != LowerAscii(*dst)) {
        // A folder at the target is never replaced, even with replace set.
        if (!replace || fs::is_directory(dstHost, ec)) return Fail(winerr::AlreadyExists);
        // Whatever error CheckWritableTarget recorded, the move reports AccessDenied.
        if (!CheckWritableTarget(*dst, dstHost.string())) return Fail(winerr::AccessDenied);
    }
    if (!fs::is_directory(dstHost.parent_path(), ec)) return Fail(winerr::PathNotFound);
    fs::rename(srcHost, dstHost, ec);
    if (ec) return Fail(winerr::AccessDenied);
    readOnly_.erase(LowerAscii(*dst));
    if (readOnly_.erase(LowerAscii(*src))) readOnly_.insert(LowerAscii(*dst));
    return true;
}

// A read-only file is refused, so no entry of readOnly_ has to be cleaned up after the removal.
bool SimPlatform::DeleteFile(const std::string& path) {
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    fs::path host = paths_.ToHost(*c);
    if (fs::is_directory(host, ec)) return Fail(winerr::AccessDenied);
    // fs::exists follows links and says no for one whose target is gone. The second test lets such
    // a dangling link be deleted too.
    if (!fs::exists(host, ec) && !fs::is_symlink(host, ec)) {
        return Fail(fs::is_directory(host.parent_path(), ec) ? winerr::FileNotFound : winerr::PathNotFound);
    }
    if (InUse(*c) || Held(*c)) return Fail(winerr::SharingViolation);
    if (readOnly_.count(LowerAscii(*c))) return Fail(winerr::AccessDenied);
    fs::remove(host, ec);
    return ec ? Fail(winerr::AccessDenied) : true;
}

// Returns the error code itself, 0 for success, instead of recording it through Fail. Only the
// last part of the path may hold wildcards, and a pattern that matches nothing in an existing
// folder succeeds. Unlike DeleteFile, it takes folders with their content and does not stop at
// read-only marks.
int SimPlatform::ShellDelete(const std::string& source) {
    auto c = Canon(source);
    if (!c) return static_cast<int>(winerr::InvalidName);
    std::string name = ExtractFileName(*c);
    bool wildcard = name.find_first_of("*?") != std::string::npos;
    // The matches are collected before anything is removed, because deleting entries while a
    // directory_iterator walks the folder leaves it unspecified what the iterator still sees.
    std::vector<std::string> targets;
    std::error_code ec;
    if (wildcard) {
        std::string folder = ExcludeBackslash(ExtractFilePath(*c));
        fs::path host = paths_.ToHost(folder);
        if (!fs::is_directory(host, ec)) return static_cast<int>(winerr::FileNotFound);
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (WildcardMatch(name, entry)) targets.push_back(IncludeBackslash(folder) + entry);
        }
    } else {
        if (!fs::exists(paths_.ToHost(*c), ec)) return static_cast<int>(winerr::FileNotFound);
        targets.push_back(*c);
    }
    int result = 0;
    for (const std::string& target : targets) {
        if (AnyInUseBelow(target)) {
            // One blocked target does not stop the others. When several fail, the code of the last
            // failure is returned.
            result = static_cast<int>(winerr::SharingViolation);
            continue;
        }
        fs::remove_all(paths_.ToHost(target), ec);
        if (ec) result = static_cast<int>(winerr::AccessDenied);
        // The trailing backslash keeps the match to whole folder names: deleting C:\App drops the
        // mark of c:\app\x.txt but not that of c:\apps\x.txt.
        std::string prefix = LowerAscii(IncludeBackslash(target));
        for (auto it = readOnly_.begin(); it != readOnly_.end();) {
            it = (*it == LowerAscii(target) || it->rfind(prefix, 0) == 0) ? readOnly_.erase(it) : std::next(it);
        }
    }
    return result;
}

// Creates one level only; the parent folder must already exist. A file of the same name counts as
// AlreadyExists, just as a folder does.
bool SimPlatform::CreateDirectory(const std::string& path) {
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    fs::path host = paths_.ToHost(*c);
    if (c->find_first_of("*?") != std::string::npos) return Fail(winerr::InvalidName);
    // A path that does not begin with a backslash starts with a drive letter, and that drive must
    // exist on the simulated PC.
    if (c->size() >= 2 && (*c)[0] != '\\' && !paths_.DriveFolder((*c)[0])) return Fail(winerr::PathNotFound);
    if (fs::exists(host, ec)) return Fail(winerr::AlreadyExists);
    if (!fs::is_directory(host.parent_path(), ec)) return Fail(winerr::PathNotFound);
    if (!fs::create_directory(host, ec)) return Fail(winerr::AccessDenied);
    return true;
}

// Removes an empty folder or a folder link. The link case comes first because the later tests
// follow links and would judge the target's content instead of the link.
bool SimPlatform::RemoveDirectory(const std::string& path) {
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    fs::path host = paths_.ToHost(*c);
    // A link goes by itself, whatever it points to; the link's own name is what is in use, never its target's.
    if (fs::is_symlink(host, ec)) {
        if (!fs::is_directory(host, ec)) return Fail(winerr::InvalidName);  // ERROR_DIRECTORY: a file link
        if (InUse(*c)) return Fail(winerr::SharingViolation);
        return fs::remove(host, ec) || Fail(winerr::AccessDenied);
    }
    if (!fs::exists(host, ec)) return Fail(winerr::FileNotFound);
    if (!fs::is_directory(host, ec)) return Fail(winerr::InvalidName);
    // The root of a drive is refused before the emptiness test, so it gives AccessDenied whether
    // or not it holds anything.
    if (SimPaths::RootOf(*c) == IncludeBackslash(*c)) return Fail(winerr::AccessDenied);
    if (!fs::is_empty(host, ec)) return Fail(winerr::DirNotEmpty);
    if (AnyInUseBelow(*c)) return Fail(winerr::SharingViolation);
    return fs::remove(host, ec) || Fail(winerr::AccessDenied);
}

// For C:\A\B the loop tests C:\A and then C:\A\B. The root itself is not tested, so a bare root
// gives false.
bool SimPlatform::ReachedThroughLink(const std::string& path) {
    const std::optional<std::string> c = Canon(path);
    if (!c) return false;
    // Each folder from the root down, and the path itself: a host symbolic link at any level is a junction.
    const std::string root = SimPaths::RootOf(*c);
    std::error_code ec;
    for (size_t at = root.size(); at < c->size(); ++at) {
        const size_t end = c->find('\\', at);
        if (fs::is_symlink(paths_.ToHost(c->substr(0, end)), ec)) return true;
        if (end == std::string::npos) break;
        // Leaves at on the backslash; the loop's increment then moves it to the start of the next
        // name.
        at = end;
    }
    return false;
}

// An empty result means that nothing matched, the folder could not be read, or the pattern was not
// a usable path. The first two both record FileNotFound.
std::vector<FileEntry> SimPlatform::FindFiles(const std::string& pattern) {
    std::vector<FileEntry> entries;
    auto c = Canon(pattern);
    if (!c) return entries;
    std::string folder = ExtractFilePath(*c);
    std::string mask = ExtractFileName(*c);
    std::error_code ec;
    fs::path host = paths_.ToHost(ExcludeBackslash(folder).size() == 2 ? folder : ExcludeBackslash(folder));
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!WildcardMatch(mask, name)) continue;
        FileEntry e;
        e.name = name;
        // This follows links while is_symlink does not, so a link to a folder is reported both as
        // a directory and as a reparse point.
        e.directory = it->is_directory(ec);
        e.reparsePoint = it->is_symlink(ec);
        e.size = e.directory ? 0 : static_cast<uint64_t>(it->file_size(ec));
        // The keys of readOnly_ are lower-cased full paths; folder still ends in its backslash
        // here, so the name can be appended directly.
        e.readOnly = readOnly_.count(LowerAscii(folder + name)) > 0;
        entries.push_back(e);
    }
    if (entries.empty()) Fail(winerr::FileNotFound);
    return entries;
}

// Only InUse blocks reading. A file taken with HoldFile is not tested for, so it can still be read
// while it is held. Every failed host read is reported as FileNotFound.
std::optional<std::string> SimPlatform::ReadFileBytes(const std::string& path) {
    auto c = Canon(path);
    if (!c) return std::nullopt;
    if (InUse(*c)) {
        Fail(winerr::SharingViolation);
        return std::nullopt;
    }
    auto bytes = ReadHostFile(paths_.ToHost(*c));
    if (!bytes) Fail(winerr::FileNotFound);
    return bytes;
}

// Differs from AppendFileBytes only in the flag given to WriteHostFile. Both may create the file,
// but not its folder, since CheckWritableTarget requires that to exist.
bool SimPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    auto c = Canon(path);
    if (!c) return false;
    const std::string host = paths_.ToHost(*c);
    if (!CheckWritableTarget(*c, host)) return false;
    return WriteHostFile(host, bytes, false) || Fail(winerr::AccessDenied);
}

bool SimPlatform::AppendFileBytes(const std::string& path, const std::string& bytes) {
    auto c = Canon(path);
    if (!c) return false;
    const std::string host = paths_.ToHost(*c);
    if (!CheckWritableTarget(*c, host)) return false;
    return WriteHostFile(host, bytes, true) || Fail(winerr::AccessDenied);
}

// Returns at most length bytes, fewer at the end of the file: from a 12-byte file, offset 8 and
// length 10 give 4 bytes. An offset at or past the end gives an empty string, so callers can tell
// the end of the file from a failure, which gives nothing.
std::optional<std::string> SimPlatform::ReadFileChunk(const std::string& path, uint64_t offset, size_t length) {
    auto c = Canon(path);
    if (!c) return std::nullopt;
    if (InUse(*c)) {
        Fail(winerr::SharingViolation);
        return std::nullopt;
    }
    std::ifstream in(paths_.ToHost(*c), std::ios::binary);
    // Some hosts let a folder be opened as a stream, so the folder test is needed besides the
    // stream's state.
    if (!in || fs::is_directory(paths_.ToHost(*c))) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    std::string bytes(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return std::string();
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // gcount is the number of bytes really read; without the resize, a short read would keep its
    // padding of null characters.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Only ever shortens. Asking for 200 bytes of a 100-byte file succeeds and leaves it unchanged.
bool SimPlatform::TruncateFile(const std::string& path, uint64_t size) {
    auto c = Canon(path);
    if (!c) return false;
    const std::string host = paths_.ToHost(*c);
    if (!CheckWritableTarget(*c, host)) return false;
    std::error_code ec;
    // CheckWritableTarget lets a missing file pass, so its absence has to be caught here.
    if (!fs::is_regular_file(host, ec)) return Fail(winerr::FileNotFound);
    if (fs::file_size(host, ec) < size) return true;
    fs::resize_file(host, size, ec);
    return !ec || Fail(winerr::AccessDenied);
}

// Takes the file for one writer and returns the number that AppendHeldFile, TruncateHeldFile and
// ReleaseFile expect. Until it is released, CheckWritableTarget refuses the path with a sharing
// violation, so a second hold or an ordinary write fails.
std::optional<HeldFile> SimPlatform::HoldFile(const std::string& path) {
    auto c = Canon(path);
    if (!c) return std::nullopt;
    const std::string host = paths_.ToHost(*c);
    if (!CheckWritableTarget(*c, host)) return std::nullopt;
    // Appending nothing creates a missing file and leaves the content of an existing one alone.
    if (!WriteHostFile(host, "", true)) {
        Fail(winerr::AccessDenied);
        return std::nullopt;
    }
    held_[nextHeld_] = LowerAscii(*c);
    // Returns the number just stored and moves on to the next, so a released number is not handed
    // out again.
    return nextHeld_++;
}

// Does not go through CheckWritableTarget, which would refuse the holder its own file. The number
// from HoldFile is the permission; an unknown or released one gives InvalidHandle.
bool SimPlatform::AppendHeldFile(HeldFile file, const std::string& bytes) {
    const auto found = held_.find(file);
    if (found == held_.end()) return Fail(winerr::InvalidHandle);
    return WriteHostFile(paths_.ToHost(found->second), bytes, true) || Fail(winerr::AccessDenied);
}

bool SimPlatform::TruncateHeldFile(HeldFile file, uint64_t size) {
    const auto found = held_.find(file);
    if (found == held_.end()) return Fail(winerr::InvalidHandle);
    std::error_code ec;
    const std::string host = paths_.ToHost(found->second);
    // As in TruncateFile, a size at or above the present one changes nothing.
    if (fs::file_size(host, ec) > size) fs::resize_file(host, size, ec);
    return !ec || Fail(winerr::AccessDenied);
}

// The file stays on disk and can be written by others again. Releasing an unknown number does
// nothing.
void SimPlatform::ReleaseFile(HeldFile file) { held_.erase(file); }

}  // namespace talvona::sim
