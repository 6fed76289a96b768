// The unattended install's inputs: the switches on the command line and the dealer's answer file
// (docs/answer-file.md), read into plain values that the form applies through its option rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvona {

// The setup's command line with the unattended switches taken out.
struct SetupSwitches {
    bool silent = false;
    std::string answerFile;              // the path after /answers, as given
    std::vector<std::string> arguments;  // everything else, in order (the folder, /uninstall and its folder)
    std::string error;                   // why the switches cannot be used; empty when they can
};

// Splits /silent and /answers PATH (any case, anywhere on the line) from the other arguments. An answer
// file needs /silent, and an unattended install needs an answer file (an uninstall does not).
SetupSwitches ReadSetupSwitches(const std::vector<std::string>& arguments);

// A question the run may ask and what an unattended run answers: the key of [Questions] that gives the
// answer, and the answer when the file gives none. Questions are recognised by a fragment of their text.
struct UnattendedQuestion {
    const char* fragment;
    const char* key;  // empty: no key answers it, the default is always taken
    bool defaultAnswer;
};
// The questions an unattended run knows, in no particular order.
const std::vector<UnattendedQuestion>& UnattendedQuestions();

// The dealer's choices as the answer file gives them; an absent key leaves the window's own choice.
struct Answers {
    std::optional<bool> backOffice, pos, engine;
    std::optional<int> van;          // an ordinal of TVanType; -1 for "no VAN module"
    std::optional<int> reader;       // an index into IcReaderChoices
    std::optional<std::string> folder, dealerName, dealerPhone;
    // [Questions]: the key (as documented, any case) and its answer, in file order.
    std::vector<std::pair<std::string, bool>> questions;

    // The answer to a question whose text contains one of the known fragments; nothing for a question the
    // run does not know.
    std::optional<bool> AnswerFor(const std::string& questionText) const;
};

// What reading an answer file gave: the answers, or the first fault with its line and key.
struct AnswerFileRead {
    std::optional<Answers> answers;
    std::string error;  // e.g. "line 4, key VAN: 'KISS' is not a VAN operator (Daou, FDK, ...)"
};

// Reads an answer file's text, already decoded to UTF-8 (undecodable bytes as U+FFFD are a fault).
AnswerFileRead ReadAnswerFile(const std::string& utf8Text);

}  // namespace talvona
