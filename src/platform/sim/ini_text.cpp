#include "platform/sim/ini_text.h"

#include "services/text.h"

namespace talvona::sim {

IniText::IniText(const std::string& utf8Text) {
    std::string section;
    for (const std::string& raw : SplitLines(utf8Text)) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            entries_.push_back({section, line, ""});
        } else {
            entries_.push_back({section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
        }
    }
}

std::string IniText::Get(const std::string& section, const std::string& key, const std::string& fallback) const {
    for (const Entry& e : entries_) {
        if (EqualsNoCase(e.section, section) && EqualsNoCase(e.key, key)) return e.value;
    }
    return fallback;
}

bool IniText::Has(const std::string& section, const std::string& key) const {
    for (const Entry& e : entries_) {
        if (EqualsNoCase(e.section, section) && EqualsNoCase(e.key, key)) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> IniText::Section(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Entry& e : entries_) {
        if (EqualsNoCase(e.section, section)) out.emplace_back(e.key, e.value);
    }
    return out;
}

}  // namespace talvona::sim
