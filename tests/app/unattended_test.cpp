// Unattended runs on a simulated PC: the answers applied through the option rules, no box shown, the
// questions answered from the file, and the exit code a rollout tool reads.
#include <gtest/gtest.h>

#include "product/van_tables.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// Boot writes the answers to this path and names it after /answers. The BadKey row spells the same
// path out in the log text it expects, so both change together.
constexpr const char* kAnswerFile = "D:\\rollout\\store.ini";
constexpr const char* kEarlyLog = "C:\\Windows\\Temp\\TalvonaSetup\\";

// Fixture for one simulated PC and its form. gtest builds a new fixture for each test, so the PC
// and the step counter start fresh. Files, registry entries and arguments are put on the PC before
// the form is first asked for. AddStep relies on pc.Form() giving the same form that Boot
// returned.
class UnattendedTest : public ::testing::Test {
protected:
    // Boots the PC with /silent and an answer file; the real steps are replaced by the test's own.
    TSetupMainForm& Boot(const std::string& answers, std::vector<std::string> args = {"/silent", "/answers", kAnswerFile}) {
        // The test sources hold Korean text, so the answers are converted to code page 949 first,
        // the encoding a Korean Windows editor would save. The dealer's name has to survive the
        // way back into the form.
        pc.WriteFile(kAnswerFile, testing::Cp949(answers));
        pc.Args(std::move(args));
        TSetupMainForm& form = pc.Form();
        // With the real steps gone, the probes from AddStep are the whole run, and stepsRun tells
        // exactly how far it got.
        form.Steps.clear();
        return form;
    }
    void AddStep(std::function<bool()> run) {
        // The counter goes up before the step's body runs, so a step that throws is counted too;
        // the StepRaised row expects 1. The body is captured by value because the form calls it
        // long after AddStep has returned.
        pc.Form().Steps.push_back({"Probe", {}, [this, run] {
                                       ++stepsRun;
                                       return run();
                                   }});
    }
    std::vector<std::string> Boxes() { return pc.JournalLines("box"); }
    SimPc pc;
    int stepsRun = 0;
};

// One way a run can end: what the step does to the form and returns, and the exit code that must
// follow. The step takes the form as a parameter because the rows are built before a fixture or
// form exists.
struct OutcomeCase {
    const char* name;
    std::function<bool(TSetupMainForm&)> step;
    int exitCode;
};

