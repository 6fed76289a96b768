// The dealer presses 취소 while the freshly installed engine's service is still starting: the wait ends
// at the next look, the run is rolled back and logged as cancelled, and nothing reads as a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "services/install_record.h"
#include "host/sim/operator_driver.h"
#include "platform/sim/sim_platform.h"
#include "support/demo_server.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

// The engine is ticked as well as the two programs, so program files are already in place when the
// wait for the engine begins and the rollback has something to undo.
constexpr const char* kInstallScript =
    "check ProgramPosCheckBox on\n"
    "check ProgramBackCheckBox on\n"
    "check SQLEngineCheckBox on\n"
    "click SetupButton\n";
// The engine's package as the demo serves it, but its service takes 500 s of looks to start.
constexpr const char* kSlowEnginePackage =
    "#!talvona-sim\n"
    "property ProductCode {5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\[SERVICENAME]]\n"
    "\"DisplayName\"=\"[SERVICENAME]\"\n"
    "\"DataDir\"=\"[DATADIR]\"\n"
    "mkdir \"[DATADIR]\"\n"
    "service [SERVICENAME] start-pending 10000\n";

std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A simulated PC on which the operator presses the close button three seconds of simulated time into
// a wait: for the engine's installer (which then runs on) or for its service to start.
class SlowEnginePc : public sim::SimPlatform {
public:
    SlowEnginePc(const std::string& folder, const std::string& script, bool duringInstaller)
        : SimPlatform(folder, script), duringInstaller_(duringInstaller) {}
    // Lets the base class start the program and only remembers the handle when it is msiexec.exe
    // and the case is about the installer. In the service case installer_ stays 0 and
    // WaitForProcess behaves as usual.
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                           const std::string& workingFolder) override {
        std::optional<ProcessHandle> process = SimPlatform::ShellOpen(file, parameters, show, workingFolder);
        if (process && duringInstaller_ && file.find("msiexec.exe") != std::string::npos) installer_ = *process;
        return process;
    }
    // Makes the remembered installer look as if it were still running. Each look lets ms of
    // simulated time pass and answers false, until more than 600 s have gone by since the wait was
    // first seen. All other processes are left to the base class.
    bool WaitForProcess(ProcessHandle process, int ms) override {
        if (installer_ == 0 || process != installer_) return SimPlatform::WaitForProcess(process, ms);
        Sleep(ms);
        // A setup that never stops waiting fails the test instead of hanging it.
        return SleptMs() - waitingSinceMs > 600 * 1000;
    }
    // The setup handles its messages while it waits, which makes this the place to press the
    // button. The first call that sees a wait notes the time, and the first one at least 3000 ms
    // later presses: noted at 12,000, a call at 14,900 returns and one at 15,000 presses.
    void ProcessMessages() override {
        SimPlatform::ProcessMessages();
        // The installer counts as waited for once its handle is known, the service as long as it
        // reports start-pending.
        const bool waiting = installer_ != 0 || ServiceState("TalvoDB") == "start-pending";
        if (form == nullptr || closedAtMs >= 0 || !waiting) return;
        if (waitingSinceMs < 0) waitingSinceMs = SleptMs();
        if (SleptMs() - waitingSinceMs < 3000) return;
        // Read before the click, which may change the button. A disabled button is recorded as
        // such, so the test's comparison with 취소 fails visibly.
        closeButton = form->CloseButton.Enabled ? form->CloseButton.Caption : "(disabled)";
        // Set before the click, so that messages handled inside CloseButtonClick return at the
        // guard above instead of pressing a second time.
        closedAtMs = SleptMs();
        form->CloseButtonClick();
    }
    // Filled in by the test after construction, because the form itself needs the platform first.
    // Until then nothing is pressed.
    TSetupMainForm* form = nullptr;
    // -1 stands for "not yet", since 0 is a valid simulated time.
    int64_t waitingSinceMs = -1, closedAtMs = -1;
    std::string closeButton;

private:
    bool duringInstaller_;
    ProcessHandle installer_ = 0;
};

