// The simulated PC's machine.ini: the shared INI line reading (base/ini_lines.h) with "#" comments
// too, and every entry kept in file order (a section may list the same key more than once).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talvona::sim {

class IniText {
public:
    explicit IniText(const std::string& utf8Text = "");
    // The first entry's value.
    std::string Get(const std::string& section, const std::string& key, const std::string& fallback = "") const;
    bool Has(const std::string& section, const std::string& key) const;
    // The line number of the first entry, 0 when there is none.
    int Line(const std::string& section, const std::string& key) const;
    // The entries of a section in file order.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

private:
    struct Entry {
        std::string section, key, value;
        int line = 0;
    };
    const Entry* Find(const std::string& section, const std::string& key) const;
    std::vector<Entry> entries_;
};

}  // namespace talvona::sim
