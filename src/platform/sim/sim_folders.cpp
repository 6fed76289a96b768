// Drives, special folders, version resources, file times, path names and owners on the simulated PC.
#include "platform/sim/sim_platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "build_settings.h"
#include "platform/sim/operator_script.h"
#include "platform/sim/sim_http.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

// Takes two to four dotted numbers and packs them in pairs, each keeping its low 16 bits. Parts
// left out become 0: "6.1.7601" gives ms 0x00060001 and ls 0x1DB10000. On false, version is left
// untouched.
bool ParseVersion(const std::string& text, FileVersion& version) {
    std::optional<std::vector<uint32_t>> parts = ParseDottedNumbers(text, 2, 4);
    if (!parts) return false;
    parts->resize(4, 0);
    version.ms = ((*parts)[0] << 16) | ((*parts)[1] & 0xFFFF);
    version.ls = ((*parts)[2] << 16) | ((*parts)[3] & 0xFFFF);
    return true;
}

}  // namespace

// The answer comes from the [Drives] entry of machine.ini, not from the host's disk; the host is
// only asked whether the root exists as a folder.
std::optional<int64_t> SimPlatform::FreeBytes(const std::string& root) {
    auto c = Canon(root);
    if (!c) return std::nullopt;
    std::string rootPath = SimPaths::RootOf(*c);
    std::error_code ec;
    if (!fs::is_directory(paths_.ToHost(rootPath), ec) || (rootPath[0] != '\\' && !paths_.DriveFolder(rootPath[0]))) {
        Fail(rootPath[0] == '\\' ? winerr::PathNotFound : winerr::InvalidDrive);
        return std::nullopt;
    }
    // Network shares have no letter, so they all read the one entry named "UNC".
    std::string drive = rootPath[0] == '\\' ? "UNC" : std::string(1, rootPath[0]);
    std::vector<std::string> words;
    SplitWords(machine_.Get("Drives", drive, ""), words);
    // No entry, or one that names only the drive type, means 100 GiB free (107,374,182,400 bytes).
    if (words.size() < 2) return int64_t{100} * 1024 * 1024 * 1024;
    // A "-" in place of the size means a drive that exists but has no medium ready: "cdrom -"
    // fails here, while GetDriveType, which reads only the first word, still answers CdRom.
    if (words[1] == "-") {
        Fail(21);  // ERROR_NOT_READY
        return std::nullopt;
    }
    // A size that yields no number counts as 0 bytes free, not as a failure.
    return static_cast<int64_t>(ParseUnsigned(words[1], 10, INT64_MAX).value_or(0));
}

// A path that cannot be made canonical and a letter without a drive folder both give NoRootDir.
// Network paths are answered before [Drives] is read, so no entry there can change their type.
DriveType SimPlatform::GetDriveType(const std::string& root) {
    auto c = Canon(root);
    if (!c) return DriveType::NoRootDir;
    if ((*c)[0] == '\\') return DriveType::Remote;
    if (!paths_.DriveFolder((*c)[0])) return DriveType::NoRootDir;
    std::vector<std::string> words;
    SplitWords(machine_.Get("Drives", std::string(1, (*c)[0]), ""), words);
    // A missing entry and a word not listed below both end as Fixed.
    std::string type = words.empty() ? "fixed" : LowerAscii(words[0]);
    if (type == "removable") return DriveType::Removable;
    if (type == "remote") return DriveType::Remote;
    if (type == "cdrom") return DriveType::CdRom;
    if (type == "ramdisk") return DriveType::RamDisk;
    if (type == "unknown") return DriveType::Unknown;
    return DriveType::Fixed;
}

