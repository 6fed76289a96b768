/*
 * Runs the setup form against a dry run of this PC and writes down what it would have done.
 * RunPreflight reads the switches from the real platform, puts the dry run over it, with a
 * collecting layer between them when asked, and drives the form from Start to its exit code.
 * Refused switches and exceptions do not end it early: they become an exit code and a refusal text
 * in the same report. The report and the collected facts are written through the real platform,
 * past the dry run, which would merely record them.
 */
#include "preflight/preflight_run.h"

#include <cstdio>
#include <exception>

#include "app/main_form.h"
#include <memory>

#include "preflight/collecting_platform.h"
#include "preflight/dry_run_platform.h"
#include "preflight/preflight_report.h"
#include "base/path_rules.h"
#include "base/text.h"

namespace talvona {
namespace {

// Shared by both default places of the report, beside the answer file and in the temporary folder.
constexpr const char* kReportSuffix = "_preflight.txt";
// The choices of a preflight without an answer file: none of its own, the window's proposals stand.
constexpr const char* kDefaultAnswersName = "TalvonaSetup_preflight_defaults.ini";

std::string TimeText(const LocalTime& t) {
    char text[32];
    // Numbers are padded with zeros, so hour 9 and minute 5 give "09:05". snprintf cuts an
    // overlong result to the buffer and still terminates it.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

std::string WindowsText(const TSetupMainForm& form) {
    // A major version of 0 means the form has not determined Windows; the empty text makes the
    // report drop the line. Version 6.1 with service pack 1 on a 64-bit PC gives "6.1 서비스 팩 1,
    // 64비트".
    if (form.WindowsMajorVersion == 0) return "";
    return std::to_string(form.WindowsMajorVersion) + "." + std::to_string(form.WindowsMinorVersion) + " 서비스 팩 " +
           std::to_string(form.WindowsServicePack) + (form.Windows64bit ? ", 64비트" : ", 32비트") +
           (form.WindowsServer ? ", 서버" : "");
}

// Joins the ticked items with commas. With nothing ticked the text is empty and the report leaves
// its line out.
std::string ChoicesText(const TSetupMainForm& form) {
    std::vector<std::string> chosen;
    if (TSetupMainForm::Chosen(form.ProgramPosCheckBox)) chosen.push_back("POS 프로그램");
    if (TSetupMainForm::Chosen(form.ProgramBackCheckBox)) chosen.push_back("관리 프로그램");
    if (TSetupMainForm::Chosen(form.VanModuleCheckBox)) {
        chosen.push_back("VAN 모듈 " + form.VanModuleComboBox.Text() + " (" + form.VanICComboBox.Text() + ")");
    }
    if (TSetupMainForm::Chosen(form.SQLEngineCheckBox)) chosen.push_back("DB 엔진: " + form.SQLEngineComboBox.Text());
    if (TSetupMainForm::Chosen(form.SQLDBFileCheckBox)) chosen.push_back("DB 파일");
    std::string text;
    for (const std::string& item : chosen) text += (text.empty() ? "" : ", ") + item;
    return text;
}


// UTF-8 with a byte-order mark and CR LF line ends, as Notepad opens it on any Windows.
std::string ReportBytes(const std::string& text) {
    std::string bytes = "\xEF\xBB\xBF";
    for (const std::string& line : SplitLines(text)) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

// Goes through the arguments once and stops at the first that cannot be used; what was read before
// it stays set beside the error. When a switch is repeated, the last path wins.
PreflightSwitches ReadPreflightSwitches(const std::vector<std::string>& arguments) {
    PreflightSwitches switches;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string word = LowerAscii(arguments[i]);
        // Points to the field that the next argument fills, or is null for a word that takes no
        // path.
        std::string* path = word == "/answers"   ? &switches.answerFile
                            : word == "/report"  ? &switches.reportFile
                            : word == "/collect" ? &switches.collectFolder
                                                 : nullptr;
        if (word == "/collect") switches.preflight = true;
        if (word == "/preflight") {
            switches.preflight = true;
        } else if (path != nullptr) {
            // A following word that starts with "/" is taken for the next switch, not for a path:
            // "/answers /report D:\a.txt" is refused instead of reading "/report" as the answer
            // file.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '/') {
                switches.error = arguments[i] + " must be followed by a full path";
                return switches;
            }
            *path = arguments[++i];
            if (!AbsoluteWindowsPath(*path)) {
                // The index has already moved on to the path, so the switch itself is one place
                // back.
                switches.error = arguments[i - 1] + " '" + *path + "' is not a full path such as D:\\rollout\\store.ini";
                return switches;
            }
        } else {
            switches.error = "'" + arguments[i] + "' is not read by a preflight (/preflight [/answers FILE] [/report FILE] [/collect FOLDER])";
            return switches;
        }
    }
    return switches;
}

// Looks for the two words anywhere and does not judge the rest. A command line with a mistake thus
// still counts as a preflight, and RunPreflight can report the refusal.
bool PreflightRequested(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (EqualsNoCase(argument, "/preflight") || EqualsNoCase(argument, "/collect")) return true;
    }
    return false;
}

std::string DefaultReportFile(const std::string& answerFile, const std::string& tempFolder) {
    if (answerFile.empty()) return IncludeBackslash(tempFolder) + "TalvonaSetup" + kReportSuffix;
    std::string name = ExtractFileName(answerFile);
    // Only the last extension goes: "store.v2.ini" gives "store.v2_preflight.txt". A name whose
    // only dot comes first, such as ".ini", is kept whole, as nothing would be left of it.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return ExtractFilePath(answerFile) + name + kReportSuffix;
}

PreflightResult RunPreflight(Platform& os, const std::function<void(TSetupMainForm&)>& prepare) {
    const PreflightSwitches switches = ReadPreflightSwitches(os.Arguments());
    const std::string temp = os.GetSpecialFolder(SpecialFolder::Temp);
    PreflightResult result;
    result.reportFile = switches.reportFile.empty() ? DefaultReportFile(switches.answerFile, temp) : switches.reportFile;

    PreflightFacts facts;
    facts.computerName = os.ComputerName();
    facts.when = TimeText(os.Now());
    facts.answers = switches.answerFile.empty() ? "답변 파일 없음: 설치 창이 처음에 제안하는 선택" : "답변 파일 " + switches.answerFile;
    // Without an answer file the run still gets a path, because the form is started with /silent
    // and /answers either way. The file exists only inside the dry run, as an empty [Setup]
    // section.
    const std::string answers = switches.answerFile.empty() ? IncludeBackslash(temp) + kDefaultAnswersName : switches.answerFile;
    // The current user's temporary folder is writable where a rollout share beside the answer file may not be.
    const std::string scratch = IncludeBackslash(temp) + "TalvonaSetup_preflight.download";
    // With /collect the facts the run reads are gathered beneath the dry run, as they come from the PC.
    std::unique_ptr<CollectingPlatform> collecting;
    if (!switches.collectFolder.empty()) {
        collecting = std::make_unique<CollectingPlatform>(os, std::vector<std::string>{switches.collectFolder, result.reportFile, scratch});
    }
    // The form sees this made-up command line, not the preflight's own switches. The collecting
    // layer is declared earlier and so is destroyed after the dry run that stands on it.
    DryRunPlatform dry(collecting ? static_cast<Platform&>(*collecting) : os,
                       JoinSetupCommandLine(os.ProgramPath(), {"/silent", "/answers", answers}), scratch);
    if (switches.answerFile.empty()) dry.AddVirtualFile(answers, "[Setup]\r\n");

    // With unusable switches no form is created; the report then carries exit code 87 and the
    // reason.
    if (!switches.error.empty()) {
        facts.exitCode = 87;
        facts.refusal = "preflight refused: " + switches.error;
    } else {
        try {
            TSetupMainForm form(dry);
            // Set before prepare and Start, so that both already find the form in preflight mode.
            form.Preflight = true;
            if (prepare) prepare(form);
            form.Start();
            // These facts are taken from the form's fields after Start and before FormDestroy; the
            // exit code is asked for last.
            facts.windows = WindowsText(form);
            facts.choices = ChoicesText(form);
            facts.installFolder = form.SetupFolderEdit.Text;
            facts.signedTree = !form.Config.UpdatePublicKey.empty();
            form.FormDestroy();
            facts.exitCode = form.ExitCode();
        } catch (const std::exception& error) {
            // What the dry run recorded before the exception still goes into the report, while
            // facts not yet read from the form stay empty.
            facts.exitCode = 1603;
            facts.refusal = std::string("예기치 못한 오류: ") + error.what();
        }
    }
    // A refused or broken run leaves no collection behind. If writing it fails, the exit code
    // becomes 1603 even when the setup itself would have succeeded.
    if (collecting && facts.refusal.empty()) {
        if (const std::string failure = WriteCollectedPc(os, collecting->Facts(), switches.collectFolder); !failure.empty()) {
            facts.exitCode = 1603;
            facts.refusal = "수집한 내용을 쓰지 못했습니다: " + failure;
        }
    }
    // The report never lands in the install folder, which the run would have made or changed.
    if (FolderWithin(result.reportFile, facts.installFolder)) {
        result.reportFile = DefaultReportFile("", temp);
    }
    // Copied after the last step that can change it, so the result and the report give the same
    // code.
    result.exitCode = facts.exitCode;
    result.reportText = ComposePreflightReport(facts, dry);
    // The dry run ends with this function, so its records are handed over in the result.
    result.files = dry.FileChanges();
    result.values = dry.ValueChanges();
    result.actions = dry.Actions();
    result.boxes = dry.Boxes();
    result.restart = dry.RestartPredicted();
    // A read-only share beside the answer file leaves the report in the temporary folder instead.
    if (!os.WriteFileBytes(result.reportFile, ReportBytes(result.reportText))) {
        result.reportFile = DefaultReportFile("", temp);
        // When the temporary folder fails too, the empty path tells the caller that no report was
        // written; the text is still in reportText.
        if (!os.WriteFileBytes(result.reportFile, ReportBytes(result.reportText))) result.reportFile.clear();
    }
    return result;
}

}  // namespace talvona
