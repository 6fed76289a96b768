// Reading the unattended switches and the dealer's answer file. A fault is reported with its line and
// key, so that a dealer rolling out many stores can mend the file without guessing.
#include "app/answer_file.h"

#include <functional>
#include <map>

#include "app/main_form.h"
#include "product/van_tables.h"
#include "base/ini_lines.h"
#include "base/text.h"
#include "base/windows_text.h"

namespace talvona {
namespace {

// Short names a dealer can type for the three reader items, in the order of IcReaderChoices.
constexpr const char* kReaderAliases[] = {"terminal", "vcat", "auth"};

// Takes yes, 1, true and no, 0, false in any case. Everything else, an empty value included, gives
// nothing, and both callers turn that into a fault instead of taking it for no.
std::optional<bool> YesNo(const std::string& value) {
    const std::string v = LowerAscii(value);
    if (v == "yes" || v == "1" || v == "true") return true;
    if (v == "no" || v == "0" || v == "false") return false;
    return std::nullopt;
}

// Three results: an ordinal from 0 to kVanCount - 1, -1 for no VAN module, or nothing for a name
// that is not known. The ordinal also indexes VanReaderOptions, so the tables must keep one order.
// Short names match in any case, display names only exactly.
std::optional<int> VanOrdinal(const std::string& value) {
    const std::string v = LowerAscii(value);
    // An empty value counts as an answer: "VAN=" means the same as "VAN=none".
    if (v.empty() || v == "no" || v == "none") return -1;
    for (int i = 0; i < kVanCount; ++i) {
        if (EqualsNoCase(value, VanShortNames[static_cast<size_t>(i)]) || value == VanDisplayNames[static_cast<size_t>(i)]) return i;
    }
    return std::nullopt;
}

// One index serves both lists, and the bound comes from IcReaderChoices, so a choice added there
// needs its alias at the same place in kReaderAliases. "VCAT" gives 1, as does the second choice's
// full text.
std::optional<int> ReaderIndex(const std::string& value) {
    for (size_t i = 0; i < IcReaderChoices.size(); ++i) {
        if (value == IcReaderChoices[i] || EqualsNoCase(value, kReaderAliases[i])) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string VanNameList() {
    std::string names;
    for (const std::string& name : VanShortNames) names += (names.empty() ? "" : ", ") + name;
    return names;
}

std::string Fault(int line, const std::string& key, const std::string& what) {
    return "line " + std::to_string(line) + (key.empty() ? "" : ", key " + key) + ": " + what;
}

// Reads one [Setup] key into the answers; the fault's text, or empty.
std::string ReadSetupKey(const IniLine& line, const std::string& value, Answers& answers) {
    const std::string key = LowerAscii(line.key);
    // The target is overwritten even when the value is bad, which does no harm: ReadAnswerFile
    // hands out no answers after a fault.
    const auto flag = [&](std::optional<bool>& target) -> std::string {
        target = YesNo(value);
        return target ? "" : Fault(line.number, line.key, "'" + value + "' is not yes or no");
    };
    if (key == "backoffice") return flag(answers.backOffice);
    if (key == "pos") return flag(answers.pos);
    if (key == "engine") return flag(answers.engine);
    if (key == "van") {
        // Success is tested by whether a value is present, not by its sign, so the -1 for "no VAN
        // module" passes.
        answers.van = VanOrdinal(value);
        return answers.van ? "" : Fault(line.number, line.key, "'" + value + "' is not a VAN operator (" + VanNameList() + ", or no)");
    }
    if (key == "reader") {
        answers.reader = ReaderIndex(value);
        return answers.reader ? "" : Fault(line.number, line.key, "'" + value + "' is not a reader (terminal, vcat or auth)");
    }
    if (key == "folder") {
        if (!UsableFolder(value)) return Fault(line.number, line.key, "'" + value + "' is not a full folder path such as D:\\POS\\");
        answers.folder = value;
        return "";
    }
    // The comma expression stores the value and returns the empty text that means success. Any
    // text is accepted; an empty one still sets the optional, unlike an absent key.
    if (key == "dealername") return answers.dealerName = value, "";
    if (key == "dealerphone") return answers.dealerPhone = value, "";
    // An unknown key stops the reading, so a misspelt one cannot silently leave a choice at its
    // default.
    return Fault(line.number, line.key, "not a key of [Setup] (BackOffice, POS, VAN, Reader, Engine, Folder, DealerName, DealerPhone)");
}

// Accepts a key only if UnattendedQuestions names it, then appends its answer to the list that
// Answers::AnswerFor searches.
std::string ReadQuestionKey(const IniLine& line, const std::string& value, Answers& answers) {
    bool known = false;
    for (const UnattendedQuestion& question : UnattendedQuestions()) known = known || EqualsNoCase(line.key, question.key);
    // Questions that no key answers hold "" as their key, so a line with an empty key would match
    // them; the second test refuses it.
    if (!known || line.key.empty()) {
        std::string keys;
        for (const UnattendedQuestion& question : UnattendedQuestions()) {
            if (*question.key != '\0') keys += (keys.empty() ? "" : ", ") + std::string(question.key);
        }
        return Fault(line.number, line.key, "not a key of [Questions] (" + keys + ")");
    }
    const std::optional<bool> answer = YesNo(value);
    if (!answer) return Fault(line.number, line.key, "'" + value + "' is not yes or no");
    answers.questions.emplace_back(line.key, *answer);
    return "";
}

}  // namespace

// Works in two passes: the loop takes the unattended switches out, then the checks below judge
// their combination with what remains. At most one error is reported.
SetupSwitches ReadSetupSwitches(const std::vector<std::string>& arguments) {
    SetupSwitches switches;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = LowerAscii(arguments[i]);
        if (word == "/silent") {
            switches.silent = true;
        } else if (word == "/answers") {
            // A next word that begins with '/' is taken for another switch, so "/answers /silent"
            // is an error and not a file called "/silent".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '/') {
                switches.error = "/answers must be followed by the answer file's path";
                return switches;
            }
            // The increment steps over the path, which would otherwise land among the other
            // arguments. If /answers is given twice, the last path wins.
            switches.answerFile = arguments[++i];
        } else {
            switches.arguments.push_back(arguments[i]);
        }
    }
    // Read after the loop, so the mode is the first word left over: "/silent /uninstall" and
    // "/uninstall /silent" both give "/uninstall".
    const std::string mode = switches.arguments.empty() ? "" : LowerAscii(switches.arguments[0]);
    // A removal and a bundle's layout ask nothing an answer file would answer.
    const bool needsNoAnswers = mode == "/uninstall" || mode == "/layout";
    // "/answers D:\a.ini" alone fails the first test, "/silent" alone the second, and "/silent
    // /answers a.ini" the third. "/silent /uninstall" passes all three.
    if (!switches.answerFile.empty() && !switches.silent) {
        switches.error = "/answers is read only by an unattended run: add /silent";
    } else if (switches.silent && !needsNoAnswers && switches.answerFile.empty()) {
        switches.error = "an unattended installation needs its answers: /silent /answers \"D:\\rollout\\store.ini\"";
    } else if (!switches.answerFile.empty() && !AbsoluteWindowsPath(switches.answerFile)) {
        switches.error = "the answer file '" + switches.answerFile + "' is not a full path such as D:\\rollout\\store.ini";
    }
    return switches;
}

const std::vector<UnattendedQuestion>& UnattendedQuestions() {
    // Yes where the dealer's answer file already made the choice; No where Yes would destroy data or
    // needs a person at the PC.
    static const std::vector<UnattendedQuestion> questions = {
        {"프로그램을 제거하시겠습니까?", "", true},
        {"프로그램이 다음 폴더에 설치되어 있었습니다.", "", true},
        {"파일이 실행 중이거나 열려있어 설치할 수 없습니다.", "", false},
        {"새로 설치하면 기존 데이터는 모두 삭제되고 되살릴 수 없습니다.", "OverwriteDatabase", false},
        {"IC리더를 사용하십니까?", "KiccIcReader", false},
    };
    return questions;
}

// The first entry whose fragment occurs in the text decides. Its key's answer from the file wins
// over the default: the database question gives true with OverwriteDatabase=yes and false without
// that key.
std::optional<bool> Answers::AnswerFor(const std::string& questionText) const {
    for (const UnattendedQuestion& question : UnattendedQuestions()) {
        if (questionText.find(question.fragment) == std::string::npos) continue;
        for (const auto& [key, answer] : questions) {
            if (*question.key != '\0' && EqualsNoCase(key, question.key)) return answer;
        }
        return question.defaultAnswer;
    }
    return std::nullopt;
}

// Stops at the first fault. The answers are gathered in a local and handed over only at the end,
// so a result never holds both answers and an error.
AnswerFileRead ReadAnswerFile(const std::string& utf8Text) {
    AnswerFileRead read;
    Answers answers;
    std::map<std::string, int> seen;  // "section/key" lower-cased, and its line
    int readerLine = 0;
    const std::vector<std::string> rawLines = SplitLines(utf8Text);
    for (size_t i = 0; i < rawLines.size(); ++i) {
        if (FirstReplacement(rawLines[i]) != std::string::npos) {
            read.error = Fault(static_cast<int>(i) + 1, "", "bytes that are neither code page 949 nor UTF-8 (save the file as ANSI or UTF-8 with a mark)");
            return read;
        }
    }
    for (const IniLine& line : ReadIniLines(utf8Text)) {
        const std::string section = LowerAscii(line.section);
        if (line.opensSection) {
            if (section != "setup" && section != "questions") {
                read.error = Fault(line.number, "", "[" + line.section + "] is not a section of an answer file ([Setup], [Questions])");
                return read;
            }
            continue;
        }
        if (section.empty()) {
            read.error = Fault(line.number, line.key, "stands before the first section ([Setup])");
            return read;
        }
        // An empty value has a meaning of its own for some keys, such as no VAN module for VAN, so
        // a key without '=' must not pass for one.
        if (!line.hasValue) {
            read.error = Fault(line.number, line.key, "has no '=' and no value");
            return read;
        }
        // The section is part of the id, so "VAN" and "van" in [Setup] clash, even when that
        // section is opened twice, while equal keys in different sections do not.
        const std::string id = section + "/" + LowerAscii(line.key);
        if (const auto earlier = seen.find(id); earlier != seen.end()) {
            read.error = Fault(line.number, line.key, "given twice (first on line " + std::to_string(earlier->second) + ")");
            return read;
        }
        seen[id] = line.number;
        const std::string value = Unquote(line.value);
        read.error = section == "setup" ? ReadSetupKey(line, value, answers) : ReadQuestionKey(line, value, answers);
        if (!read.error.empty()) return read;
        // Kept for the checks after the loop, which need the line of a key already passed.
        if (section == "setup" && EqualsNoCase(line.key, "reader")) readerLine = line.number;
    }
    // Checked only after all lines are read, because VAN may stand below Reader in the file.
    if (answers.reader) {
        // This also guards the table lookup below: an ordinal of -1 cast to size_t would index far
        // outside it.
        if (!answers.van || *answers.van < 0) {
            read.error = Fault(readerLine, "Reader", "a reader needs a VAN operator (key VAN)");
            return read;
        }
        if (!VanReaderOptions[static_cast<size_t>(*answers.van)][static_cast<size_t>(*answers.reader)]) {
            read.error = Fault(readerLine, "Reader", VanShortNames[static_cast<size_t>(*answers.van)] + " does not offer '" +
                                                         IcReaderChoices[static_cast<size_t>(*answers.reader)] + "'");
            return read;
        }
    }
    read.answers = std::move(answers);
    return read;
}

}  // namespace talvona
