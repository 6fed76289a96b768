/*
 * Hands each read to the wrapped platform, returns its answer unchanged and notes in facts_ what
 * the answer showed. Registry reads end in NoteKey, while file and folder reads end in NoteFile
 * and NoteFolder, which drop ignored paths and note the drive. The helpers read through inner_
 * directly, so their own reads do not become facts. Facts are added or overwritten but not taken
 * out, so facts_ grows until the caller has it written out.
 */
#include "preflight/collecting_platform.h"
#include "product/product.h"

#include <utility>

#include "base/text.h"

namespace talvona {
namespace {

// The files larger than this are collected as their existence only.
constexpr size_t kLargestCollected = 256 * 1024;

// Identifies a key by root number, view and lower-cased path: root 2 in the 64-bit view with
// Software\App gives 264:software\app. Spellings that differ in case therefore share one entry,
// while the two registry views stay apart.
std::string KeyIdOf(const RegKey& key) {
    return std::to_string(static_cast<int>(key.root)) + (key.view == RegView::Native64 ? "64:" : "32:") + LowerAscii(key.path);
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// The two configuration names are refused before the endings are looked at, since a name ending in
// .ini would pass the list. A file of exactly 262144 bytes still qualifies, one byte more does
// not.
bool CollectableContent(const std::string& path, size_t size) {
    const std::string name = LowerAscii(ExtractFileName(path));
    if (size > kLargestCollected || EqualsNoCase(name, kConfigFileName) || EqualsNoCase(name, kConfigBackupName)) return false;
    for (const char* ending : {".ini", ".inf", ".txt"}) {
        if (EndsWith(name, ending)) return true;
    }
    return false;
}

CollectingPlatform::CollectingPlatform(Platform& inner, std::vector<std::string> ignored)
    : ForwardingPlatform(inner), ignored_(std::move(ignored)) {}

// Matches the item itself or anything below it, without regard to case. The added backslash
// matters: C:\Out covers C:\Out\a.txt but not C:\Output.
bool CollectingPlatform::Ignored(const std::string& path) const {
    const std::string lower = LowerAscii(path);
    for (const std::string& item : ignored_) {
        const std::string i = LowerAscii(ExcludeBackslash(item));
        if (lower == i || lower.rfind(i + "\\", 0) == 0) return true;
    }
    return false;
}

// A key that exists implies its parents, so Software\A\B also records Software\A and Software. The
// first spelling of a key stays, because emplace does not overwrite.
void CollectingPlatform::NoteKey(const RegKey& key) {
    for (RegKey level = key; !level.path.empty();) {
        facts_.keys.emplace(KeyIdOf(level), level);
        const size_t slash = level.path.rfind('\\');
        // Without a further backslash the path becomes empty, which ends the loop before the bare
        // root is recorded.
        level.path = slash == std::string::npos ? "" : level.path.substr(0, slash);
    }
}

void CollectingPlatform::NoteDrive(const std::string& path) {
    // Reduces c:\dir\file to C:\; a network path has no colon in second place and adds no drive.
    if (path.size() >= 2 && path[1] == ':') facts_.drives.insert(UpperAscii(path.substr(0, 2)) + "\\");
}

void CollectingPlatform::NoteFolder(const std::string& path) {
    if (Ignored(path)) return;
    NoteDrive(path);
    facts_.folders.insert(ExcludeBackslash(path));
}

// Records existence at once, and the content only when keepBytes asks for it and
// CollectableContent agrees. An entry first noted as empty can be filled by a later call, but
// bytes once kept are not read again.
void CollectingPlatform::NoteFile(const std::string& path, bool keepBytes) {
    if (Ignored(path)) return;
    NoteDrive(path);
    // The lookup creates the empty entry, which is what existence only means, even if the code
    // below then returns early or cannot read the file.
    std::string& kept = facts_.files[path];
    if (!keepBytes || !kept.empty()) return;
    const std::optional<std::string> bytes = inner_.ReadFileBytes(path);
    if (bytes && CollectableContent(path, bytes->size())) kept = *bytes;
}

bool CollectingPlatform::KeyExists(const RegKey& key) {
    const bool exists = inner_.KeyExists(key);
    if (exists) NoteKey(key);
    return exists;
}

std::optional<RegValue> CollectingPlatform::ReadValue(const RegKey& key, const std::string& name) {
    std::optional<RegValue> value = inner_.ReadValue(key, name);
    if (value) {
        NoteKey(key);
        // Reading the same value again replaces the earlier one, so the last answer is what gets
        // written out.
        auto& entry = facts_.values[KeyIdOf(key)];
        entry.first = key;
        entry.second[name] = *value;
    }
    return value;
}

std::vector<std::string> CollectingPlatform::SubKeys(const RegKey& key) {
    std::vector<std::string> subs = inner_.SubKeys(key);
    // The names come without their parent, so the full path is joined here; directly under a root
    // there is no parent to put in front.
    for (const std::string& sub : subs) NoteKey({key.root, key.path.empty() ? sub : key.path + "\\" + sub, key.view});
    return subs;
}

std::vector<std::string> CollectingPlatform::ValueNames(const RegKey& key) {
    std::vector<std::string> names = inner_.ValueNames(key);
    // An enumeration sees the values: they are read too, so that the replay enumerates the same.
    for (const std::string& name : names) ReadValue(key, name);
    // A key with no values still exists and is noted; the extra question to inner_ is needed only
    // when the list is empty.
    if (!names.empty() || inner_.KeyExists(key)) NoteKey(key);
    return names;
}

bool CollectingPlatform::FileExists(const std::string& path) {
    const bool exists = inner_.FileExists(path);
    if (exists) NoteFile(path, false);
    return exists;
}

bool CollectingPlatform::DirectoryExists(const std::string& path) {
    const bool exists = inner_.DirectoryExists(path);
    if (exists) NoteFolder(path);
    return exists;
}

// An entry's name is relative to the pattern's folder, so the two are joined before noting.
// Content is not read here, as a listing shows only that the files exist.
std::vector<FileEntry> CollectingPlatform::FindFiles(const std::string& pattern) {
    std::vector<FileEntry> entries = inner_.FindFiles(pattern);
    const std::string folder = ExtractFilePath(pattern);
    if (!entries.empty()) NoteFolder(folder);
    for (const FileEntry& entry : entries) {
        if (entry.directory) NoteFolder(folder + entry.name);
        else NoteFile(folder + entry.name, false);
    }
    return entries;
}

std::optional<int64_t> CollectingPlatform::FreeBytes(const std::string& root) {
    // Noted before the answer is known, so a drive that is missing is in the facts too.
    NoteDrive(root);
    return inner_.FreeBytes(root);
}

DriveType CollectingPlatform::GetDriveType(const std::string& root) {
    NoteDrive(root);
    return inner_.GetDriveType(root);
}

std::optional<FileVersion> CollectingPlatform::GetFileVersion(const std::string& path) {
    std::optional<FileVersion> version = inner_.GetFileVersion(path);
    // The test is repeated here because NoteFile filters only its own entry, not the versions map.
    if (version && !Ignored(path)) {
        NoteFile(path, false);
        facts_.versions[path] = *version;
    }
    return version;
}

std::optional<std::string> CollectingPlatform::ReadFileChunk(const std::string& path, uint64_t offset, size_t length) {
    std::optional<std::string> bytes = inner_.ReadFileChunk(path, offset, length);
    // Although one part was asked for, the whole file is considered for keeping, so that a replay
    // can answer other offsets as well.
    if (bytes) NoteFile(path, true);
    return bytes;
}

std::optional<std::string> CollectingPlatform::ReadFileBytes(const std::string& path) {
    std::optional<std::string> bytes = inner_.ReadFileBytes(path);
    if (bytes) NoteFile(path, true);
    return bytes;
}

std::optional<std::string> CollectingPlatform::FileSha256(const std::string& path) {
    std::optional<std::string> digest = inner_.FileSha256(path);
    if (digest && !Ignored(path)) {
        NoteFile(path, false);
        // The file is collected empty unless it is a small text file: its size and digest go with it, so
        // that a replay compares it as the store's PC does.
        uint64_t size = 0;
        // Searching for the full path lists the file itself, which yields its size without reading
        // it. The size stays 0 if nothing is listed.
        for (const FileEntry& entry : inner_.FindFiles(path)) {
            if (!entry.directory) size = entry.size;
        }
        facts_.digests[path] = {size, *digest};
    }
    return digest;
}

std::optional<LocalTime> CollectingPlatform::GetFileModified(const std::string& path) {
    std::optional<LocalTime> time = inner_.GetFileModified(path);
    if (time) NoteFile(path, false);
    return time;
}

WindowHandle CollectingPlatform::FindTopWindow(const std::string& windowClass, const std::string& title) {
    const WindowHandle window = inner_.FindTopWindow(windowClass, title);
    if (window != 0) facts_.windows.insert(windowClass + "|" + title);
    return window;
}

bool CollectingPlatform::ServiceManagerAvailable() {
    const bool available = inner_.ServiceManagerAvailable();
    facts_.serviceManagerUnavailable = !available;
    return available;
}

int CollectingPlatform::QueryServiceState(const std::string& name) {
    const int state = inner_.QueryServiceState(name);
    // State 0, no such service, is recorded too; MachineText leaves it out when writing.
    facts_.services[name] = state;
    return state;
}

std::optional<ShellLink> CollectingPlatform::LoadShellLink(const std::string& linkFile) {
    std::optional<ShellLink> link = inner_.LoadShellLink(linkFile);
    if (link && !Ignored(linkFile)) {
        // The file is noted as empty; WriteCollectedPc later puts the link's text in its place.
        NoteFile(linkFile, false);
        facts_.links[linkFile] = *link;
    }
    return link;
}

bool CollectingPlatform::IsProtectedFile(const std::string& path) {
    const bool isProtected = inner_.IsProtectedFile(path);
    if (isProtected) facts_.protectedFiles.insert(path);
    return isProtected;
}

}  // namespace talvona
