// Writes keys into Windows INI files as the profile functions do: a key is replaced where it stands,
// a new key goes after the last entry of its section, a new section at the end of the file; every other
// line stays as it was. The file keeps its encoding (UTF-16 with a byte-order mark, else ANSI).
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace talvona {

// The text (UTF-8, its own line breaks kept) with section's key set to value.
std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

// The text without the key lines of section (its first section of the name) whose names remove
// accepts, as deleting each key through the profile functions leaves it; every other line stays.
std::string RemoveIniKeys(const std::string& text, const std::string& section,
                          const std::function<bool(const std::string& key)>& remove);

// The bytes of an INI file's new text in the encoding of its old bytes (empty old bytes: ANSI).
std::string EncodeLikeOriginal(Platform& os, const std::string& utf8Text, const std::string& originalBytes);

// ---- edits that keep the file's bytes --------------------------------------------------------------------
// These work on the file's bytes: a line they do not change keeps its bytes exactly (its encoding, its line
// end of any kind, comments and order), and a line they write is encoded as the file is: UTF-16 or UTF-8
// after a byte-order mark, UTF-8 without a mark when the bytes are valid UTF-8 beyond ASCII (as Notepad
// saves), else the ANSI code page. Empty bytes make a new ANSI file.

// The file's text in UTF-8 by that rule.
std::string DecodeIniBytes(Platform& os, const std::string& bytes);
// The bytes with section's key set to value.
std::string SetIniValueInBytes(Platform& os, const std::string& bytes, const std::string& section, const std::string& key,
                               const std::string& value);
// The bytes without the key lines of section that remove accepts (see RemoveIniKeys).
std::string RemoveIniKeysInBytes(Platform& os, const std::string& bytes, const std::string& section,
                                 const std::function<bool(const std::string& key)>& remove);

}  // namespace talvona
