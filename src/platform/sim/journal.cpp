/*
 * Builds one line per effect, keeps it in memory and appends it to the journal's file.
 */
#include "platform/sim/journal.h"

#include "base/log_line.h"

#include <fstream>

namespace talvona::sim {

std::string JournalValue(const std::string& value) {
    // An empty value is quoted too, giving name="" instead of a bare name=.
    bool plain = !value.empty();
    for (char c : value) {
        if (c == ' ' || c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\t' || c == '=') plain = false;
    }
    if (plain) return value;
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

void Journal::Write(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string line = kind;
    for (const auto& [name, value] : fields) {
        // Masking comes before quoting: escaping would change a secret that holds a quote or
        // backslash, and it would no longer match.
        line += " " + name + "=" + JournalValue(MaskSecrets(value, secrets_));
    }
    lines_.push_back(line);
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    out << line << "\n";
}

}  // namespace talvona::sim
