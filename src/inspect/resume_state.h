// The choices a run saves before Windows restarts, as the 13-character "SetupOption" text, and the
// names the restart and the compatibility layer write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

// The option panel's choices as the saved text holds them; a position of -1 is no selection.
struct SavedOptions {
    bool back = false;
    bool pos = false;
    bool van = false;
    int vanIndex = -1;
    bool vanVCat = false;
    bool engine = false;
    int engineIndex = 0;  // a blank restores the first entry
    bool dbFile = false;
    int readerIndex = -1;
    bool vanVCat2 = false;
    bool duvessa = false;
    bool operator==(const SavedOptions&) const = default;
};

// The 13 characters, in the order of their positions; the VAN and reader positions only with the VAN
// module chosen, the engine position only with the engine chosen.
std::string SetupOptionText(const SavedOptions& options);
// The choices of a saved text; nothing when it is shorter than 9 characters. A position beyond the end
// counts as not set, and a list position that is not written in digits as no selection.
std::optional<SavedOptions> ParseSetupOption(const std::string& text);

// The resume entry's value name under RunOnce and its data: the program path, then the arguments that
// keep an unattended run unattended after the restart.
inline constexpr const char* kResumeEntryName = "Talvona Setup";
std::string ResumeEntryData(const std::string& programPath, const std::vector<std::string>& arguments = {});
// The folder below the Windows folder that holds the copy of the setup the restart starts.
std::string ResumeCopyFolder(const std::string& windowsFolder);
// The programs the compatibility layer is written for: the setup itself and, when known, its package.
std::vector<std::string> CompatibilityLayerPrograms(const std::string& programPath, const std::string& packageFile);
// Runs the setup (and its package) under the Windows XP SP2 layer from their next start (6.x and later).
void WriteCompatibilityLayer(Platform& os, int32_t windowsMajor, const std::string& packageFile);

// The copy of the setup (or of its package, when known) that the restart starts, in a folder only
// administrators can write; without a path, failure says why in one line for the log.
struct ResumeCopy {
    std::optional<std::string> path;
    std::string failure;
};
ResumeCopy PlaceResumeCopy(Platform& os, const std::string& windowsFolder, const std::string& packageFile);
// Removes that copy, leaving to the next start of Windows what is still running.
void DeleteResumeCopy(Platform& os, const std::string& windowsFolder);

}  // namespace talvona
