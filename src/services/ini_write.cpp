#include "services/ini_write.h"

#include "base/ini_lines.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "base/windows_text.h"

namespace talvona {
namespace {

struct RawLine {
    std::string text;   // without its line break
    std::string ending; // "\r\n", "\n", "\r" or "" for a last line without one
};

// Joining each text with its ending gives back the input exactly, which the edits below rely on. A
// final line break does not produce an extra empty line.
std::vector<RawLine> SplitKeepingEndings(const std::string& text) {
    std::vector<RawLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back({text.substr(start), ""});
            break;
        }
        size_t next = end + 1;
        // CR LF is one ending; without this step it would yield an additional empty line between
        // the two characters.
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        lines.push_back({text.substr(start, end - start), text.substr(end, next - end)});
        start = next;
    }
    return lines;
}

void AppendUtf16Le(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

std::string Utf8ToUtf16Le(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0) code = c & 0x07, length = 4;
        else if (c >= 0xE0) code = c & 0x0F, length = 3;
        else if (c >= 0xC0) code = c & 0x1F, length = 2;
        // The bounds check stops a sequence cut off at the end of the text from reading past it.
        for (size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // Codes beyond 16 bits need a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
            // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            code -= 0x10000;
            AppendUtf16Le(out, 0xD800 | (code >> 10));
            AppendUtf16Le(out, 0xDC00 | (code & 0x3FF));
        } else {
            AppendUtf16Le(out, code);
        }
    }
    return out;
}

// How the lines of a file's bytes are read and written: each line is decoded on its own to be parsed, and
// only the lines an edit writes are encoded; every other line keeps its bytes.
struct LineCodec {
    std::function<std::string(const std::string&)> decode;  // a line's bytes to UTF-8
    std::function<std::string(const std::string&)> encode;  // UTF-8 to a line's bytes
};

std::string Same(const std::string& text) { return text; }

// The codec is static because callers hold a reference to it; both directions pass the text
// through unchanged.
const LineCodec& Utf8Lines() {
    static const LineCodec codec{Same, Same};
    return codec;
}

enum class IniEncoding { Ansi, Utf8, Utf8WithMark, Utf16WithMark };

// The marks are tested first, since they decide the encoding whatever follows. Pure ASCII bytes
// count as Ansi, so a value written into such a file goes through the ANSI code page.
IniEncoding EncodingOf(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return IniEncoding::Utf16WithMark;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return IniEncoding::Utf8WithMark;
    const bool beyondAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    // Text that RepairUtf8 leaves unchanged is taken as valid UTF-8.
    return beyondAscii && RepairUtf8(bytes) == bytes ? IniEncoding::Utf8 : IniEncoding::Ansi;
}

std::string Joined(const std::vector<RawLine>& lines) {
    std::string out;
    for (const RawLine& line : lines) out += line.text + line.ending;
    return out;
}

// Replaces the first matching key in the first matching section, or else adds the key. With "[A]",
// "x=1", a blank line and "[B]", setting y in A leaves lastEntry at index 1, so the new line goes
// in at index 2, ahead of the blank line.
std::string SetValueInLines(const std::string& bytes, const std::string& section, const std::string& key,
                            const std::string& value, const LineCodec& codec) {
    std::vector<RawLine> lines = SplitKeepingEndings(bytes);
    // New lines take the ending of the first line, so a file with LF endings does not gain CR LF
    // ones.
    const std::string newline = lines.empty() || lines[0].ending.empty() ? "\r\n" : lines[0].ending;
    const std::string entry = codec.encode(key + "=" + value);
    bool inSection = false;
    std::optional<size_t> lastEntry;  // the section's last non-blank line, after which a new key goes
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::optional<IniLine> parsed = ParseIniLine(codec.decode(lines[i].text));
        if (parsed && parsed->opensSection) {
            if (inSection) break;  // only the first section of the name counts
            inSection = EqualsNoCase(parsed->section, section);
            // The header counts as the last entry at first, so a section without keys gets its new
            // key directly below the header.
            if (inSection) lastEntry = i;
            continue;
        }
        if (!inSection) continue;
        // A bare key matches too and becomes "key=value". Only the text is replaced; the line
        // keeps its own ending.
        if (parsed && EqualsNoCase(parsed->key, key)) {
            lines[i].text = entry;
            return Joined(lines);
        }
        // A comment parses to nothing just as a blank line does, so the raw text is tested: new
        // keys go after trailing comments.
        if (!Trim(lines[i].text).empty()) lastEntry = i;
    }
    if (lastEntry) {
        // A last line without a break needs one first, or the new entry would run on from it.
        if (lines[*lastEntry].ending.empty()) lines[*lastEntry].ending = newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastEntry) + 1, RawLine{entry, newline});
    } else {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
        lines.push_back({codec.encode("[" + section + "]"), newline});
        lines.push_back({entry, newline});
    }
    return Joined(lines);
}

