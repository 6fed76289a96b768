// The rules of removing an installation, as pure functions with their inputs as parameters: which
// folder may be swept, which installed-VAN record lines name a file we may delete, and the clean-up
// batch's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/path_rules.h"
#include "platform/platform.h"

namespace talvona {

class Platform;

// ---- the folder guard (src/uninstall/uninstall_guard.cpp) ----------------------------------------------

// What the command line's folder turned out to be.
enum class UninstallFolderVerdict {
    NoFolder,         // empty, unresolvable or missing: nothing is removed
    SystemFolder,     // a drive root or Windows' own folder without our programs: nothing is removed
    NotOurs,          // no trace of the product there: nothing is removed
    OursInSystemPlace,  // our programs, but in a drive root or a system folder: everything but the sweep
    Ours,             // the whole removal
};

struct UninstallFolderFacts {
    std::string folder;                            // canonical, trailing backslash; empty when missing
    std::vector<std::string> systemFolders;        // canonical, trailing backslash: Windows, system, ...
    std::vector<std::string> programFilesFolders;  // canonical, trailing backslash: both Program Files
    std::string recordedFolder;                    // the product key's ZentraVelmoraPath, canonical; or empty
    bool holdsOurPrograms = false;                 // Velmora.exe or VelmoraPOS.exe lies in the folder
    // The folder or one above it is a junction, symbolic link or mount point: its name does not say whose
    // files it reaches, so it is judged a system folder whatever it holds.
    bool throughLink = false;
};

UninstallFolderVerdict JudgeUninstallFolder(const UninstallFolderFacts& facts);
// The message that refuses a folder before anything is removed; empty when the uninstall may go on.
std::string UninstallRefusal(UninstallFolderVerdict verdict);
// Whether sweeping the folder would reach beyond the product: a drive or share root, or a folder that
// equals, holds or lies inside a system folder, except our own place below "<Program Files>\Talvona\".
bool UnsweepableFolder(const std::string& folder, const std::vector<std::string>& systemFolders,
                       const std::vector<std::string>& programFilesFolders);
// Whether a folder is a root or equals or holds a system folder: removing emptied folders stops there.
bool FolderHoldsSystemFolder(const std::string& folder, const std::vector<std::string>& systemFolders);

// ---- the installed-VAN record (src/uninstall/van_files.cpp) --------------------------------------------

// The file name an entry line of the record stands for: the line itself, or what follows the system
// folder when the line is a full path inside it (any letter case). Nothing unless that is one safe file
// name: no folder part, drive, stream, wildcard, reserved device name, or trailing dot or blank.
std::optional<std::string> VanRecordEntryName(const std::string& line, const std::string& systemFolder);

// The file names the product's manifests give for an install folder: its programs, the record and the
// installed programs' download record with the files it lists (src/uninstall/uninstall_record.cpp).
std::vector<std::string> ManifestFileNames(Platform& os, const std::string& folder);

// ---- the clean-up batch (src/uninstall/cleanup_batch.cpp) ----------------------------------------------

// The batch line that deletes a file: del "<path>", each "%" doubled so that cmd takes it literally.
std::string PendingDeleteLine(const std::string& path);
// Whether a text survives the trip to the ANSI code page and back unchanged: no character is replaced by
// a best-fit look-alike or by "?", which cmd would take as a wildcard.
bool ExactInAnsi(Platform& os, const std::string& text);
// The batch's text (UTF-8, CR LF): the lines of a batch that has not run yet without its own deletion
// line or a wildcard (no file name holds one), the new lines that it lacks, and last the line that
// deletes the batch itself.
std::string CleanupBatchText(const std::string& existingText, const std::vector<std::string>& pendingLines,
                             const std::string& batchPath);

}  // namespace talvona
