// Reads Windows INI files as the system's profile functions do: UTF-16 or UTF-8 after a byte-order mark,
// else the ANSI code page; section and key names without regard to case; the first section and key of a name
// win; blanks around a value and one pair of enclosing quotes are not part of it; ";" starts a comment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

class IniFile {
public:
    // Nothing when the file cannot be read.
    static std::optional<IniFile> Load(Platform& os, const std::string& path);
    // Parses text already decoded to UTF-8.
    explicit IniFile(const std::string& utf8Text);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
    // The section's key names in file order (what a profile read without a key name lists).
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;
    bool SectionExists(const std::string& section) const;

private:
    struct Line {
        std::string key, value;
        bool hasValue;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };
    const Section* Find(const std::string& section) const;
    std::vector<Section> sections_;
};

// Decodes an INI or text file's bytes as Windows readers do (base/windows_text.h) with the system's
// ANSI code page.
std::string DecodeWindowsText(Platform& os, const std::string& bytes);

}  // namespace talvona
