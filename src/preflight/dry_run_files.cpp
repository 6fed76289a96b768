// The dry run's files and folders: what the run writes, copies, moves and removes is kept in an overlay
// over the PC's own files, so that its later reads see it while the PC stays as it was.
#include <algorithm>

#include "preflight/dry_run_platform.h"
#include "base/text.h"

namespace talvona {
namespace {

// The overlay's key of a path: backslashes, no trailing one, ASCII letters lower-cased (Windows
// compares names without regard to case).
std::string PathKey(std::string path) {
    // Done before the loop so that doubled separators are found whichever way they were typed:
    // C:/Dir//A.TXT ends as c:\dir\a.txt.
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        // Drops a repeated backslash, except at index 1, where the second one of a network path
        // such as \\server stands.
        if (path[i] == '\\' && i > 1 && path[i - 1] == '\\') continue;
        out += path[i];
    }
    return LowerAscii(ExcludeBackslash(out));
}

// Shortens a key by one level: c:\a\b gives c:\a, then c:, then an empty text, which is what ends
// the climbing loops.
std::string ParentKey(const std::string& key) {
    const size_t slash = key.rfind('\\');
    return slash == std::string::npos ? "" : key.substr(0, slash);
}

// Windows' wildcard match of one name: * any run, ? one character, compared without regard to case;
// "*.*" matches every name.
bool WildcardMatch(const std::string& mask, const std::string& name) {
    if (mask == "*.*" || mask == "*") return true;
    const std::string m = LowerAscii(mask), n = LowerAscii(name);
    // star is the position of the last * met in the mask, and mark is where in the name the text
    // after it is currently tried. Going back to the last star suffices, so no recursion is
    // needed.
    size_t mi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
            ++mi, ++ni;
        } else if (mi < m.size() && m[mi] == '*') {
            star = mi++;
            mark = ni;
        } else if (star != std::string::npos) {
            // On a mismatch the star takes one more character and the rest of the mask is tried
            // again. For a*c against abcbc, the c at index 2 matches but text is left over, so the
            // star grows until the final c fits.
            mi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    // The name is used up here; what is left of the mask may only have been stars, which match
    // nothing too.
    return mi == m.size();
}

bool DriveRoot(const std::string& key) { return key.size() == 2 && key[1] == ':'; }

}  // namespace

// Null means that the run has not touched the file and the PC's own state counts. A record with
// exists false means the run removed it, so callers have to tell the two apart.
DryRunPlatform::OverlayFile* DryRunPlatform::Overlaid(const std::string& path) {
    const auto found = files_.find(PathKey(path));
    return found == files_.end() ? nullptr : &found->second;
}

// Climbs from the parent upwards, and the nearest folder with a record decides. With c:\a removed
// but c:\a\b recorded as existing, a path in c:\a\b is not under a removed folder. The path's own
// record is not looked at, so callers check that first.
bool DryRunPlatform::UnderRemovedFolder(const std::string& path) {
    for (std::string key = ParentKey(PathKey(path)); !key.empty(); key = ParentKey(key)) {
        const auto found = folders_.find(key);
        if (found != folders_.end()) return !found->second.exists;
    }
    return false;
}

// Gives the file as the run sees it now, as a copy that can be changed freely. For a file still
// untouched the bytes and date come from the PC; the overlay itself changes only when the caller
// hands the copy to PutFile.
std::optional<DryRunPlatform::OverlayFile> DryRunPlatform::Current(const std::string& path) {
    if (const OverlayFile* file = Overlaid(path)) return file->exists ? std::optional(*file) : std::nullopt;
    if (UnderRemovedFolder(path) || !inner_.FileExists(path)) return std::nullopt;
    const std::optional<std::string> bytes = inner_.ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    OverlayFile file;
    file.path = path;
    file.exists = true;
    file.bytes = *bytes;
    file.size = static_cast<int64_t>(bytes->size());
    // Kept so that a copy or move carries the date of its source.
    file.modified = inner_.GetFileModified(path);
    return file;
}

