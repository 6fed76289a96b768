#include "services/ini_file.h"

#include "services/text.h"

namespace talvona {
namespace {

std::string Utf16LeToUtf8(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            uint32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string DecodeWindowsText(Platform& os, const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return Utf16LeToUtf8(bytes.substr(2));
    }
    return os.FromAnsi(bytes);
}

std::optional<IniFile> IniFile::Load(Platform& os, const std::string& path) {
    std::optional<std::string> bytes = os.ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return IniFile(DecodeWindowsText(os, *bytes));
}

IniFile::IniFile(const std::string& utf8Text) {
    Section* current = nullptr;
    for (const std::string& raw : SplitLines(utf8Text)) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            sections_.push_back({Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
            current = &sections_.back();
            continue;
        }
        if (current == nullptr) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            current->lines.push_back({line, "", false});
        } else {
            current->lines.push_back({Trim(line.substr(0, eq)), Unquote(Trim(line.substr(eq + 1))), true});
        }
    }
}

const IniFile::Section* IniFile::Find(const std::string& section) const {
    for (const Section& s : sections_) {
        if (EqualsNoCase(s.name, section)) return &s;
    }
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) const {
    if (const Section* s = Find(section)) {
        for (const Line& line : s->lines) {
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
