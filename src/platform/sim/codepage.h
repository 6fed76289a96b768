// Text encodings the simulated PC meets: the ANSI code page (949 on Korean Windows) and UTF-16LE.
#pragma once

#include <optional>
#include <string>

namespace talvona::sim {

// Converts between UTF-8 and another encoding named as iconv names it ("CP949", "UTF-16LE").
// Characters that the target cannot hold become "?", as Windows' conversion does.
std::string ConvertFromUtf8(const std::string& utf8, const std::string& encoding);
// Nothing when a byte cannot be converted.
std::optional<std::string> ConvertToUtf8(const std::string& bytes, const std::string& encoding);
// Decodes as MultiByteToWideChar without MB_ERR_INVALID_CHARS: a byte that cannot be decoded becomes U+FFFD.
std::string DecodeToUtf8(const std::string& bytes, const std::string& encoding);
// Whether iconv can decode this encoding ("CP949" yes, "CP12345" no).
bool KnownEncoding(const std::string& encoding);
bool IsValidUtf8(const std::string& bytes);
// Reads one of the PC folder's own files (machine.ini, registry.reg, an operator script) by Windows' rule
// (base/windows_text.h), where the ANSI step takes text that is valid UTF-8 as UTF-8, as a tester's
// editor writes it, and decodes anything else in the code page.
std::string DecodeText(const std::string& bytes, const std::string& ansiEncoding);
// The offset of the first byte that the encoding cannot decode, nothing when every byte decodes.
std::optional<size_t> FirstUndecodableByte(const std::string& bytes, const std::string& encoding);
// " (byte N cannot be decoded in CP949)" for a file that DecodeText read with a replacement, else "": what
// a message about a file that cannot be used adds, so the tester finds the byte.
std::string UndecodableNote(const std::string& bytes, const std::string& ansiEncoding);

}  // namespace talvona::sim
