// Programs and windows of the platform contract: the shell's "open", waiting for a program, and asking
// another program's window whether it may end — what the setup does to installers and running POS
// programs. The cases that need our helper program (contract_helper.cpp) run where it can be started.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

constexpr const char* kHelperWindowClass = "TalvonaContractWindow";

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ProcessContract : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = MakeContractEnv();
        helper_ = env_->HelperProgram();
    }
    void TearDown() override { env_.reset(); }

    Platform& os() { return env_->platform(); }
    std::string At(const std::string& relative) { return env_->Scratch() + "\\" + relative; }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // Starts the helper with a window and waits (bounded) until it says whether the window exists:
    // "ready", "no window: ..." where the system cannot make windows, or nothing when it never started.
    std::string StartWindow(const std::string& title, int answerDelayMs, std::optional<ProcessHandle>& process) {
        const std::string ready = At("ready.txt");
        process = os().ShellOpen(helper_, "window " + Quoted(title) + " " + std::to_string(answerDelayMs) + " " +
                                              Quoted(ready), false, "");
        if (!process) return "not started, error " + std::to_string(os().LastError());
        // The helper may have created the file without having written its word yet: wait for the word.
        std::string word;
        for (int waited = 0; waited < 10000 && word.empty(); waited += 50) {
            word = os().ReadFileBytes(ready).value_or("");
            if (word.empty()) os().Sleep(50);
        }
        return word;
    }

    std::unique_ptr<ContractEnv> env_;
    std::string helper_;  // empty where the helper cannot be started
};

constexpr const char* kNoHelper = "this environment has no helper program to start";

TEST_F(ProcessContract, HiddenProgramGetsItsParametersAndCanBeWaitedFor) {
    if (helper_.empty()) GTEST_SKIP() << kNoHelper;
    const std::string marker = At("표시 파일.txt");
    const auto process = os().ShellOpen(helper_, "write " + Quoted(marker) + " 첫째 \"둘 째\"", false, "");
    ASSERT_TRUE(process.has_value()) << os().LastError() << " " << os().SystemMessage(os().LastError());
    EXPECT_NE(0u, *process);
    EXPECT_TRUE(os().WaitForProcess(*process, 10000));
    os().CloseProcess(*process);
    EXPECT_EQ(std::optional<std::string>("첫째|둘 째"), os().ReadFileBytes(marker));
}

TEST_F(ProcessContract, WaitForProcessTimesOutWhileTheProgramRuns) {
    if (helper_.empty()) GTEST_SKIP() << kNoHelper;
    const std::string marker = At("slept.txt");
    const auto process = os().ShellOpen(helper_, "sleep 1500 " + Quoted(marker), false, "");
    ASSERT_TRUE(process.has_value()) << os().LastError();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(os().WaitForProcess(*process, 200));
    EXPECT_GE(SecondsSince(start), 0.15);
    EXPECT_FALSE(os().FileExists(marker));
    EXPECT_TRUE(os().WaitForProcess(*process, 10000));
    EXPECT_TRUE(os().FileExists(marker));
    os().CloseProcess(*process);
}

// The setup starts installers in a folder of its own choosing and never changes its own current folder.
TEST_F(ProcessContract, ProgramStartsInTheGivenWorkingFolder) {
    if (helper_.empty()) GTEST_SKIP() << kNoHelper;
    ASSERT_TRUE(os().CreateDirectory(At("작업 폴더"))) << os().LastError() << " " << At("작업 폴더");
    const std::string ownFolder = os().CurrentDirectory();
    const auto process = os().ShellOpen(helper_, "write relative.txt 여기", false, At("작업 폴더"));
    ASSERT_TRUE(process.has_value()) << os().LastError();
    EXPECT_TRUE(os().WaitForProcess(*process, 10000));
    os().CloseProcess(*process);
    EXPECT_EQ(std::optional<std::string>("여기"), os().ReadFileBytes(At("작업 폴더\\relative.txt")));
    EXPECT_EQ(ownFolder, os().CurrentDirectory());
}

TEST_F(ProcessContract, MissingWorkingFolderIsRefused) {
    // Refused before anything starts, so any existing file serves.
    const std::string program = At("설치.exe");
    ASSERT_TRUE(os().WriteFileBytes(program, "MZ"));
    os().SetLastError(0);
    EXPECT_FALSE(os().ShellOpen(program, "/S", false, At("없는 폴더")).has_value());
    EXPECT_EQ(winerr::PathNotFound, os().LastError());
}

TEST_F(ProcessContract, NoProcessCountsAsEnded) { EXPECT_TRUE(os().WaitForProcess(0, 0)); }

TEST_F(ProcessContract, OpeningAMissingFileIsRefusedWithFileNotFound) {
    os().SetLastError(0);
    EXPECT_FALSE(os().ShellOpen(At("없는 설치.exe"), "/S", false, "").has_value());
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
}

TEST_F(ProcessContract, NoWindowIsFoundForAnUnknownClassAndTitle) {
    EXPECT_EQ(0u, os().FindTopWindow("TalvonaNoSuchClass", "없는 창"));
}

// A running program's window is found by class, by title or both, and answers whether it may end.
TEST_F(ProcessContract, WindowOfAnotherProgramIsFoundAndAnswersQueryEndSession) {
    if (helper_.empty()) GTEST_SKIP() << kNoHelper;
    const std::string title = "계약 창";
    std::optional<ProcessHandle> process;
    const std::string started = StartWindow(title, 0, process);
    if (started.rfind("no window", 0) == 0) GTEST_SKIP() << "the helper " << started << " (Wine needs a display)";
    ASSERT_EQ("ready", started);

    const WindowHandle window = os().FindTopWindow(kHelperWindowClass, title);
    EXPECT_NE(0u, window);
    EXPECT_EQ(window, os().FindTopWindow("", title));
    EXPECT_EQ(0u, os().FindTopWindow(kHelperWindowClass, title + " 아님"));
    EXPECT_TRUE(os().SendQueryEndSession(window, 5000));
    // Having agreed, the helper closes its window and ends.
    EXPECT_TRUE(os().WaitForProcess(*process, 10000));
    os().CloseProcess(*process);
}

TEST_F(ProcessContract, QueryEndSessionGivesUpOnAWindowThatAnswersLate) {
    if (helper_.empty()) GTEST_SKIP() << kNoHelper;
    const std::string title = "늦은 창";
    std::optional<ProcessHandle> process;
    const std::string started = StartWindow(title, 1500, process);
    if (started.rfind("no window", 0) == 0) GTEST_SKIP() << "the helper " << started << " (Wine needs a display)";
    ASSERT_EQ("ready", started);

    const WindowHandle window = os().FindTopWindow(kHelperWindowClass, title);
    ASSERT_NE(0u, window);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(os().SendQueryEndSession(window, 300));
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_TRUE(os().WaitForProcess(*process, 10000));
    os().CloseProcess(*process);
}

}  // namespace
}  // namespace talvona::contract
