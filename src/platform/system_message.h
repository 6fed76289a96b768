// The system's message text for an error code made fit to show: Windows keeps inserts such as "%1" in
// the text it returns when it is asked without arguments, and a box must never show them.
#pragma once

#include <cctype>
#include <string>

namespace talvona {

// The length of the insert ("%1" .. "%99", with an optional "!printf format!") at text[at], or 0.
inline size_t MessageInsertLength(const std::string& text, size_t at) {
    if (at + 1 >= text.size() || text[at] != '%' || text[at + 1] < '1' || text[at + 1] > '9') return 0;
    size_t end = at + 2;
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end < text.size() && text[end] == '!') {
        const size_t close = text.find('!', end + 1);
        if (close != std::string::npos) end = close + 1;
    }
    return end - at;
}

// The text with every insert replaced by subject; without a subject the sentences that hold an insert
// are left out, since they cannot be said without it. Sentences end at ". " or at the end of a line.
inline std::string FillMessageInserts(const std::string& text, const std::string& subject) {
    std::string filled, sentence;
    bool holed = false;
    const auto endSentence = [&] {
        if (!holed) filled += sentence;
        sentence.clear();
        holed = false;
    };
    for (size_t i = 0; i < text.size();) {
        if (const size_t length = MessageInsertLength(text, i); length > 0) {
            sentence += subject;
            holed = holed || subject.empty();
            i += length;
            continue;
        }
        sentence += text[i];
        const bool stop = text[i] == '\n' || (text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' '));
        ++i;
        if (stop) {
            while (i < text.size() && text[i] == ' ') sentence += text[i++];
            endSentence();
        }
    }
    endSentence();
    while (!filled.empty() && std::isspace(static_cast<unsigned char>(filled.back()))) filled.pop_back();
    return filled;
}

}  // namespace talvona
