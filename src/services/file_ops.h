// Path rules of the file operations that need no window (src/services/file_ops.cpp).
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvona {

// Creates a folder with every missing parent, as the runtime's ForceDirectories does; raises SetupError
// for an empty folder.
bool ForceDirectories(Platform& os, const std::string& folder);
// The dated name beside a folder that it is moved to instead of being deleted ("MariaDB.20261215-143000").
std::string AsideFolderName(const std::string& folder, const LocalTime& now);
// The root whose free space counts for a path: "X:\" for a drive letter, "\\server\share\" for a
// UNC path; empty when the path names neither.
std::string FreeSpaceRoot(const std::string& path);
// The megabytes still needed for requiredBytes where freeBytes are free, as the shortage messages write
// them ("1,536"), up to the next whole megabyte and never below 1.
std::string ShortageMegabytes(int64_t requiredBytes, int64_t freeBytes);
// Whether a path is absolute: a drive letter with its root ("C:\..."), or a UNC path.
bool AbsoluteWindowsPath(const std::string& path);
// A folder the command line or a settings file may give: absolute, and free of the characters Windows
// refuses in names.
bool UsableFolder(const std::string& folder);

}  // namespace talvona