class UnattendedExitCode : public UnattendedTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(UnattendedExitCode, TellsHowTheRunEnded) {
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nFolder=D:\\Store\n");
    AddStep([&form] { return GetParam().step(form); });
    form.Start();
    EXPECT_EQ(stepsRun, 1);
    EXPECT_EQ(form.ExitCode(), GetParam().exitCode);
    // Nobody is there to close the window, so the form has to close itself however the step ended.
    EXPECT_TRUE(form.Closed);
    // gtest evaluates the streamed part only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

// The codes follow Windows Installer, which rollout tools already understand: 0 done, 1602
// cancelled, 1603 failed, 3010 restart needed.
INSTANTIATE_TEST_SUITE_P(
    Runs, UnattendedExitCode,
    ::testing::Values(
        OutcomeCase{"Completed", [](TSetupMainForm&) { return true; }, 0},
        OutcomeCase{"StepFailed",
                    [](TSetupMainForm& f) {
                        f.ErrBox("InstallProgram 실패", "InstallProgram");
                        return false;
                    },
                    1603},
        OutcomeCase{"StepRaised", [](TSetupMainForm&) -> bool { throw SetupError("레지스트리를 쓸 수 없습니다"); }, 1603},
        OutcomeCase{"RestartBeforeGoingOn",
                    [](TSetupMainForm& f) {
                        // The step returns false, which alone would give 1603; the restart request
                        // takes precedence and turns it into 3010.
                        f.RestartRequested = true;
                        return false;
                    },
                    3010},
        OutcomeCase{"CompletedNeedingRestart",
                    [](TSetupMainForm& f) {
                        // Same code as the row above although the step succeeded, so 3010 tells
                        // the tool to restart, not whether the steps were finished.
                        f.RestartRequested = true;
                        return true;
                    },
                    3010},
        OutcomeCase{"DownloadCancelled",
                    [](TSetupMainForm& f) {
                        // The cancel flag separates this from an ordinary failed step: false with
                        // the flag gives 1602, false without it 1603.
                        f.Downloads.DownloadCancelled = true;
                        return false;
                    },
                    1602}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(UnattendedTest, MessagesGoToTheLogOfTheInstallFolder) {
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nFolder=D:\\Store\n");
    AddStep([&form] {
        form.ErrBox("'VelmoraPOS.exe' 파일을 받지 못했습니다.", "InstallProgram");
        return false;
    });
    form.Start();
    const std::string log = pc.SetupLog("D:\\Store\\");
    // The log tag is joined from the second argument and the kind of box, here InstallProgram and
    // ErrBox.
    EXPECT_NE(log.find("InstallProgram-ErrBox"), std::string::npos) << log;
    EXPECT_NE(log.find("'VelmoraPOS.exe' 파일을 받지 못했습니다."), std::string::npos) << log;
    // The answer has no trailing backslash; the form adds one before the folder is used.
    EXPECT_EQ(form.SetupFolderEdit.Text, "D:\\Store\\");
}

TEST_F(UnattendedTest, TheAnswerFilesFolderHoldsTheWholeLog) {
    pc.WriteFile("D:\\keep.txt");  // D: is a fixed drive: the default folder would be D:\Talvona\ZentraVelmora
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nFolder=D:\\Store\n");
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(form.ExitCode(), 0);
    const std::vector<FileEntry> logs = pc.Os().FindFiles("D:\\Store\\Log\\*.log");
    ASSERT_EQ(logs.size(), 1u) << "one log for the run";
    const std::string log = pc.SetupLog("D:\\Store\\");
    EXPECT_NE(log.find("options applied"), std::string::npos) << log;
    // A missing inventory line fails here as well: find then gives npos, the largest value, which
    // is not less than a position.
    EXPECT_LT(log.find(".NET Framework Version"), log.find("options applied")) << "the start-up's inventory comes first: " << log;
    // The start-up logs before the answers' folder is in effect. These are the places where such
    // early lines could have left a folder behind, the early log's own folder included.
    for (const char* stray : {"D:\\Talvona", "C:\\Program Files (x86)\\Talvona", "C:\\Program Files\\Talvona", kEarlyLog}) {
        EXPECT_FALSE(pc.Exists(stray)) << stray;
    }
}

TEST_F(UnattendedTest, AnswersGoThroughTheOptionRules) {
    TSetupMainForm& form = Boot("[Setup]\nBackOffice=yes\nVAN=SPC\nReader=terminal\nDealerName=한빛 POS\nDealerPhone=02-555-0101\n"
                                "Folder=D:\\Store 17\n");
    bool chosen = false;
    AddStep([&] {
        // Read inside the step, when the answers have been applied. BackOffice=yes alone must
        // leave POS unticked, VAN=SPC must tick the VAN module and select the operator by its
        // display name, and Reader=terminal must pick the first of the two readers.
        chosen = TSetupMainForm::Chosen(form.ProgramBackCheckBox) && !TSetupMainForm::Chosen(form.ProgramPosCheckBox) &&
                 TSetupMainForm::Chosen(form.VanModuleCheckBox) && form.VanModuleComboBox.Text() == "SPC네트웍스" &&
                 form.VanICComboBox.Enabled && form.VanICComboBox.Text() == IcReaderChoices[0] &&
                 form.VanICComboBox.Items.size() == 2;
        return true;
    });
    form.Start();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(form.ProxyNameEdit.Text, "한빛 POS");
    EXPECT_EQ(form.ProxyPhoneEdit.Text, "02-555-0101");
    EXPECT_EQ(form.ExitCode(), 0);
}

TEST_F(UnattendedTest, AVanWithoutReaderTakesTheListsDefault) {
    // VAN=KOVAN is enough of a choice for a run without POS or back office, and it leaves the
    // reader open.
    TSetupMainForm& form = Boot("[Setup]\nVAN=KOVAN\nFolder=D:\\Store\n");
    std::string reader;
    AddStep([&] {
        reader = form.VanICComboBox.Text();
        return true;
    });
    form.Start();
    EXPECT_EQ(reader, IcReaderChoices[1]) << "the last item the operator offers, as a pick selects";
}

TEST_F(UnattendedTest, AnEngineThePcRulesOutStopsBeforeAnythingRuns) {
    // A MySQL service already registered on the PC rules the engine out, so Engine=yes cannot be
    // carried out.
    pc.Registry("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\MySQL57]\r\n\"DisplayName\"=\"MySQL57\"");
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nEngine=yes\nFolder=D:\\Store\n");
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(stepsRun, 0);
    // The file itself is well formed, so this is a failed installation with 1603 and not the 87 of
    // a bad answer file.
    EXPECT_EQ(form.ExitCode(), 1603);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UnattendedTest, NothingChosenIsABadAnswerFile) {
    // The section is readable but ticks no program. That counts as bad input: 87 is the Windows
    // code for an invalid parameter.
    TSetupMainForm& form = Boot("[Setup]\nDealerName=한빛 POS\n");
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(stepsRun, 0);
    EXPECT_EQ(form.ExitCode(), 87);
}

TEST_F(UnattendedTest, ARefusedFolderFails) {
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nFolder=C:\\Windows\n");
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(stepsRun, 0);
    EXPECT_EQ(form.ExitCode(), 1603);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(pc.Exists("C:\\Windows\\Log")) << "nothing is written into a refused folder";
    // No install folder was accepted, so the log stays in the early folder. The tag shows that the
    // refusal came up in SetupButtonClick, the path a click on the install button takes.
    EXPECT_NE(pc.SetupLog(kEarlyLog).find("SetupButtonClick-ErrBox"), std::string::npos) << "the refusal is in the run's own log";
}

struct QuestionCase {
    const char* name;
    const char* questions;  // the [Questions] section's lines
    bool expected;
};

class UnattendedQuestionTest : public UnattendedTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(UnattendedQuestionTest, TakesTheFilesAnswerOrTheDefault) {
    TSetupMainForm& form = Boot(std::string("[Setup]\nPOS=yes\nFolder=D:\\Store\n[Questions]\n") + GetParam().questions);
    // Optional, so that a step that never ran cannot pass for a "no": an empty optional is unequal
    // to false, and the rows expecting false would fail.
    std::optional<bool> answer;
    AddStep([&] {
        // The text warns that overwriting destroys the existing data for good, which is why an
        // empty [Questions] section must give false. The file answers it with the key
        // OverwriteDatabase.
        answer = form.AskBox("젠트라 벨모라 데이터베이스 파일이 이미 설치되어 있습니다.\r새로 설치하면 기존 데이터는 모두 "
                             "삭제되고 되살릴 수 없습니다.\r\r지금 덮어쓰시겠습니까?",
                             "InstallDBFile");
        return true;
    });
    form.Start();
    EXPECT_EQ(answer, GetParam().expected);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_NE(pc.SetupLog("D:\\Store\\").find("InstallDBFile-AskBox"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, UnattendedQuestionTest,
                         ::testing::Values(QuestionCase{"DefaultKeepsTheData", "", false},
                                           QuestionCase{"FileSaysOverwrite", "OverwriteDatabase=yes\n", true},
                                           QuestionCase{"FileSaysKeep", "OverwriteDatabase=no\n", false}),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

TEST_F(UnattendedTest, AQuestionWithoutAnAnswerStopsTheRun) {
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\nFolder=D:\\Store\n");
    // The step returns true whatever AskBox gives, so the 1603 below can come from the unanswered
    // question alone.
    AddStep([&] { return form.AskBox("처음 보는 질문입니까?", "InstallEtc") || true; });
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(stepsRun, 1) << "no later step runs";
    EXPECT_EQ(form.ExitCode(), 1603);
    EXPECT_NE(pc.SetupLog("D:\\Store\\").find("no answer for this question"), std::string::npos);
}

// Command line and answers that cannot be used, with the text the early log must hold to explain
// them.
struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* answers;
    const char* logged;
};

class UnattendedBadInput : public UnattendedTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(UnattendedBadInput, EndsWith87AndSaysWhyInTheEarlyLog) {
    // Boot writes the answers to kAnswerFile in every row, so the MissingFile row has to name
    // another path, and NoAnswers leaves /answers out.
    TSetupMainForm& form = Boot(GetParam().answers, GetParam().args);
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(form.ExitCode(), 87);
    EXPECT_EQ(stepsRun, 0);
    EXPECT_TRUE(Boxes().empty());
    const std::string log = pc.SetupLog(kEarlyLog);
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
}

// In BadKey the line number counts the section header: [Setup] is 1, POS is 2 and VAN is 3.
INSTANTIATE_TEST_SUITE_P(
    Inputs, UnattendedBadInput,
    ::testing::Values(
        BadInput{"BadKey", {"/silent", "/answers", kAnswerFile}, "[Setup]\nPOS=yes\nVAN=KISS\n",
                 "D:\\rollout\\store.ini line 3, key VAN: 'KISS' is not a VAN operator"},
        BadInput{"MissingFile", {"/silent", "/answers", "D:\\rollout\\none.ini"}, "", "D:\\rollout\\none.ini: cannot be read"},
        BadInput{"NoAnswers", {"/silent"}, "", "an unattended installation needs its answers"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(UnattendedTest, AnswerFileInUtf16WithItsMark) {
    // FF FE is the byte order mark of little-endian UTF-16. Each ASCII character then takes two
    // bytes, itself and a zero, so 'P' becomes 50 00. This shortcut does not work for Korean text.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[Setup]\r\nPOS=yes\r\nFolder=D:\\Store\r\n")) utf16 += std::string{c, '\0'};
    // The bytes go in as they are. Boot would pass them through the code page 949 conversion, so
    // the test repeats its other steps by hand.
    pc.WriteFile(kAnswerFile, utf16);
    pc.Args({"/silent", "/answers", kAnswerFile});
    TSetupMainForm& form = pc.Form();
    form.Steps.clear();
    AddStep([] { return true; });
    form.Start();
    EXPECT_EQ(form.ExitCode(), 0);
}

TEST_F(UnattendedTest, UninstallRemovesWithoutAsking) {
    pc.WriteFile("D:\\POS\\VelmoraPOS.exe");
    // No /answers here: a silent uninstall needs none, while a silent install without them ends
    // with 87.
    pc.Args({"/uninstall", "D:\\POS\\", "ZentraVelmora", "/silent"});
    TSetupMainForm& form = pc.Form();
    form.Start();
    EXPECT_TRUE(form.UninstallMode);
    EXPECT_EQ(form.ExitCode(), 0);
    EXPECT_TRUE(Boxes().empty());
    // The confirmation still passes through AskBox, which answers and logs it instead of showing a
    // box.
    EXPECT_NE(pc.SetupLog(kEarlyLog).find("FormCreate-AskBox"), std::string::npos);
}

TEST_F(UnattendedTest, RefusedUninstallFolderFails) {
    pc.Args({"/uninstall", "C:\\Windows\\", "/silent"});
    TSetupMainForm& form = pc.Form();
    form.Start();
    EXPECT_EQ(form.ExitCode(), 1603);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UnattendedTest, TheResumeEntryKeepsTheRunUnattended) {
    TSetupMainForm& form = Boot("[Setup]\nPOS=yes\n");
    // FormCreate is called directly, not through Start, because reading the arguments is enough
    // for the resume entry and no step has to run.
    form.FormCreate();
    EXPECT_EQ(form.SilentResumeArguments(), (std::vector<std::string>{"/silent", "/answers", kAnswerFile}));
    // A second PC without arguments is the counterpart: its resume entry must not turn a run with
    // a window into a silent one.
    SimPc windowPc;
    windowPc.Form().FormCreate();
    EXPECT_TRUE(windowPc.Form().SilentResumeArguments().empty());
    EXPECT_EQ(windowPc.Form().ExitCode(), 0) << "a run with the window ends with 0";
}

}  // namespace
}  // namespace talvona