// A drive root, or a path without a parent, is taken as ready without asking. Otherwise the folder
// must exist in the run's view, which includes folders it has only made in the overlay.
bool DryRunPlatform::ParentReady(const std::string& path) {
    const std::string parent = ParentKey(PathKey(path));
    if (parent.empty() || DriveRoot(parent) || DirectoryExists(ExtractFilePath(path))) return true;
    inner_.SetLastError(winerr::PathNotFound);
    return false;
}

void DryRunPlatform::PutFile(const std::string& path, OverlayFile file) {
    const std::string key = PathKey(path);
    file.exists = true;
    const auto found = files_.find(key);
    // A file already recorded keeps its first spelling, since a write under another case concerns
    // the same file.
    file.path = found == files_.end() ? path : found->second.path;
    // A placeholder or a link does not have its real size in bytes, so the size it came with
    // stays.
    if (!file.placeholder && !file.link) file.size = static_cast<int64_t>(file.bytes.size());
    files_[key] = std::move(file);
    inner_.SetLastError(winerr::Success);
}

// Leaves a record with exists false instead of erasing the entry: without it, later reads would
// fall through to the PC's file and find it again. The error code is left to the callers.
void DryRunPlatform::RemoveFile(const std::string& path) {
    const std::string key = PathKey(path);
    const auto found = files_.find(key);
    OverlayFile gone;
    gone.path = found == files_.end() ? path : found->second.path;
    files_[key] = gone;
}

// Marks a whole tree as removed, entry by entry. FindFiles merges overlay and PC, so files the run
// itself wrote get their mark too.
void DryRunPlatform::RemoveTree(const std::string& folder) {
    const std::string inside = IncludeBackslash(folder);
    for (const FileEntry& entry : FindFiles(inside + "*.*")) {
        // A junction goes as itself: what it points to is not the run's.
        if (entry.directory && !entry.reparsePoint) RemoveTree(inside + entry.name);
        else if (entry.directory) folders_[PathKey(inside + entry.name)] = {inside + entry.name, false};
        else RemoveFile(inside + entry.name);
    }
    // Has to come last: once the folder is marked as gone, FindFiles lists nothing in it and its
    // content would stay unmarked.
    folders_[PathKey(folder)] = {ExcludeBackslash(folder), false};
}

// Puts in a file without checking its parent folder. The supplied mark keeps it out of
// FileChanges, as it is given to the run and not a result of it.
void DryRunPlatform::AddVirtualFile(const std::string& path, const std::string& bytes) {
    OverlayFile file;
    file.bytes = bytes;
    file.supplied = true;
    PutFile(path, file);
}

bool DryRunPlatform::FileExists(const std::string& path) {
    if (const OverlayFile* file = Overlaid(path)) return file->exists;
    return !UnderRemovedFolder(path) && inner_.FileExists(path);
}

// A folder's own record takes precedence over its parents', and only a path without either is
// asked of the PC.
bool DryRunPlatform::DirectoryExists(const std::string& path) {
    const std::string key = PathKey(path);
    if (const auto found = folders_.find(key); found != folders_.end()) return found->second.exists;
    return !UnderRemovedFolder(path) && inner_.DirectoryExists(path);
}

std::optional<std::string> DryRunPlatform::ReadFileBytes(const std::string& path) {
    if (const OverlayFile* file = Overlaid(path)) {
        if (!file->exists) {
            inner_.SetLastError(winerr::FileNotFound);
            return std::nullopt;
        }
        // A package that was not fetched has no bytes to give: the run reads it as empty.
        return file->bytes;
    }
    if (UnderRemovedFolder(path)) {
        inner_.SetLastError(winerr::PathNotFound);
        return std::nullopt;
    }
    return inner_.ReadFileBytes(path);
}

