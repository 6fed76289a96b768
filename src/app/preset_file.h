// The maker's preset file read into lists (src/app/preset_file.cpp): the program files of a section
// with their categories, and the VAN operators' packages.
#pragma once

#include <string>
#include <vector>

#include "services/ini_file.h"

namespace talvona {

// A file entry of the maker's preset file and its category.
struct PresetFileEntry {
    std::string entry;     // a file name, or a sub-path, "/" and a file name
    std::string category;  // "APP" when the key has no value of its own
};
// The file entries of a section ("POS", "BACK", "COMMON") in file order.
std::vector<PresetFileEntry> ProgramFileEntries(const IniFile& preset, const std::string& section);
// The "VAN" section as two parallel lists: short names, and package base names (the key when absent).
void ReadVanPackages(const IniFile& preset, std::vector<std::string>& vanList, std::vector<std::string>& vanFile);

}  // namespace talvona
