#include "platform/sim/wildcard.h"

#include <vector>

#include "base/text.h"

namespace talvona::sim {
namespace {

// What a pattern character becomes once FindFirstFile has rewritten the pattern for the file system.
enum class Token { Literal, Star, StarToLastDot, OneOrNoneBeforeDot, DotOrEnd };

struct PatternItem {
    Token token;
    std::string text;  // the character, for a literal
};

// Splits UTF-8 text into characters, so that "?" stands for a whole Korean character.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
        out.push_back(LowerAscii(text.substr(i, length)));
        i += length;
    }
    return out;
}

// The meaning of a character depends on the one after it. "*.*" becomes StarToLastDot, DotOrEnd,
// Star, which is why it also matches "readme": the dot is satisfied by the end of the name.
std::vector<PatternItem> Rewrite(const std::vector<std::string>& pattern) {
    std::vector<PatternItem> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const std::string next = i + 1 < pattern.size() ? pattern[i + 1] : "";
        if (pattern[i] == "*") {
            items.push_back({next == "." ? Token::StarToLastDot : Token::Star, ""});
        } else if (pattern[i] == "?") {
            items.push_back({Token::OneOrNoneBeforeDot, ""});
        } else if (pattern[i] == "." && (next.empty() || next == "*" || next == "?")) {
            items.push_back({Token::DotOrEnd, ""});
        } else {
            items.push_back({Token::Literal, pattern[i]});
        }
    }
    return items;
}

class Matcher {
public:
    // The memo is sized from the members because the parameters have been moved from by then; this
    // relies on pattern_ and name_ being declared before memo_.
    Matcher(std::vector<PatternItem> pattern, std::vector<std::string> name)
        : pattern_(std::move(pattern)), name_(std::move(name)), memo_((pattern_.size() + 1) * (name_.size() + 1), -1) {
        for (size_t i = 0; i < name_.size(); ++i) {
            if (name_[i] == ".") lastDot_ = i;
        }
    }

    bool Match(size_t p, size_t n) {
        // Each pair of positions is computed once, which keeps patterns with several stars from
        // trying the same tails again. The reference stays valid through the recursion because
        // memo_ is never resized.
        int& known = memo_[p * (name_.size() + 1) + n];
        if (known < 0) known = Compute(p, n) ? 1 : 0;
        return known == 1;
    }

private:
    bool Compute(size_t p, size_t n) {
        const bool atEnd = n == name_.size();
        if (p == pattern_.size()) return atEnd;
        const PatternItem& item = pattern_[p];
        switch (item.token) {
            case Token::Star:
                for (size_t k = n; k <= name_.size(); ++k) {
                    if (Match(p + 1, k)) return true;
                }
                return false;
            case Token::StarToLastDot: {
                // It may not swallow the name's last dot.
                const size_t limit = lastDot_ != std::string::npos && n <= lastDot_ ? lastDot_ : name_.size();
                // For "*.txt" and "a.b.txt" the star may reach index 3, the last dot, but not pass
                // it.
                for (size_t k = n; k <= limit; ++k) {
                    if (Match(p + 1, k)) return true;
                }
                return false;
            }
            case Token::OneOrNoneBeforeDot:
                if (atEnd || name_[n] == ".") return Match(p + 1, n);
                return Match(p + 1, n + 1);
            case Token::DotOrEnd:
                if (atEnd) return Match(p + 1, n);
                return name_[n] == "." && Match(p + 1, n + 1);
            case Token::Literal:
                return !atEnd && name_[n] == item.text && Match(p + 1, n + 1);
        }
        return false;
    }

    std::vector<PatternItem> pattern_;
    std::vector<std::string> name_;
    std::vector<int> memo_;
    size_t lastDot_ = std::string::npos;
};

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    return Matcher(Rewrite(Characters(pattern)), Characters(name)).Match(0, 0);
}

}  // namespace talvona::sim