bool DryRunPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    // A folder of that name cannot be written as a file; the code is the one Windows gives for it.
    if (DirectoryExists(path)) {
        inner_.SetLastError(winerr::AccessDenied);
        return false;
    }
    if (!ParentReady(path)) return false;
    // Starts from a fresh record, so that the date and marks of an earlier version do not carry
    // over. With no date set, GetFileModified answers with the current time.
    OverlayFile file;
    file.bytes = bytes;
    PutFile(path, file);
    return true;
}

std::optional<std::string> DryRunPlatform::ReadFileChunk(const std::string& path, uint64_t offset, size_t length) {
    if (!Overlaid(path) && !UnderRemovedFolder(path)) return inner_.ReadFileChunk(path, offset, length);
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    // An offset at or past the end gives an empty text, not a failure. In a file of 10 bytes,
    // offset 8 with length 5 gives the last 2.
    return offset >= bytes->size() ? std::string() : bytes->substr(static_cast<size_t>(offset), length);
}

bool DryRunPlatform::TruncateFile(const std::string& path, uint64_t size) {
    std::optional<OverlayFile> file = Current(path);
    if (!file) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    // Shortens only; a size at or above the present one leaves the bytes as they are.
    if (file->bytes.size() > size) file->bytes.resize(static_cast<size_t>(size));
    PutFile(path, *file);
    return true;
}

std::optional<HeldFile> DryRunPlatform::HoldFile(const std::string& path) {
    // Appending nothing brings the file into the overlay, new or with its present bytes, and fails
    // if its folder is missing, just as opening it would.
    if (!AppendFileBytes(path, "")) return std::nullopt;
    // A handle stands for a path, not for content, so appends through it and other writes to the
    // same path see each other. Numbers count upwards and are not given out again after a release.
    held_[nextHeld_] = path;
    return nextHeld_++;
}

bool DryRunPlatform::AppendHeldFile(HeldFile file, const std::string& bytes) {
    const auto found = held_.find(file);
    if (found == held_.end()) {
        inner_.SetLastError(winerr::InvalidHandle);
        return false;
    }
    return AppendFileBytes(found->second, bytes);
}

bool DryRunPlatform::TruncateHeldFile(HeldFile file, uint64_t size) {
    const auto found = held_.find(file);
    if (found == held_.end()) {
        inner_.SetLastError(winerr::InvalidHandle);
        return false;
    }
    return TruncateFile(found->second, size);
}

void DryRunPlatform::ReleaseFile(HeldFile file) { held_.erase(file); }

// Loads the present content first, so that the overlay record holds the whole file and not just
// the added part. A missing file starts out empty.
bool DryRunPlatform::AppendFileBytes(const std::string& path, const std::string& bytes) {
    if (!ParentReady(path)) return false;
    std::optional<OverlayFile> file = Current(path);
    if (!file) file = OverlayFile{};
    file->bytes += bytes;
    PutFile(path, *file);
    // Gets only the bytes added now, so earlier content is not passed on a second time.
    NoteBoxes(path, bytes);
    return true;
}

bool DryRunPlatform::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    std::optional<OverlayFile> file = Current(source);
    if (!file) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    if (failIfExists && FileExists(target)) {
        inner_.SetLastError(winerr::FileExists);
        return false;
    }
    if (!ParentReady(target)) return false;
    // The record may stem from an earlier copy, whose comparison was with another target.
    file->sameAsTarget.reset();
    // What the report compares is the PC's file at the target, whatever the run did to it before.
    if (Overlaid(source) == nullptr && inner_.FileExists(target)) {
        // The digests are taken from the PC, so this is done only for a source the run has not
        // touched. If either is missing the result stays unset, and FileChanges compares the bytes
        // instead.
        const std::optional<std::string> from = inner_.FileSha256(source), to = inner_.FileSha256(target);
        if (from && to) file->sameAsTarget = *from == *to;
    }
    PutFile(target, *file);
    return true;
}