// Drops every accepted key of the first matching section, repeated and bare keys included.
// Comments, blank lines and the header stay, even when no key is left.
std::string RemoveKeysInLines(const std::string& bytes, const std::string& section,
                              const std::function<bool(const std::string& key)>& remove, const LineCodec& codec) {
    std::string out;
    bool inSection = false, sectionSeen = false;
    for (const RawLine& line : SplitKeepingEndings(bytes)) {
        const std::optional<IniLine> parsed = ParseIniLine(codec.decode(line.text));
        if (parsed && parsed->opensSection) {
            // A second section of the same name turns inSection off again, because sectionSeen is
            // already set.
            inSection = !sectionSeen && EqualsNoCase(parsed->section, section);
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && parsed && remove(parsed->key)) {
            continue;
        }
        out += line.text + line.ending;
    }
    return out;
}

// Runs an edit over a file's bytes in the file's own encoding.
std::string EditInBytes(Platform& os, const std::string& bytes,
                        const std::function<std::string(const std::string&, const LineCodec&)>& edit) {
    switch (EncodingOf(bytes)) {
        case IniEncoding::Utf16WithMark:
            // UTF-16 has no byte-wise lines; its text comes back unit for unit.
            return "\xFF\xFE" + Utf8ToUtf16Le(edit(Utf16LeToUtf8(bytes.substr(2)), Utf8Lines()));
        // The edit gets the bytes without the mark, which would otherwise stick to the first line
        // and hide a "[" there from the parser.
        case IniEncoding::Utf8WithMark: return bytes.substr(0, 3) + edit(bytes.substr(3), Utf8Lines());
        case IniEncoding::Utf8: return edit(bytes, Utf8Lines());
        case IniEncoding::Ansi: break;
    }
    // Both functions hold os by reference, so this codec must not outlive the call.
    const LineCodec ansi{[&os](const std::string& line) { return os.FromAnsi(line); },
                         [&os](const std::string& text) { return os.ToAnsi(text); }};
    return edit(bytes, ansi);
}

}  // namespace

std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    return SetValueInLines(text, section, key, value, Utf8Lines());
}

std::string RemoveIniKeys(const std::string& text, const std::string& section,
                          const std::function<bool(const std::string& key)>& remove) {
    return RemoveKeysInLines(text, section, remove, Utf8Lines());
}

std::string DecodeIniBytes(Platform& os, const std::string& bytes) {
    switch (EncodingOf(bytes)) {
        case IniEncoding::Utf16WithMark: return Utf16LeToUtf8(bytes.substr(2));
        // A mark does not prove that the bytes after it are valid, so they are repaired here;
        // without a mark, EncodingOf has already compared them with their repaired form.
        case IniEncoding::Utf8WithMark: return RepairUtf8(bytes.substr(3));
        case IniEncoding::Utf8: return bytes;
        case IniEncoding::Ansi: break;
    }
    return os.FromAnsi(bytes);
}

std::string SetIniValueInBytes(Platform& os, const std::string& bytes, const std::string& section, const std::string& key,
                               const std::string& value) {
    // Capturing by reference works because EditInBytes runs the edit before it returns.
    return EditInBytes(os, bytes, [&](const std::string& lines, const LineCodec& codec) {
        return SetValueInLines(lines, section, key, value, codec);
    });
}

std::string RemoveIniKeysInBytes(Platform& os, const std::string& bytes, const std::string& section,
                                 const std::function<bool(const std::string& key)>& remove) {
    return EditInBytes(os, bytes, [&](const std::string& lines, const LineCodec& codec) {
        return RemoveKeysInLines(lines, section, remove, codec);
    });
}

std::string EncodeLikeOriginal(Platform& os, const std::string& utf8Text, const std::string& originalBytes) {
    // The size test comes first, so that empty or one-byte content goes to the ANSI branch without
    // an index past its end.
    if (originalBytes.size() >= 2 && static_cast<unsigned char>(originalBytes[0]) == 0xFF &&
        static_cast<unsigned char>(originalBytes[1]) == 0xFE) {
        return "\xFF\xFE" + Utf8ToUtf16Le(utf8Text);
    }
    return os.ToAnsi(utf8Text);
}

}  // namespace talvona
