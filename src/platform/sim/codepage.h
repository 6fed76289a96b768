// Text encodings the simulated PC meets: the ANSI code page (949 on Korean Windows) and UTF-16LE.
#pragma once

#include <optional>
#include <string>

namespace talvona::sim {

// Converts between UTF-8 and another encoding named as iconv names it ("CP949", "UTF-16LE").
// Characters that the target cannot hold become "?", as Windows' conversion does.
std::string ConvertFromUtf8(const std::string& utf8, const std::string& encoding);
std::optional<std::string> ConvertToUtf8(const std::string& bytes, const std::string& encoding);
bool IsValidUtf8(const std::string& bytes);
// Reads a text file's bytes as Windows readers do: UTF-16 with BOM, UTF-8 with BOM, UTF-8, else ANSI.
std::string DecodeText(const std::string& bytes, const std::string& ansiEncoding);

}  // namespace talvona::sim
