// Maps Windows paths onto the simulated PC's folder: C:\X\Y is <pc>/C/X/Y, \\server\share\X is
// <pc>/UNC/server/share/X; every name is matched without regard to case, as on Windows, and no path
// reaches a host file outside the PC folder.
#pragma once

#include "platform/sim/folder_name_index.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace talvona::sim {

class SimPaths {
public:
    explicit SimPaths(std::string pcFolder);

    // The absolute, canonical Windows form (drive letter upper-case, "." and ".." resolved, single
    // backslashes, no trailing backslash except on a root); nothing for a path Windows would refuse.
    std::optional<std::string> Canonical(const std::string& windowsPath, const std::string& currentDirectory) const;
    // The host path of a canonical Windows path, reusing the case of existing names; SetupError when it
    // would lie outside the PC folder (through a link, say).
    std::string ToHost(const std::string& canonical) const;
    // The host folder of a drive root ("C:\"), or nothing when the PC has no such drive.
    std::optional<std::string> DriveFolder(char letter) const;
    // The root of a canonical path: "C:\" or "\\server\share\".
    static std::string RootOf(const std::string& canonical);
    // The name on disk of the folder's entry that name reaches: the same name in its own case, or the long
    // name of a short name "BASE~N" (see docs/pc-folder.md); nothing when there is no such entry.
    std::optional<std::string> ExistingName(const std::string& canonicalFolder, const std::string& name) const;
    const std::string& PcFolder() const { return pc_; }

private:
    // The host path found one name at a time below the PC folder, or nothing when a link, a short name or a
    // missing drive lies on the way (then the full lookup decides).
    std::optional<std::string> PlainHost(const std::string& canonical) const;
    std::string Inside(const std::filesystem::path& host) const;
    // Whether a name on the way from the PC folder to host is a link (or host is not below it by name).
    bool LinkOnTheWay(const std::filesystem::path& host) const;
    std::string pc_;
    std::filesystem::path resolvedPc_;  // the PC folder with its own links resolved, taken once
    std::unique_ptr<FolderNameIndex> names_;
};

}  // namespace talvona::sim
