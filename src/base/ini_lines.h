// The line reading that every INI-style file shares (the profile functions' files, the simulated PC's
// machine.ini): blanks around names and values do not count, ";" starts a comment line, "[name]" opens a
// section (the name ends at the first "]"), and any other line is "key=value" or a bare key.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvona {

struct IniLine {
    int number = 0;         // 1 for the first line, for messages
    bool opensSection = false;
    std::string section;    // the section the line opens or belongs to ("" before the first)
    std::string key, value;  // value as written, quotes included
    bool hasValue = false;  // the line has an "="
};

// One line read on its own: a section line (opensSection, section = its name) or a key line (section
// left empty); nothing for a blank or comment line.
std::optional<IniLine> ParseIniLine(const std::string& line);
// A value without the matching double or single quotes around it, as the profile functions read it.
std::string Unquote(const std::string& value);
// The section and key lines of a text already decoded to UTF-8, in file order.
std::vector<IniLine> ReadIniLines(const std::string& utf8Text);

}  // namespace talvona