class EngineServiceCancel : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("talvona-service-cancel-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        ASSERT_TRUE(testing::PrepareDemoServer(TALVONA_SOURCE_DIR, work_));
        // Written after PrepareDemoServer so that it replaces the demo's package. The temporary
        // stream closes at the end of the statement, so the file is complete before the server
        // starts.
        std::ofstream(work_ / "server/FTP/Update/Common/Setup/mariadb-10.5.8-win64.msi", std::ios::binary) << kSlowEnginePackage;
        server_ = std::make_unique<testing::UpdateServer>((work_ / "server").string());
        pc_ = work_ / "pc";
        fs::copy(fs::path(TALVONA_SOURCE_DIR) / "demo/pcs/win10-x64-ko", pc_, fs::copy_options::recursive);
    }
    void TearDown() override {
        // The server goes first, because it serves files from the folder that is deleted next.
        server_.reset();
        fs::remove_all(work_);
    }

    // The run's log: in the install folder's Log, or back in the fallback log after a rollback that put
    // the PC as it was.
    std::string Log() {
        std::string text;
        for (const char* folder : {"D/Talvona/ZentraVelmora/Log", "C/Users/pos/AppData/Local/Temp/TalvonaSetup/Log"}) {
            if (!fs::exists(pc_ / folder)) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(pc_ / folder)) text += ReadHost(entry.path());
        }
        sim::SimPlatform os(pc_.string(), "");
        return os.FromAnsi(text);
    }

    fs::path work_, pc_;
    std::unique_ptr<testing::UpdateServer> server_;
};

struct CancelCase {
    const char* name;
    bool duringInstaller;
    const char* logged;  // what the wait logs when it stops
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class EngineCancelCases : public EngineServiceCancel, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(EngineCancelCases, IsAnsweredAtTheNextLookAndRollsBackWithoutAFailure) {
    const CancelCase& c = GetParam();
    // Taken before the run, to compare byte for byte with what the rollback leaves.
    const std::string configBefore = ReadHost(pc_ / "D/Talvona/ZentraVelmora/Config.ini");
    {
        SlowEnginePc os(pc_.string(), kInstallScript, c.duringInstaller);
        TSetupMainForm form(os);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Config.DbRootPassword = "demoRoot9";
        // Has to be set before Start, or the platform would not press the button in any wait.
        os.form = &form;
        form.Start();
        sim::RunOperator(form, os);
        // Ends the test if the button was not pressed. With closedAtMs still -1, the time
        // difference below would say nothing.
        ASSERT_GE(os.closedAtMs, 0) << "the wait was never seen";
        EXPECT_EQ(os.closeButton, "취소") << "the close button cancels during the wait";
        // Simulated time, not real time. The service alone would take 500 s to start, so a limit
        // of 1000 ms tells a cancelled wait from one that ran to its end.
        EXPECT_LT(os.SleptMs() - os.closedAtMs, 1000) << "answered within a second of simulated time";
        // Left out in the installer case, where the wait that is cut short is the one for
        // msiexec.exe.
        if (!c.duringInstaller) EXPECT_EQ(os.ServiceState("TalvoDB"), "start-pending") << "the start was not waited out";
        EXPECT_TRUE(form.Closed);
        ASSERT_TRUE(os.Save());
    }
    // Read only after the block, when the run's platform has been saved and destroyed.
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("설치가 취소되었습니다 (cancelled). 설치 전 상태로 되돌립니다."), std::string::npos) << log;
    EXPECT_NE(log.find("되돌릴 수 없어 설치된 채로 둡니다: Windows Installer 패키지 설치"), std::string::npos)
        << "the engine stays installed, and the log says so";
    // The code is the ProductCode line of the slow package above, so the log must take it from the
    // package that was really installed.
    EXPECT_NE(log.find("mariadb-10.5.8-win64.msi (ProductCode {5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04})"), std::string::npos)
        << "and names the product by its code";
    EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos);
    EXPECT_EQ(log.find("설치하지 못했습니다"), std::string::npos) << "a cancel is not logged as a failure";
    EXPECT_EQ(log.find("-ErrBox"), std::string::npos) << "no error box and no system text after a cancel";
    EXPECT_EQ(log.find("성공"), std::string::npos) << "no system text after a cancel";
    // The programs placed before the engine are gone again; the store's configuration is as it was.
    EXPECT_FALSE(fs::exists(pc_ / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    EXPECT_FALSE(fs::exists(pc_ / "C/Windows/TalvonaSetup.exe"));
    // registry.reg is what Save wrote, so this looks at the registry as it stands after the
    // rollback.
    EXPECT_EQ(ReadHost(pc_ / "registry.reg").find("Uninstall\\ZentraVelmora"), std::string::npos);
    EXPECT_EQ(ReadHost(pc_ / "D/Talvona/ZentraVelmora/Config.ini"), configBefore);
    const std::string journal = ReadHost(pc_ / "journal.log");
    EXPECT_EQ(journal.find("설치가 완료 되었습니다"), std::string::npos);
    EXPECT_EQ(journal.find("kind=error"), std::string::npos) << journal;
}

// Both waits run through the same checks and differ only in the line logged when the wait stops.
// The lambda turns the name into the test's suffix, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Waits, EngineCancelCases,
    ::testing::Values(CancelCase{"WhileTheServiceStarts", false, "cancelled: 'TalvoDB' 서비스가 시작되기를 기다리지 않습니다."},
                      CancelCase{"WhileTheInstallerRuns", true, "msiexec.exe 의 끝을 기다리지 않습니다."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
