// The store's own files in an install folder: its configuration, the copy an unfinished installation
// keeps of it, and its databases. They belong to the store, never to a package: no step deletes or
// replaces them.
#pragma once

#include <string>
#include <vector>

namespace talvona {

// Whether a file name (without folder, any letter case) is one of the store's files: "Config.ini",
// "_config_.bak", or a database file (".mdf", ".ldf", ".ndf").
bool StoreFileName(const std::string& name);
// The name patterns 7-Zip leaves out at every level of an archive ("-xr!" each), so that unpacking a
// package into the install folder never replaces a store file.
std::vector<std::string> StoreFilePatterns();

}  // namespace talvona
