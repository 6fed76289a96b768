// The rules of paths within a folder, shared by whatever checks a path before it acts on it: whether a
// path lies in a folder, and whether a path read from a file names one plain file below a folder.
#pragma once

#include <string>

namespace talvona {

// Whether path lies inside folder, or is it, compared without regard to case (both canonical).
bool FolderWithin(const std::string& path, const std::string& folder);
// Whether a name is one file name that Windows reads as itself in a folder.
bool SingleSafeFileName(const std::string& name);
// Whether a path read from a record file lies below folder (canonical, with its backslash) and every part
// below it is one safe file name, so that no "..", stream or wildcard can lead a deletion elsewhere.
bool RecordedPathWithin(const std::string& path, const std::string& folder);

}  // namespace talvona
