// A small reader for the simulated PC's own INI-style files (machine.ini): sections and key=value lines,
// names matched without regard to case, ";" and "#" comments, entries kept in file order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talvona::sim {

class IniText {
public:
    explicit IniText(const std::string& utf8Text = "");
    std::string Get(const std::string& section, const std::string& key, const std::string& fallback = "") const;
    bool Has(const std::string& section, const std::string& key) const;
    // The entries of a section in file order.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

private:
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries_;
};

}  // namespace talvona::sim
