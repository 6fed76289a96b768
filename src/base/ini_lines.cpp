#include "base/ini_lines.h"

#include "base/text.h"

namespace talvona {

std::optional<IniLine> ParseIniLine(const std::string& raw) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') return std::nullopt;
    IniLine read;
    if (line[0] == '[') {
        const size_t close = line.find(']');
        read.section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        read.opensSection = true;
    } else {
        const size_t eq = line.find('=');
        read.key = Trim(line.substr(0, eq));
        read.hasValue = eq != std::string::npos;
        if (read.hasValue) read.value = Trim(line.substr(eq + 1));
    }
    return read;
}

std::vector<IniLine> ReadIniLines(const std::string& utf8Text) {
    std::vector<IniLine> lines;
    std::string section;
    int number = 0;
    for (const std::string& raw : SplitLines(utf8Text)) {
        ++number;
        std::optional<IniLine> read = ParseIniLine(raw);
        if (!read) continue;
        read->number = number;
        if (read->opensSection) section = read->section;
        read->section = section;
        lines.push_back(std::move(*read));
    }
    return lines;
}

std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace talvona
