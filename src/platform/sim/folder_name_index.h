// Remembers the names in the simulated PC's folders, so that looking up a name that is not there (every
// file a copy or a download creates) does not read the whole folder each time. A folder's names are kept
// current from the kernel's own notice of every entry made, removed or renamed in it, whoever made the
// change; with no such notice to be had, every lookup reads the folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvona::sim {

class FolderNameIndex {
public:
    FolderNameIndex();
    ~FolderNameIndex();
    FolderNameIndex(const FolderNameIndex&) = delete;
    FolderNameIndex& operator=(const FolderNameIndex&) = delete;

    // The name on disk of the entry of the folder open as folderFd whose name is name without regard to
    // case; nothing when there is none.
    std::optional<std::string> FindNoCase(int folderFd, const std::string& name);

private:
    struct Folder {
        int watch = -1;
        // Lower-cased name to the names on disk (more than one only when the host holds names that differ
        // in case alone).
        std::unordered_map<std::string, std::vector<std::string>> names;
    };
    using FolderKey = std::pair<dev_t, ino_t>;

    Folder* Watched(int folderFd, const FolderKey& key);
    void ApplyNotices();
    void Forget(int watch);
    void ForgetAll();

    static constexpr int kNotYet = -2;
    std::mutex mutex_;
    int notify_ = kNotYet;  // the kernel's notices, or -1 when there are none to be had
    std::map<FolderKey, Folder> folders_;
    std::unordered_map<int, FolderKey> byWatch_;
};

}  // namespace talvona::sim
