// Whole-file reads and writes of host files, for the PC folder's own files and the drives' files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talvona::sim {

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> ReadHostFile(const std::filesystem::path& path);
// Replaces (or appends to) the file's bytes; false when it cannot be written.
bool WriteHostFile(const std::filesystem::path& path, const std::string& bytes, bool append);

}  // namespace talvona::sim
