/*
 * Turns the facts of a finished preflight and the records of its dry run into one Korean text.
 * ComposePreflightReport appends from top to bottom: the heading, the predicted result, then
 * titled sections, with small helpers wording values, sizes and exit codes. Boxes, files, registry
 * values and actions are first sorted into lists and then printed, so the order within a list is
 * that of the records. The closing notes depend on what those lists gathered and therefore come
 * last. The text is returned to the caller, which writes it.
 */
#include "preflight/preflight_report.h"

#include <algorithm>

#include "base/text.h"

namespace talvona {
namespace {

// Words a value with its type in front: a DWORD of 1 gives DWORD 1, and the lines "a" and "b" give
// MULTI_SZ "a | b". A plain string leaves the switch and is shown in quotes alone.
std::string ValueText(const std::optional<RegValue>& value) {
    if (!value) return "(없음)";
    switch (value->type) {
        case RegType::Dword: return "DWORD " + std::to_string(value->number);
        case RegType::MultiString: {
            std::string joined;
            for (const std::string& line : value->lines) joined += (joined.empty() ? "" : " | ") + line;
            return "MULTI_SZ \"" + joined + "\"";
        }
        case RegType::ExpandString: return "EXPAND_SZ \"" + value->text + "\"";
        case RegType::Binary: return "BINARY " + HexText(value->bytes, " ");
        case RegType::Qword: return "QWORD " + std::to_string(value->quad);
        case RegType::Other: return "TYPE " + std::to_string(value->otherType) + " " + HexText(value->bytes, " ");
        case RegType::String: break;
    }
    return "\"" + value->text + "\"";
}

bool EndsWithNoCase(const std::string& text, const std::string& ending) {
    // The length is checked first because the sizes are unsigned: for a text shorter than the
    // ending the subtraction would wrap around.
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

// One section: its title and lines, or "(없음)".
void Section(std::string& out, const std::string& title, const std::vector<std::string>& lines) {
    out += "\n[" + title + "]\n";
    if (lines.empty()) out += "  (없음)\n";
    for (const std::string& line : lines) out += "  " + line + "\n";
}

std::string SizeText(int64_t bytes) { return FormatThousands(static_cast<double>(bytes)) + " 바이트"; }

}  // namespace

// Any code without a case of its own, such as the 1603 of a failed preflight, counts as an aborted
// setup. That text points to the blockers section by its title, so the two wordings must be
// changed together.
std::string ExitCodeMeaning(int exitCode) {
    switch (exitCode) {
        case 0: return "설치가 끝까지 진행됩니다.";
        case 3010: return "설치 도중 Windows를 다시 시작해야 합니다. 다시 시작한 뒤 설치가 이어집니다.";
        case 87: return "명령줄이나 답변 파일이 잘못되어 설치를 시작하지 않습니다.";
        case 1602: return "설치가 취소됩니다.";
        default: break;
    }
    return "설치가 중단됩니다. 아래 '설치를 막는 문제'를 확인하십시오.";
}

// Call it after the run has ended, since it reads what the dry run has recorded by then. A refused
// run has few records or none; its sections then say "(없음)" and the refusal stands among the
// blockers.
std::string ComposePreflightReport(const PreflightFacts& facts, DryRunPlatform& run) {
    std::string out = "젠트라 벨모라 설치 사전 점검 보고서\n";
    out += "====================================\n";
    out += "이 점검은 PC를 바꾸지 않았습니다: 설치 프로그램이 실제 설치와 같은 절차를 밟되, 파일·레지스트리·프로그램 실행은 "
           "기록만 했습니다.\n\n";
    out += "컴퓨터: " + facts.computerName + "\n";
    out += "점검 시각: " + facts.when + "\n";
    // Windows, the choices and the folder stay empty when the form did not get far enough to tell
    // them; their lines are then left out.
    if (!facts.windows.empty()) out += "Windows: " + facts.windows + "\n";
    out += "선택: " + facts.answers + "\n";
    if (!facts.choices.empty()) out += "설치 항목: " + facts.choices + "\n";
    if (!facts.installFolder.empty()) out += "설치 폴더: " + facts.installFolder + "\n";
    out += "\n예상 결과: 종료 코드 " + std::to_string(facts.exitCode) + " - " + ExitCodeMeaning(facts.exitCode) + "\n";
    out += std::string("다시 시작: ") + (run.RestartPredicted() ? "필요합니다" : "필요 없습니다") + "\n";

    std::vector<std::string> blockers, boxes;
    if (!facts.refusal.empty()) blockers.push_back(facts.refusal);
    for (const PredictedBox& box : run.Boxes()) {
        std::string text = box.text;
        std::replace(text.begin(), text.end(), '\r', ' ');
        // Any kind other than ErrBox and AskBox is shown as a notice.
        const std::string kind = box.kind == "ErrBox" ? "오류" : box.kind == "AskBox" ? "질문" : "안내";
        boxes.push_back(kind + " (" + box.step + "): " + text);
        // An error box appears twice: among the messages and, led by its step, among the blockers.
        if (box.kind == "ErrBox") blockers.push_back(box.step + ": " + text);
    }
    Section(out, "설치를 막는 문제", blockers);
    Section(out, "표시될 메시지", boxes);

    std::vector<std::string> placed, replaced, removed, links;
    bool unknownContent = false;
    for (const PredictedFile& file : run.FileChanges()) {
        std::string line = file.path;
        const bool link = EndsWithNoCase(file.path, ".lnk");
        // Removed files and shortcuts are listed without a size. For a file whose content is not
        // known, the size is followed by a remark that it is a package still to be downloaded.
        if (file.change != PredictedFile::Change::Removed && !link) {
            line += file.contentKnown ? " (" + SizeText(file.size) + ")" : " (" + SizeText(file.size) + ", 내려받을 패키지)";
        }
        unknownContent = unknownContent || !file.contentKnown;
        // A shortcut that is placed or replaced goes into the shortcut list and also into the list
        // of its change below; a removed one is listed only as removed.
        if (link && file.change != PredictedFile::Change::Removed) links.push_back(file.path);
        if (file.change == PredictedFile::Change::Placed) placed.push_back(line);
        else if (file.change == PredictedFile::Change::Replaced) replaced.push_back(line);
        else removed.push_back(line);
    }
    Section(out, "새로 설치될 파일", placed);
    Section(out, "교체될 파일", replaced);
    Section(out, "제거될 파일", removed);
    Section(out, "만들 폴더", run.FoldersCreated());
    Section(out, "제거될 폴더", run.FoldersRemoved());
    Section(out, "바로 가기", links);

    std::vector<std::string> values;
    // KeysCreated and KeysRemoved ask the same question, so keys and values are named alike
    // throughout the report.
    const bool redirected = run.SoftwareRedirected();
    for (const PredictedValue& v : run.ValueChanges()) {
        const std::string name = v.name.empty() ? "(기본값)" : v.name;
        // ValueChanges leaves out entries whose two sides are equal, so at least one side is set
        // here. No value afterwards means removed, both sides mean changed, and a new side alone
        // means added. A DWORD going from 1 to 2 reads "= DWORD 2 (이전 DWORD 1)".
        const std::string what = !v.after ? "삭제" : v.before ? "변경" : "추가";
        values.push_back(what + ": " + RegKeyName(v.key, redirected) + " : " + name + " = " + ValueText(v.after) +
                         (v.before && v.after ? " (이전 " + ValueText(v.before) + ")" : ""));
    }
    Section(out, "레지스트리 값", values);
    Section(out, "만들 레지스트리 키", run.KeysCreated());
    Section(out, "제거될 레지스트리 키", run.KeysRemoved());

    std::vector<std::string> programs, firewall, controls, fonts, windows, sql, downloads, later;
    bool unpacks = false;
    int64_t downloadBytes = 0;
    for (const PredictedAction& a : run.Actions()) {
        switch (a.kind) {
            case PredictedAction::Kind::Program: {
                // The program is recognised by its file name without folder or case. netsh goes to
                // the firewall section, so a run that starts nothing else leaves programs empty
                // and does not bring up the note on external installers.
                const std::string name = LowerAscii(ExtractFileName(a.subject));
                if (name == "netsh.exe") firewall.push_back("netsh " + a.detail);
                else programs.push_back(a.subject + " " + a.detail + (a.shown ? "" : " (숨김)"));
                unpacks = unpacks || name == "7za.exe";
                break;
            }
            case PredictedAction::Kind::ControlRegistered: controls.push_back("등록: " + a.subject); break;
            case PredictedAction::Kind::ControlUnregistered: controls.push_back("등록 해제: " + a.subject); break;
            case PredictedAction::Kind::Font: fonts.push_back(a.subject); break;
            case PredictedAction::Kind::WindowClosed: windows.push_back("실행 중인 프로그램 창에 종료 요청"); break;
            case PredictedAction::Kind::Sql: sql.push_back(a.subject + (a.detail.empty() ? ": SQL 문 실행" : ": " + a.detail)); break;
            case PredictedAction::Kind::Download:
                // The detail of a download must be its size in bytes as a decimal number, since
                // std::stoll throws on text that does not begin with one.
                downloads.push_back(a.subject + " (" + SizeText(std::stoll(a.detail)) + ")");
                downloadBytes += std::stoll(a.detail);
                break;
            case PredictedAction::Kind::DeleteAtRestart: later.push_back(a.subject); break;
        }
    }
    Section(out, "실행될 프로그램", programs);
    Section(out, "방화벽 규칙", firewall);
    Section(out, "ActiveX 컨트롤", controls);
    Section(out, "글꼴", fonts);
    Section(out, "닫을 프로그램", windows);
    Section(out, "데이터베이스", sql);
    // The total is added only when there are downloads, so that an empty list still prints "(없음)".
    // Packages of 1000 and 2500 bytes give a total of 3500.
    if (!downloads.empty()) downloads.push_back("합계 " + SizeText(downloadBytes));
    Section(out, "내려받을 패키지", downloads);
    Section(out, "다시 시작할 때 지울 파일", later);

    std::vector<std::string> notes;
    // Either sign is enough: a file whose content the run could not know, or a start of 7za.exe.
    if (unknownContent || unpacks) {
        notes.push_back("패키지는 내려받지 않았습니다: 압축 파일 안의 파일은 내려받기 전에는 알 수 없어 위 목록에 없습니다.");
    }
    if (!programs.empty()) {
        notes.push_back("외부 설치 프로그램(msiexec, 설치 패키지, 7za 등)은 성공한다고 가정했습니다: 종료 코드와 그 결과(서비스, "
                        "레지스트리 값)는 실행 전에는 알 수 없습니다.");
    }
    if (!sql.empty()) notes.push_back("SQL Server에는 연결하지 않았습니다: 서버의 대답은 알 수 없습니다.");
    // Applies only where a signing key is set and something would be downloaded; the total line
    // does not disturb this test, as it joins a list that already has entries.
    if (facts.signedTree && !downloads.empty()) {
        notes.push_back("내려받을 패키지는 제작사의 서명된 목록(TalvonaSetup.sha256)이 적은 그대로라고 보았습니다: 패키지의 "
                        "SHA-256은 실제 설치가 내려받은 뒤에만 확인하므로, 서버의 패키지가 목록과 다르면 실제 설치는 그 패키지에서 "
                        "멈춥니다.");
    }
    Section(out, "참고", notes);
    return out;
}

}  // namespace talvona