std::string SimPlatform::GetSpecialFolder(SpecialFolder folder) {
    // Read before the switch because the defaults of SystemX86, Fonts and Temp are built on it:
    // with Windows set to D:\Win on a 64-bit PC, SystemX86 defaults to D:\Win\SysWOW64.
    std::string windows = Fact("Folders", "Windows", "C:\\Windows");
    switch (folder) {
        case SpecialFolder::Windows: return windows;
        case SpecialFolder::SystemX86:
            return Fact("Folders", "SystemX86", windows + (Is64Bit() ? "\\SysWOW64" : "\\System32"));
        case SpecialFolder::ProgramFiles:
            return Fact("Folders", "ProgramFiles", Is64Bit() ? "C:\\Program Files (x86)" : "C:\\Program Files");
        case SpecialFolder::CommonDesktop: return Fact("Folders", "CommonDesktop", "C:\\Users\\Public\\Desktop");
        case SpecialFolder::CommonPrograms:
            return Fact("Folders", "CommonPrograms", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
        case SpecialFolder::Fonts: return Fact("Folders", "Fonts", windows + "\\Fonts");
        case SpecialFolder::Temp: return Fact("Folders", "Temp", windows + "\\Temp");
        case SpecialFolder::ProgramFilesNative:
            // On a 32-bit PC there is one program folder, so the default follows whatever
            // ProgramFiles is set to.
            return Fact("Folders", "ProgramFilesNative", Is64Bit() ? "C:\\Program Files" : GetSpecialFolder(SpecialFolder::ProgramFiles));
        case SpecialFolder::CommonAppData: return Fact("Folders", "CommonAppData", "C:\\ProgramData");
        case SpecialFolder::Profiles: return Fact("Folders", "Profiles", "C:\\Users");
        case SpecialFolder::Profile:
            return Fact("Folders", "Profile", IncludeBackslash(GetSpecialFolder(SpecialFolder::Profiles)) + "Administrator");
    }
    return "";
}

std::optional<FileVersion> SimPlatform::GetFileVersion(const std::string& path) {
    auto c = Canon(path);
    if (!c || !FileExists(*c)) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    std::string text;
    // The loop runs to the end, so when several entries name the same file the last one wins.
    // Relative entries count from the program's current directory.
    for (const auto& [file, version] : machine_.Section("FileVersions")) {
        auto listed = paths_.Canonical(file, Fact("Program", "CurrentDirectory", "C:\\"));
        if (listed && EqualsNoCase(*listed, *c)) text = version;
    }
    // The running program reports the version it was built with, unless [FileVersions] gives it
    // another.
    if (text.empty() && EqualsNoCase(*c, Canon(ProgramPath()).value_or(""))) text = TALVONA_VERSION_TEXT;
    FileVersion version;
    // An existing file without a usable version gets a different error from a missing file, so a
    // caller can tell the two apart.
    if (!ParseVersion(text, version)) {
        Fail(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return std::nullopt;
    }
    return version;
}

std::optional<LocalTime> SimPlatform::GetFileModified(const std::string& path) {
    auto c = Canon(path);
    std::error_code ec;
    if (!c || !fs::exists(paths_.ToHost(*c), ec)) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    struct stat info{};
    if (::stat(paths_.ToHost(*c).c_str(), &info) != 0) {
        Fail(winerr::AccessDenied);
        return std::nullopt;
    }
    return HostLocalTime(info.st_mtime);
}

bool SimPlatform::SetFileModified(const std::string& path, const LocalTime& time) {
    auto c = Canon(path);
    std::error_code ec;
    if (!c || !fs::exists(paths_.ToHost(*c), ec)) return Fail(winerr::FileNotFound);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // -1 lets mktime work out whether daylight saving applied on that date; a fixed 0 or 1 could
    // shift the time by an hour.
    tm.tm_isdst = -1;
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time, in whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&tm), 0}};
    return ::utimensat(AT_FDCWD, paths_.ToHost(*c).c_str(), times, 0) == 0 || Fail(winerr::AccessDenied);
}

std::optional<std::string> SimPlatform::FullPathName(const std::string& path) { return Canon(path); }

std::string SimPlatform::LongPathName(const std::string& path) {
    // Each existing name in its own case, a short name "PROGRA~1" as its long name; the rest as it is.
    auto canonical = paths_.Canonical(path, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return path;
    std::string longPath = SimPaths::RootOf(*canonical);
    // The min keeps substr from throwing should the root be longer than the canonical path.
    std::string rest = canonical->substr(std::min(longPath.size(), canonical->size()));
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        // The lookup needs the parent's long name, so the path grows from the root one name at a
        // time: "PROGRA~1\App" first resolves "PROGRA~1", then looks for "App" inside the result.
        longPath = IncludeBackslash(longPath) + paths_.ExistingName(longPath, part).value_or(part);
    }
    // Taken from the path as given, because the loop drops a closing separator.
    const bool trailing = !path.empty() && (path.back() == '\\' || path.back() == '/');
    return trailing ? IncludeBackslash(longPath) : longPath;
}

bool SimPlatform::IsProtectedFile(const std::string& path) {
    // machine.ini [ProtectedFiles] lists Windows' own files, one path a key ("C:\Windows\explorer.exe=").
    auto c = Canon(path);
    if (!c) return false;
    for (const auto& [listed, unused] : machine_.Section("ProtectedFiles")) {
        auto listedCanonical = paths_.Canonical(listed, "C:\\");
        if (listedCanonical && EqualsNoCase(*listedCanonical, *c)) return true;
    }
    return false;
}

bool SimPlatform::CreatePrivateDirectory(const std::string& path) {
    if (!CreateDirectory(path)) return false;
    // Recorded only once the folder has been created, in lower case so that IsPrivateFolder finds
    // it however the caller writes it.
    if (auto c = Canon(path)) privateFolders_.insert(LowerAscii(*c));
    return true;
}

bool SimPlatform::IsPrivateFolder(const std::string& path) {
    auto c = Canon(path);
    // Matches the recorded folder itself, with or without a closing backslash, but not what lies
    // inside it.
    return c && privateFolders_.count(LowerAscii(ExcludeBackslash(*c))) > 0;
}

bool SimPlatform::OwnedByAdministrators(const std::string& path) {
    // machine.ini [Owners] names the owner of a path ("C:\Temp\7ZipSfx.000=User"); any other path
    // belongs to Administrators, as what an administrator's setup creates does.
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    if (!fs::exists(paths_.ToHost(*c), ec)) return Fail(winerr::FileNotFound);
    for (const auto& [owned, owner] : machine_.Section("Owners")) {
        auto ownedCanonical = paths_.Canonical(owned, "C:\\");
        // The first matching entry decides, and SYSTEM counts as an administrator owner too.
        if (ownedCanonical && LowerAscii(*ownedCanonical) == LowerAscii(*c)) {
            const std::string name = LowerAscii(Trim(owner));
            return name == "administrators" || name == "system";
        }
    }
    return true;
}

}  // namespace talvona::sim
