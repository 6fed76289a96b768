// The setup's own command-line rule, shared by the Win32 layer and the simulated PC: a double quote
// opens and closes a quoted part and a backslash never escapes it, so the uninstall entry's
// /uninstall "D:\POS\" ZentraVelmora splits back into the folder with its trailing backslash.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace talvona {

// Splits by the rule that the setup itself, msiexec and 7-Zip read their parameters with: blanks separate,
// a double quote opens and closes a quoted part of an argument, and a backslash is always literal.
inline std::vector<std::string> SplitQuotedArguments(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    bool have = false, quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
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

// Splits parameters by the C runtime's rule that most Windows programs (regedit, regsvr32) get their
// argv by: 2n backslashes before a quote give n and the quote opens or closes a quoted part, 2n+1 give n
// and a literal quote; "" inside a quoted part is one literal quote; other backslashes are literal.
inline std::vector<std::string> SplitProgramArguments(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    bool have = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t backslashes = 0;
        while (i < text.size() && text[i] == '\\') ++backslashes, ++i;
        if (i < text.size() && text[i] == '"') {
            current.append(backslashes / 2, '\\');
            have = true;
            if (backslashes % 2 == 1) {
                current += '"';
            } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        current.append(backslashes, '\\');
        have = have || backslashes > 0;
        if (i >= text.size()) break;
        if (!quoted && (text[i] == ' ' || text[i] == '\t')) {
            if (have) arguments.push_back(current);
            current.clear();
            have = false;
        } else {
            current += text[i];
            have = true;
        }
    }
    if (have) arguments.push_back(current);
    return arguments;
}

// Where the program's name at the start of a whole command line ends: after its closing quote, or at the
// first blank when it is not quoted.
inline size_t ProgramNameEnd(const std::string& commandLine) {
    size_t i = 0;
    const auto blank = [&](size_t at) { return commandLine[at] == ' ' || commandLine[at] == '\t'; };
    if (i < commandLine.size() && commandLine[i] == '"') {
        const size_t close = commandLine.find('"', 1);
        i = close == std::string::npos ? commandLine.size() : close + 1;
    }
    while (i < commandLine.size() && !blank(i)) ++i;
    return i;
}

// The program's name at the start of a whole command line, without its quotes.
inline std::string CommandLineProgram(const std::string& commandLine) {
    std::string program = commandLine.substr(0, ProgramNameEnd(commandLine));
    program.erase(std::remove(program.begin(), program.end(), '"'), program.end());
    return program;
}

// The arguments of a whole command line (the program's own name first), without the program itself, by
// the setup's own rule (SplitQuotedArguments).
inline std::vector<std::string> SplitSetupArguments(const std::string& commandLine) {
    return SplitQuotedArguments(commandLine.substr(ProgramNameEnd(commandLine)));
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
