// The setup starting an outside program through the shell under Wine: our marker program, started
// shown or hidden and waited for, and programs that are not there.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "platform/win32/win32_text.h"

namespace talvona::wine {
namespace {

class WineExecuteProgram : public ::testing::Test {
protected:
    // The step's log as inside a run that has begun to change the PC: the install folder's.
    void SetUp() override {
        form_.SetupFolderEdit.Text = folder_.Path();
        form_.LogInInstallFolder();
    }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    DriveFolder folder_;
};

struct StartCase {
    const char* name;
    bool show;
    const char* marker;  // what the program wrote: the show state it was given
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class WineStartedProgram : public WineExecuteProgram, public ::testing::WithParamInterface<StartCase> {};

TEST_P(WineStartedProgram, RunsWithItsShowStateAndIsWaitedFor) {
    const StartCase& c = GetParam();
    const std::string marker = folder_.Path() + "표시 파일.txt";

    const bool started = form_.ExecuteProgram("WineExecute", ProgramFolder() + "marker_program.exe",
                                              "\"" + marker + "\"", "", c.show, true);

    EXPECT_TRUE(started) << "an exit code of 3 is the program's business: " << os_.SystemMessage(os_.LastError());
    // The program writes its file only after a pause, so it is there only if the call waited.
    EXPECT_EQ(std::optional<std::string>(c.marker), ReadFile(marker));
}

INSTANTIATE_TEST_SUITE_P(ShowStates, WineStartedProgram,
                         ::testing::Values(StartCase{"Hidden", false, "show=0"}, StartCase{"Shown", true, "show=1"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MissingCase {
    const char* name;
    const char* program;  // below the test folder when it holds a backslash
    const char* logged;   // what the setup log says after the program's name
};
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class WineMissingProgram : public WineExecuteProgram, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(WineMissingProgram, IsNotStartedAndLoggedWithFileNotFound) {
    const MissingCase& c = GetParam();
    const std::string program = std::string(c.program).find('\\') != std::string::npos ? folder_.Path() + c.program : c.program;

    const bool started = form_.ExecuteProgram("WineExecute", program, "/S", "", false, true);
    const uint32_t error = os_.LastError();

    EXPECT_FALSE(started);
    EXPECT_EQ(winerr::FileNotFound, error);
    // The log is in code page 949: an error line of the step that names the program.
    const std::string log = ReadFile(LogFile(folder_.Path())).value_or("");
    const size_t at = log.find(Cp949(win32::Widen(program + c.logged)) + "\r\n");
    ASSERT_NE(at, std::string::npos) << os_.FromAnsi(log);
    const size_t newline = log.rfind('\n', at);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = log.substr(start, at - start);
    EXPECT_EQ(0u, line.find("Err ")) << os_.FromAnsi(line);
    EXPECT_NE(line.find("<WineExecute-ExecuteProgram "), std::string::npos) << os_.FromAnsi(line);
    EXPECT_TRUE(os_.boxes.empty()) << Describe(os_.boxes);
}

INSTANTIATE_TEST_SUITE_P(Programs, WineMissingProgram,
                         ::testing::Values(MissingCase{"FullPath", "없는 폴더\\설치.exe", " 파일 없음"},
                                           MissingCase{"BareName", "talvona-no-such-program.exe", " 실행 오류 (2): 파일을 찾을 수 없습니다."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona::wine
