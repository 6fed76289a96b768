#include "platform/sim/folder_name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/text.h"

namespace talvona::sim {
namespace {

// Beyond this many folders the index starts again empty rather than hold a watch on every folder.
constexpr size_t kMaxFolders = 256;
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

// Every name of the folder open as folderFd, read from the disk; false when it cannot be read.
bool ReadNames(int folderFd, std::vector<std::string>& names) {
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listing), closedir);
    if (!dir) {
        ::close(listing);
        return false;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return true;
}

std::optional<std::string> FirstNoCase(const std::vector<std::string>& names, const std::string& lower) {
    for (const std::string& name : names) {
        if (LowerAscii(name) == lower) return name;
    }
    return std::nullopt;
}

}  // namespace

FolderNameIndex::FolderNameIndex() = default;

FolderNameIndex::~FolderNameIndex() {
    if (notify_ >= 0) ::close(notify_);
}

std::optional<std::string> FolderNameIndex::FindNoCase(int folderFd, const std::string& name) {
    const std::string lower = LowerAscii(name);
    struct stat st {};
    std::lock_guard<std::mutex> lock(mutex_);
    // The notices are asked for at the first lookup, not for every simulated PC made.
    if (notify_ == kNotYet) notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0 && ::fstat(folderFd, &st) == 0) {
        ApplyNotices();
        if (Folder* folder = Watched(folderFd, {st.st_dev, st.st_ino})) {
            const auto found = folder->names.find(lower);
            if (found == folder->names.end() || found->second.empty()) return std::nullopt;
            return found->second.front();
        }
    }
    std::vector<std::string> names;
    if (!ReadNames(folderFd, names)) return std::nullopt;
    return FirstNoCase(names, lower);
}

// The folder's remembered names, read once when it is first asked for: the watch is set before the names
// are read, so that a change made while they are read arrives as a notice and is applied after them.
FolderNameIndex::Folder* FolderNameIndex::Watched(int folderFd, const FolderKey& key) {
    const auto known = folders_.find(key);
    if (known != folders_.end()) return &known->second;
    if (folders_.size() >= kMaxFolders) ForgetAll();
    const std::string self = "/proc/self/fd/" + std::to_string(folderFd);
    const int watch = ::inotify_add_watch(notify_, self.c_str(), kNameChanges);
    if (watch < 0) return nullptr;
    // One folder reached by two paths shares one watch; a watch the kernel reused goes with its new folder.
    if (const auto old = byWatch_.find(watch); old != byWatch_.end() && old->second != key) folders_.erase(old->second);
    std::vector<std::string> names;
    if (!ReadNames(folderFd, names)) {
        ::inotify_rm_watch(notify_, watch);
        return nullptr;
    }
    Folder& folder = folders_[key];
    folder.watch = watch;
    for (std::string& entry : names) folder.names[LowerAscii(entry)].push_back(std::move(entry));
    byWatch_[watch] = key;
    ApplyNotices();
    const auto kept = folders_.find(key);
    return kept == folders_.end() ? nullptr : &kept->second;
}

// Brings the remembered folders up to date with every change the kernel has noticed so far.
void FolderNameIndex::ApplyNotices() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t size = ::read(notify_, buffer, sizeof buffer);
        if (size <= 0) return;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                ForgetAll();
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                Forget(event->wd);
                continue;
            }
            const auto key = byWatch_.find(event->wd);
            if (key == byWatch_.end() || event->len == 0) continue;
            const auto known = folders_.find(key->second);
            if (known == folders_.end()) continue;
            Folder& folder = known->second;
            const std::string name = event->name;
            std::vector<std::string>& same = folder.names[LowerAscii(name)];
            same.erase(std::remove(same.begin(), same.end(), name), same.end());
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) same.push_back(name);
        }
    }
}

void FolderNameIndex::Forget(int watch) {
    const auto key = byWatch_.find(watch);
    if (key == byWatch_.end()) return;
    const auto folder = folders_.find(key->second);
    if (folder != folders_.end() && folder->second.watch == watch) folders_.erase(folder);
    byWatch_.erase(key);
    ::inotify_rm_watch(notify_, watch);
}

void FolderNameIndex::ForgetAll() {
    for (const auto& [watch, key] : byWatch_) ::inotify_rm_watch(notify_, watch);
    byWatch_.clear();
    folders_.clear();
}

}  // namespace talvona::sim
