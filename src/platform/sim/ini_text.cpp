/*
 * Flattens INI text into one list of entries in file order and answers each lookup by scanning it
 * from the front. When a section repeats a key, Get, Has and Line see the first entry, while
 * Section returns them all. Section and key names match without regard to case.
 */
#include "platform/sim/ini_text.h"

#include "base/ini_lines.h"
#include "base/text.h"

namespace talvona::sim {

IniText::IniText(const std::string& utf8Text) {
    for (const IniLine& line : ReadIniLines(utf8Text)) {
        // Section lines are not stored, so Section gives the same empty list for a section without
        // entries as for one that is absent.
        if (line.opensSection || line.key[0] == '#') continue;
        entries_.push_back({line.section, line.key, line.value, line.number});
    }
}

const IniText::Entry* IniText::Find(const std::string& section, const std::string& key) const {
    for (const Entry& e : entries_) {
        if (EqualsNoCase(e.section, section) && EqualsNoCase(e.key, key)) return &e;
    }
    return nullptr;
}

std::string IniText::Get(const std::string& section, const std::string& key, const std::string& fallback) const {
    const Entry* entry = Find(section, key);
    return entry ? entry->value : fallback;
}

bool IniText::Has(const std::string& section, const std::string& key) const { return Find(section, key) != nullptr; }

int IniText::Line(const std::string& section, const std::string& key) const {
    const Entry* entry = Find(section, key);
    return entry ? entry->line : 0;
}

std::vector<std::pair<std::string, std::string>> IniText::Section(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Entry& e : entries_) {
        if (EqualsNoCase(e.section, section)) out.emplace_back(e.key, e.value);
    }
    return out;
}

}  // namespace talvona::sim
