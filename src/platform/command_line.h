// The setup's own command-line rule, shared by the Win32 layer and the simulated PC: a double quote
// opens and closes a quoted part and a backslash never escapes it, so the uninstall entry's
// /uninstall "D:\POS\" ZentraVelmora splits back into the folder with its trailing backslash.
#pragma once

#include <string>
#include <vector>

namespace talvona {

// The arguments of a whole command line (the program's own name first), without the program itself.
inline std::vector<std::string> SplitSetupArguments(const std::string& commandLine) {
    size_t i = 0;
    const auto blank = [&](size_t at) { return commandLine[at] == ' ' || commandLine[at] == '\t'; };
    // The program's name ends at its closing quote, or at the first blank when it is not quoted.
    if (i < commandLine.size() && commandLine[i] == '"') {
        const size_t close = commandLine.find('"', 1);
        i = close == std::string::npos ? commandLine.size() : close + 1;
    }
    while (i < commandLine.size() && !blank(i)) ++i;

    std::vector<std::string> arguments;
    std::string current;
    bool have = false, quoted = false;
    for (; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if (!quoted && blank(i)) {
            if (have) arguments.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) arguments.push_back(current);
    return arguments;
}

// A command line that SplitSetupArguments reads back as these arguments (an argument holding a double
// quote cannot be written in this rule and is passed as it is).
inline std::string JoinSetupCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    const auto quote = [](const std::string& text) {
        return text.empty() || text.find_first_of(" \t") != std::string::npos ? "\"" + text + "\"" : text;
    };
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) line += " " + quote(argument);
    return line;
}

}  // namespace talvona
