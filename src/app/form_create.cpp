// What happens when the main form is created: system folders, Windows checks, uninstall mode, language.
#include "app/main_form.h"
#include "app/bundle_layout.h"
#include "product/product.h"
#include "base/text.h"
#include "uninstall/uninstall_guard.h"

namespace talvona {
namespace {

constexpr uint16_t kKoreanLanguage = 1042;

// Windows XP with service pack 3 or later; 5.2 (Server 2003, XP x64) passes whatever its service pack.
bool SupportedWindows(int32_t major, int32_t minor, int32_t servicePack) {
    if (major < 5) return false;
    if (major == 5 && minor == 0) return false;
    if (major == 5 && minor == 1 && servicePack < 3) return false;
    return true;
}

}  // namespace

void TSetupMainForm::FormCreate() {
    // The switches decide before anything is said whether a box may be shown at all.
    if (!ReadUnattendedInputs()) {
        Terminated = true;
        return;
    }
    // One setup at a time: a second one would take the first's open install record for a cut-off run.
    if (!Os().ClaimSetupLock()) {
        ErrBox(FormatText("%s 설치 프로그램이 이미 실행 중입니다.\r실행 중인 설치 프로그램이 끝난 뒤 다시 실행하십시오.", {kProductName}),
               "FormCreate");
        Outcome = RunOutcome::AlreadyRunning;
        Terminated = true;
        return;
    }
    VersionLabel.Caption = GetFullFileVersion(Os().ProgramPath());
    WindowsFolder = IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::Windows));
    SystemFolder = IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::SystemX86));
    ProgramFilesFolder = IncludeBackslash(Os().GetSpecialFolder(SpecialFolder::ProgramFiles));
    GetWindowsVersion(WindowsMajorVersion, WindowsMinorVersion, WindowsEmbedded, Windows64bit, WindowsServer,
                      WindowsServicePack);

    if (!SupportedWindows(WindowsMajorVersion, WindowsMinorVersion, WindowsServicePack)) {
        ErrBox(FormatText("%s은 'Microsoft Windows %s' 이상에서 실행됩니다.", {"이 프로그램", "XP Service Pack 3"}),
               "FormCreate");
        Outcome = RunOutcome::Failed;
        Terminated = true;
        return;
    }

    const std::vector<std::string> args = SetupArguments();
    if (!args.empty() && LowerAscii(args[0]) == "/uninstall") {
        UninstallMode = true;
        UninstallFolder = IncludeBackslash(args.size() > 1 ? args[1] : "");
        // A folder that is missing, or that is Windows' own, is refused before anything is asked.
        if (const std::string refusal = UninstallFolderRefusal(Os(), UninstallFolder); !refusal.empty()) {
            ErrBox(refusal, "FormCreate");
            Outcome = RunOutcome::Failed;
        } else if (AskBox(FormatText("%s 프로그램을 제거하시겠습니까?", {kProductName}), "FormCreate")) {
            Uninstall(false);
            Outcome = RunOutcome::Succeeded;
        } else {
            Outcome = RunOutcome::Cancelled;
        }
        Terminated = true;
        return;
    }

    if (!args.empty() && LowerAscii(args[0]) == "/layout") {
        LayoutMode = true;
        LayoutFolder = args.size() > 1 ? args[1] : "";
        if (!UsableFolder(LayoutFolder)) {
            ErrBox(FormatText("오프라인 설치 묶음을 만들 폴더(%s)는 전체 경로여야 합니다. 예: /layout \"E:\\%s\"",
                              {LayoutFolder, kProductFolderName}),
                   "FormCreate");
            Outcome = RunOutcome::Failed;
            Terminated = true;
            return;
        }
    }

    // A bundle is made on the dealer's own PC, whatever its language; an installation needs a Korean Windows.
    if (!LayoutMode && Os().DefaultLanguage() != kKoreanLanguage) {
        ErrBox("This setup program can only be run in Microsoft Windows KOREAN Version.", "FormCreate");
        Outcome = RunOutcome::Failed;
        Terminated = true;
        return;
    }
    UseBundleBesideProgram();
    // Every installation fetches from the update server: without its address nothing could be done.
    if (const std::string problem = Config.UpdateServerProblem(); !problem.empty()) {
        ErrBox(problem, "FormCreate");
        Outcome = RunOutcome::Failed;
        Terminated = true;
        return;
    }
    // A key that cannot be read would leave the packages unchecked while the dealer believes otherwise.
    if (const std::string problem = Config.UpdateKeyProblem(); !problem.empty()) {
        ErrBox(problem, "FormCreate");
        Terminated = true;
    }
}

void TSetupMainForm::Start() {
    FormCreate();
    if (Terminated) return;
    FormShow();
    if (Silent && !LayoutMode) RunUnattended();
}

}  // namespace talvona