// A folder is moved by moving each entry in turn, with this method calling itself for subfolders;
// a file is put at the target and then marked as removed at the source. An existing target stops a
// folder move whatever replace says.
bool DryRunPlatform::MoveFile(const std::string& source, const std::string& target, bool replace) {
    if (DirectoryExists(source)) {
        if (DirectoryExists(target) || FileExists(target) || !ParentReady(target)) {
            // ParentReady has already set its own code when the target's folder is missing, so
            // this one is set only for a target that exists.
            if (DirectoryExists(target) || FileExists(target)) inner_.SetLastError(winerr::AlreadyExists);
            return false;
        }
        // The target folder is recorded before its content, because ParentReady would turn the
        // entries away otherwise. The source is marked as removed only after the loop, which still
        // has to list it.
        folders_[PathKey(target)] = {ExcludeBackslash(target), true};
        const std::string from = IncludeBackslash(source), to = IncludeBackslash(target);
        for (const FileEntry& entry : FindFiles(from + "*.*")) MoveFile(from + entry.name, to + entry.name, false);
        folders_[PathKey(source)] = {ExcludeBackslash(source), false};
        inner_.SetLastError(winerr::Success);
        return true;
    }
    std::optional<OverlayFile> file = Current(source);
    if (!file) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    if (!replace && FileExists(target)) {
        inner_.SetLastError(winerr::AlreadyExists);
        return false;
    }
    if (!ParentReady(target)) return false;
    PutFile(target, *file);
    RemoveFile(source);
    return true;
}

bool DryRunPlatform::DeleteFile(const std::string& path) {
    if (!FileExists(path)) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    RemoveFile(path);
    inner_.SetLastError(winerr::Success);
    return true;
}

// Returns 0 for success or an error code, and handles three cases: the content of a folder, a
// folder with its content, or a single file.
int DryRunPlatform::ShellDelete(const std::string& source) {
    const std::string all = "\\*.*";
    // The cut below keeps the backslash: C:\Tmp\*.* has 10 characters, and 10 - 4 + 1 leaves the 7
    // of C:\Tmp\.
    if (source.size() > all.size() && source.compare(source.size() - all.size(), all.size(), all) == 0) {
        // The folder's content goes, the folder itself stays.
        const std::string folder = source.substr(0, source.size() - all.size() + 1);
        for (const FileEntry& entry : FindFiles(folder + "*.*")) {
            if (entry.directory && !entry.reparsePoint) RemoveTree(folder + entry.name);
            else if (entry.directory) folders_[PathKey(folder + entry.name)] = {folder + entry.name, false};
            else RemoveFile(folder + entry.name);
        }
        return 0;
    }
    if (DirectoryExists(source)) {
        RemoveTree(source);
        return 0;
    }
    if (FileExists(source)) {
        RemoveFile(source);
        return 0;
    }
    return static_cast<int>(winerr::FileNotFound);
}

bool DryRunPlatform::CreateDirectory(const std::string& path) {
    if (DirectoryExists(path) || FileExists(path)) {
        inner_.SetLastError(winerr::AlreadyExists);
        return false;
    }
    // The trailing backslash has to go first: with it, the folder part of the path would be the
    // very folder that does not exist yet.
    if (!ParentReady(ExcludeBackslash(path))) return false;
    folders_[PathKey(path)] = {ExcludeBackslash(path), true};
    inner_.SetLastError(winerr::Success);
    return true;
}

bool DryRunPlatform::RemoveDirectory(const std::string& path) {
    if (!DirectoryExists(path)) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    // Emptiness is judged in the run's view, so a folder counts as empty once the run has removed
    // its files, though they are still on the PC.
    if (!FindFiles(IncludeBackslash(path) + "*.*").empty()) {
        inner_.SetLastError(winerr::DirNotEmpty);
        return false;
    }
    folders_[PathKey(path)] = {ExcludeBackslash(path), false};
    inner_.SetLastError(winerr::Success);
    return true;
}

