#include "platform/sim/operator_script.h"

#include "services/text.h"

namespace talvona::sim {

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                // Backslashes are literal, for Windows paths; a doubled quote stands for one quote.
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    word += line[++i];
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i];
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

bool OperatorScript::Parse(const std::string& utf8Text, std::string& error) {
    lines_.clear();
    next_ = 0;
    int number = 0;
    for (const std::string& raw : SplitLines(utf8Text)) {
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> words;
        if (!SplitWords(line, words)) {
            error = "operator script line " + std::to_string(number) + ": unclosed quote";
            return false;
        }
        OperatorLine parsed{number, LowerAscii(words[0]), {words.begin() + 1, words.end()}};
        if (parsed.verb == "answer" &&
            (parsed.args.size() != 1 || (LowerAscii(parsed.args[0]) != "yes" && LowerAscii(parsed.args[0]) != "no"))) {
            error = "operator script line " + std::to_string(number) + ": answer takes yes or no";
            return false;
        }
        lines_.push_back(std::move(parsed));
    }
    return true;
}

std::optional<OperatorLine> OperatorScript::TakeIf(const std::string& verb) {
    if (next_ >= lines_.size() || lines_[next_].verb != verb) return std::nullopt;
    return lines_[next_++];
}

std::optional<OperatorLine> OperatorScript::TakeAnswer() { return TakeIf("answer"); }
std::optional<OperatorLine> OperatorScript::TakeRelease() { return TakeIf("release"); }
std::optional<OperatorLine> OperatorScript::TakeBrowse() { return TakeIf("browse"); }

std::optional<OperatorLine> OperatorScript::TakeNext() {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_++];
}

}  // namespace talvona::sim
