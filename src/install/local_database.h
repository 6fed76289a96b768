// The local database engine's package rules (src/install/local_database.cpp, part of the program files
// step): which package fits the PC, its installer's parameters, and the earlier engines' folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvona {

// The local engine's package for a Windows version and bitness, its installer's parameters, and the
// folders of earlier engines that an installation removes first.
std::string MariaDbPackageName(int32_t windowsMajor, bool windows64bit);
// A property value as msiexec reads it: quoted, with each quote doubled.
std::string MsiPropertyValue(const std::string& value);
std::string MariaDbInstallerParameters(const std::string& package, const std::string& rootPassword,
                                       const std::string& dataFolder);
std::vector<std::string> EarlierEngineFolders(const std::string& programFilesFolder, const std::string& installFolder);

}  // namespace talvona
