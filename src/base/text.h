// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace talvona {

// Appends a backslash to a non-empty path that does not end with one; an empty path stays empty.
std::string IncludeBackslash(const std::string& path);
// Removes one trailing backslash, if any.
std::string ExcludeBackslash(const std::string& path);
// Replaces each "%s" of the pattern, in order, with the next argument.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);
// Lower-cases the ASCII letters only, leaving Korean text as it is.
std::string LowerAscii(std::string text);
std::string UpperAscii(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Rounds to a whole number and groups thousands with commas: 1234567.6 gives "1,234,568".
std::string FormatThousands(double value);
// The part after the last backslash or slash.
std::string ExtractFileName(const std::string& path);
// The part up to and including the last backslash.
std::string ExtractFilePath(const std::string& path);
// Splits at CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);
std::string Trim(const std::string& text);
// A whole unsigned number in the base (0: decimal, or hexadecimal after "0x"); nothing when the text is
// empty, holds anything else or exceeds the maximum.
std::optional<uint64_t> ParseUnsigned(const std::string& text, int base = 10, uint64_t maximum = UINT64_MAX);
// Each byte as two lower-case hex digits, with the separator between bytes (regedit's hex data: ",").
std::string HexText(const std::string& bytes, const std::string& separator = "");
// The bytes of hex digit pairs written without separators; nothing for an odd count or a non-hex character.
std::optional<std::string> BytesOfHex(const std::string& hex);

}  // namespace talvona
