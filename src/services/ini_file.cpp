#include "services/ini_file.h"

#include "base/ini_lines.h"
#include "base/text.h"
#include "base/windows_text.h"

namespace talvona {
std::string DecodeWindowsText(Platform& os, const std::string& bytes) {
    return DecodeWindowsText(bytes, [&os](const std::string& ansi) { return os.FromAnsi(ansi); });
}

std::optional<IniFile> IniFile::Load(Platform& os, const std::string& path) {
    std::optional<std::string> bytes = os.ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return IniFile(DecodeWindowsText(os, *bytes));
}

IniFile::IniFile(const std::string& utf8Text) {
    for (const IniLine& line : ReadIniLines(utf8Text)) {
        if (line.opensSection) {
            sections_.push_back({line.section, {}});
        } else if (!sections_.empty()) {
            // Lines before the first section belong to none and are never read.
            sections_.back().lines.push_back({line.key, line.hasValue ? Unquote(line.value) : "", line.hasValue});
        }
    }
}

// Stops at the first match, so the keys of a repeated section are never reached. The pointer
// refers into sections_ and is not the caller's to free.
const IniFile::Section* IniFile::Find(const std::string& section) const {
    for (const Section& s : sections_) {
        if (EqualsNoCase(s.name, section)) return &s;
    }
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) const {
    if (const Section* s = Find(section)) {
        for (const Line& line : s->lines) {
            // A bare key is passed over, but "key=" counts as found and returns an empty value
            // instead of the fallback.
            if (line.hasValue && EqualsNoCase(line.key, key)) return line.value;
        }
    }
    return fallback;
}

std::vector<std::string> IniFile::ReadSectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    if (const Section* s = Find(section)) {
        for (const Line& line : s->lines) keys.push_back(line.key);
    }
    return keys;
}

bool IniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

}  // namespace talvona