// Merges three sources: the PC's listing without what the run removed, then files, then folders
// that exist only in the overlay. The methods that move, delete or check whole folders rely on
// this merged view.
std::vector<FileEntry> DryRunPlatform::FindFiles(const std::string& pattern) {
    const std::string folder = ExtractFilePath(pattern);
    const std::string mask = ExtractFileName(pattern);
    const std::string folderKey = PathKey(folder);
    if (!DirectoryExists(folder)) {
        inner_.SetLastError(winerr::PathNotFound);
        return {};
    }
    std::vector<FileEntry> entries;
    const auto known = folders_.find(folderKey);
    // A folder the run created is not on the PC, so there is nothing of its own to list there. One
    // that is recorded but also exists on the PC is still listed from both sides.
    const bool innerListed = !UnderRemovedFolder(folder) && (known == folders_.end() || inner_.DirectoryExists(folder));
    for (FileEntry entry : innerListed ? inner_.FindFiles(pattern) : std::vector<FileEntry>{}) {
        const std::string key = PathKey(folder + entry.name);
        if (entry.directory) {
            if (const auto f = folders_.find(key); f != folders_.end() && !f->second.exists) continue;
        } else if (const auto f = files_.find(key); f != files_.end()) {
            if (!f->second.exists) continue;
            // The run may have rewritten the file, so its size comes from the overlay and not from
            // the disk.
            entry.size = static_cast<uint64_t>(f->second.size);
        }
        entries.push_back(entry);
    }
    // A file the PC has and the run changed is already in the list; this test keeps it from
    // appearing twice.
    const auto listed = [&](const std::string& name) {
        return std::any_of(entries.begin(), entries.end(), [&](const FileEntry& e) { return EqualsNoCase(e.name, name); });
    };
    for (const auto& [key, file] : files_) {
        const std::string name = ExtractFileName(file.path);
        // Takes direct children only: the parent's key must equal the folder's, so files deeper
        // down are not listed.
        if (!file.exists || ParentKey(key) != folderKey || !WildcardMatch(mask, name) || listed(name)) continue;
        FileEntry entry;
        entry.name = name;
        entry.size = static_cast<uint64_t>(file.size);
        entries.push_back(entry);
    }
    for (const auto& [key, sub] : folders_) {
        const std::string name = ExtractFileName(sub.path);
        if (!sub.exists || ParentKey(key) != folderKey || !WildcardMatch(mask, name) || listed(name)) continue;
        FileEntry entry;
        entry.name = name;
        entry.directory = true;
        entries.push_back(entry);
    }
    // No match leaves a file-not-found code, as a search in Windows does.
    inner_.SetLastError(entries.empty() ? winerr::FileNotFound : winerr::Success);
    return entries;
}

std::optional<int64_t> DryRunPlatform::FreeBytes(const std::string& root) {
    std::optional<int64_t> free = inner_.FreeBytes(root);
    if (!free) return free;
    // What the run would have placed on the drive by now is no longer free.
    const std::string drive = PathKey(root);
    for (const auto& [key, file] : files_) {
        // Counts only files new to the PC; replaced and removed ones do not change the figure.
        if (file.exists && key.rfind(drive, 0) == 0 && !inner_.FileExists(file.path)) *free -= file.size;
    }
    // With 1000 bytes free and new files of 300 and 800 the difference is -100, reported as 0.
    return std::max<int64_t>(*free, 0);
}

std::optional<FileVersion> DryRunPlatform::GetFileVersion(const std::string& path) {
    if (const OverlayFile* file = Overlaid(path)) {
        // A file the run would write has no version resource the PC could show yet.
        inner_.SetLastError(file->exists ? winerr::InvalidData : winerr::FileNotFound);
        return std::nullopt;
    }
    if (UnderRemovedFolder(path)) return std::nullopt;
    return inner_.GetFileVersion(path);
}

std::optional<LocalTime> DryRunPlatform::GetFileModified(const std::string& path) {
    if (const OverlayFile* file = Overlaid(path)) {
        if (!file->exists) return std::nullopt;
        // A written file without a date of its own counts as modified now.
        return file->modified ? file->modified : std::optional(inner_.Now());
    }
    if (UnderRemovedFolder(path)) return std::nullopt;
    return inner_.GetFileModified(path);
}

