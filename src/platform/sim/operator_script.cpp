/*
 * Parses the whole operator script up front, then hands its lines out one at a time. Ordinary
 * lines wait in lines_ behind the cursor next_, and a Take call moves the cursor only when it
 * returns a line. The "during" lines go to a list of their own and are matched by file name and
 * byte count, whatever the cursor's position.
 */
#include "platform/sim/operator_script.h"

#include "base/text.h"

namespace talvona::sim {

// The text type "a ""b""" gives two words: type, and a "b". A closing quote ends its word even
// with no blank after it, and "" alone gives an empty word. On an unclosed quote the result is
// false and words holds only the words before it.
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
    during_.clear();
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
        // The verb is lower-cased here because TakeIf compares it exactly; the arguments keep
        // their case.
        OperatorLine parsed{number, LowerAscii(words[0]), {words.begin() + 1, words.end()}};
        if (parsed.verb == "answer" &&
            (parsed.args.size() != 1 || (LowerAscii(parsed.args[0]) != "yes" && LowerAscii(parsed.args[0]) != "no"))) {
            error = "operator script line " + std::to_string(number) + ": answer takes yes or no";
            return false;
        }
        if (parsed.verb == "during") {
            // during <file> after <bytes> close
            std::optional<uint64_t> bytes =
                parsed.args.size() == 4 ? ParseUnsigned(parsed.args[2], 10, INT64_MAX) : std::nullopt;
            // For "during setup.exe after 4096 close" the four arguments are setup.exe, after,
            // 4096 and close. The INT64_MAX limit above keeps the later cast to int64_t from
            // changing the number.
            if (!bytes || LowerAscii(parsed.args[1]) != "after" || LowerAscii(parsed.args[3]) != "close") {
                error = "operator script line " + std::to_string(number) + ": during takes <file> after <bytes> close";
                return false;
            }
            during_.push_back({{number, "close", {}}, parsed.args[0], static_cast<int64_t>(*bytes)});
            continue;
        }
        lines_.push_back(std::move(parsed));
    }
    return true;
}

// A different verb leaves the cursor where it is, so a caller can ask for one kind of line and
// leave the rest for another.
std::optional<OperatorLine> OperatorScript::TakeIf(const std::string& verb) {
    if (next_ >= lines_.size() || lines_[next_].verb != verb) return std::nullopt;
    return lines_[next_++];
}

std::optional<OperatorLine> OperatorScript::TakeAnswer() { return TakeIf("answer"); }
std::optional<OperatorLine> OperatorScript::TakeRelease() { return TakeIf("release"); }
std::optional<OperatorLine> OperatorScript::TakeBrowse() { return TakeIf("browse"); }

std::optional<OperatorLine> OperatorScript::TakeDuring(const std::string& fileName, int64_t received) {
    for (auto it = during_.begin(); it != during_.end(); ++it) {
        // With 4096 in the script, 4095 received bytes do not match and 5000 do, so progress may
        // jump past the exact count.
        if (EqualsNoCase(it->file, fileName) && received >= it->bytes) {
            // Copied before the erase, which destroys the stored line and ends the use of the
            // iterator.
            OperatorLine line = it->line;
            line.args = {it->file};
            during_.erase(it);
            return line;
        }
    }
    return std::nullopt;
}

std::optional<OperatorLine> OperatorScript::TakeNext() {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_++];
}

}  // namespace talvona::sim
