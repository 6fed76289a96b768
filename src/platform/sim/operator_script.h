// The operator script: what the dealer does and answers, one action a line, read in order.
// A question takes the next line when it is an answer; actions are taken by the window's driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvona::sim {

struct OperatorLine {
    int number = 0;                  // line number in the script, for messages
    std::string verb;                // lower-case: answer, browse, click, check, pick, type, enter, leave, close
    std::vector<std::string> args;  // words, or "quoted texts" (backslashes literal, "" for a quote)
};

class OperatorScript {
public:
    OperatorScript() = default;
    // Parses the script's text; false with a message naming the line when a line cannot be read.
    bool Parse(const std::string& utf8Text, std::string& error);

    // The next line when it is an answer to a question ("answer yes" / "answer no"), consumed.
    std::optional<OperatorLine> TakeAnswer();
    // The next line when it lets go of files that a program held ("release <path>..."), consumed.
    std::optional<OperatorLine> TakeRelease();
    // The next line when it answers the folder browser ("browse <folder>" / "browse cancel"), consumed.
    std::optional<OperatorLine> TakeBrowse();
    // The first "during <file> after <bytes> close" line for that file once received has passed its
    // bytes, consumed; these lines wait for their transfer instead of taking their turn.
    std::optional<OperatorLine> TakeDuring(const std::string& fileName, int64_t received);
    // The next line whatever it is, consumed.
    std::optional<OperatorLine> TakeNext();
    bool Done() const { return next_ >= lines_.size(); }

private:
    std::optional<OperatorLine> TakeIf(const std::string& verb);
    std::vector<OperatorLine> lines_;
    size_t next_ = 0;
    struct DuringLine {
        OperatorLine line;
        std::string file;
        int64_t bytes = 0;
    };
    std::vector<DuringLine> during_;
};

// Splits a line into words; a double-quoted text is one word, in which "" stands for a quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words);

}  // namespace talvona::sim