// Fails for a file that does not exist in the run's view, although for an untouched one success
// changes nothing.
bool DryRunPlatform::SetFileModified(const std::string& path, const LocalTime& time) {
    std::optional<OverlayFile> file = Current(path);
    if (!file) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    // Only a file the run writes anyway is touched in the overlay; another file's date is no prediction.
    if (OverlayFile* overlaid = Overlaid(path)) overlaid->modified = time;
    return true;
}

bool DryRunPlatform::OwnedByAdministrators(const std::string& path) {
    // Applies only to folders that exist in the overlay and not on the PC; for one that is really
    // there, its actual owner counts.
    if (const auto found = folders_.find(PathKey(path)); found != folders_.end() && found->second.exists &&
                                                         !inner_.DirectoryExists(path)) {
        return true;  // the run itself, as administrator, would make it
    }
    return inner_.OwnedByAdministrators(path);
}

bool DryRunPlatform::SaveShellLink(const std::string& linkFile, const ShellLink& link) {
    if (!ParentReady(linkFile)) return false;
    OverlayFile file;
    // The link is kept as a structure without bytes, so LoadShellLink can return it as it was
    // saved.
    file.link = link;
    PutFile(linkFile, file);
    return true;
}

std::optional<ShellLink> DryRunPlatform::LoadShellLink(const std::string& linkFile) {
    // An overlaid file that is not a link has this field empty, so it yields no link.
    if (const OverlayFile* file = Overlaid(linkFile)) return file->exists ? file->link : std::nullopt;
    if (UnderRemovedFolder(linkFile)) return std::nullopt;
    return inner_.LoadShellLink(linkFile);
}

// Compares each overlay record with the PC as it still stands, so the outcome counts and not the
// steps: a file written three times is one change.
std::vector<PredictedFile> DryRunPlatform::FileChanges() {
    std::vector<PredictedFile> changes;
    for (const auto& [key, file] : files_) {
        const bool before = inner_.FileExists(file.path);
        // A file the run both created and removed leaves no trace and is no change.
        if ((!before && !file.exists) || file.supplied) continue;
        PredictedFile change;
        change.path = file.path;
        change.change = !before ? PredictedFile::Change::Placed
                        : file.exists ? PredictedFile::Change::Replaced
                                      : PredictedFile::Change::Removed;
        // For a copy the digest comparison made in CopyFile decides; otherwise the PC's bytes are
        // read and compared. Placeholders and links skip this test and are reported, as their
        // bytes say nothing about the result.
        if (change.change == PredictedFile::Change::Replaced && !file.placeholder && !file.link &&
            (file.sameAsTarget ? *file.sameAsTarget : inner_.ReadFileBytes(file.path) == file.bytes)) {
            continue;  // written with the bytes it already had
        }
        change.size = file.size;
        // False tells the reader of the list that the file's content could not be predicted.
        change.contentKnown = !file.placeholder;
        changes.push_back(change);
    }
    return changes;
}

std::vector<std::string> DryRunPlatform::FoldersCreated() {
    std::vector<std::string> folders;
    for (const auto& [key, folder] : folders_) {
        // A folder on the PC that the run removed and made again is not new, and one it made and
        // removed again has exists false; neither is listed.
        if (folder.exists && !inner_.DirectoryExists(folder.path)) folders.push_back(folder.path);
    }
    return folders;
}

std::vector<std::string> DryRunPlatform::FoldersRemoved() {
    std::vector<std::string> folders;
    for (const auto& [key, folder] : folders_) {
        // The PC is asked too, because a folder that existed only during the run has nothing to
        // remove there.
        if (!folder.exists && inner_.DirectoryExists(folder.path)) folders.push_back(folder.path);
    }
    return folders;
}

}  // namespace talvona
