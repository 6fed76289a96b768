// Text files as Windows readers decode them: UTF-16LE after the mark FF FE, UTF-8 after EF BB BF, else
// the ANSI code page. Nothing fails: a byte that cannot be decoded becomes U+FFFD, as
// MultiByteToWideChar does without MB_ERR_INVALID_CHARS.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace talvona {

// U+FFFD in UTF-8, what an undecodable byte becomes.
inline constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// UTF-16LE bytes as UTF-8; an unpaired surrogate or an odd last byte becomes U+FFFD.
std::string Utf16LeToUtf8(const std::string& bytes);
// UTF-8 bytes with every invalid sequence replaced by U+FFFD.
std::string RepairUtf8(const std::string& bytes);
// The file's text in UTF-8: the byte-order marks decide, else fromAnsi decodes the bytes.
std::string DecodeWindowsText(const std::string& bytes, const std::function<std::string(const std::string&)>& fromAnsi);
// The offset of the first U+FFFD in decoded text, or npos: where a reader can say the file went wrong.
size_t FirstReplacement(const std::string& utf8);

}  // namespace talvona
