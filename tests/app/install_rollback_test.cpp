// A run that fails or is cancelled after any step leaves the PC as it was before the run, and a later
// uninstall removes what the installation placed and keeps the store's own files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "services/install_record.h"
#include "host/sim/operator_driver.h"
#include "platform/sim/sim_platform.h"
#include "base/text.h"
#include "support/demo_server.h"
#include "support/pc_snapshot.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

constexpr const char* kFolder = testing::kDemoInstallFolder;
constexpr const char* kInstallScript = testing::kDemoInstallScript;
// Where the setup's logs are on the demo's PC: the install folder's, and the fallback of the dealer's account.
constexpr const char* kLogFolders[] = {"D/Talvona/ZentraVelmora/Log", "C/Users/pos/AppData/Local/Temp/TalvonaSetup/Log"};
constexpr const char* kFallbackFolder = "C/Users/pos/AppData/Local/Temp/TalvonaSetup";

std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> Snapshot(const fs::path& pc) { return testing::PcSnapshot(pc, {kFallbackFolder}); }

std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    return testing::SnapshotDifferences(a, b);
}

class InstallRollback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work_ = new fs::path(fs::temp_directory_path() / ("talvona-rollback-" + std::to_string(::getpid())));
        fs::remove_all(*work_);
        fs::create_directories(*work_);
        ASSERT_TRUE(testing::PrepareDemoServer(TALVONA_SOURCE_DIR, *work_));
        // The sample VAN modules, packed as the update server holds them.
        const fs::path common = *work_ / "server/FTP/Update/Common/Setup";
        for (const char* van : {"KIS_IC", "NICE"}) {
            const std::string command = "cd '" + (fs::path(TALVONA_SOURCE_DIR) / "demo/van" / van).string() +
                                        "' && 7z a -bd -bso0 '" + (common / (std::string(van) + ".7z")).string() + "' ./*";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        server_ = new testing::UpdateServer((*work_ / "server").string());
    }
    static void TearDownTestSuite() {
        delete server_;
        fs::remove_all(*work_);
        delete work_;
    }

    // The answer file of the unattended runs, D:\store.ini: both programs into the demo's install folder.
    static void WriteStoreAnswers(const fs::path& pc) {
        std::ofstream(pc / "D/store.ini") << "[Setup]\r\nPOS=yes\r\nBackOffice=yes\r\nEngine=no\r\nVAN=no\r\n"
                                             "Folder=D:\\Talvona\\ZentraVelmora\r\n";
    }
    // A fresh copy of one of the demo's PCs under a name of its own.
    fs::path FreshPc(const std::string& name, const std::string& demoPc = "win10-x64-ko") {
        const fs::path pc = *work_ / name;
        fs::remove_all(pc);
        fs::copy(fs::path(TALVONA_SOURCE_DIR) / "demo/pcs" / demoPc, pc, fs::copy_options::recursive);
        return pc;
    }

    // Runs the setup on a PC with the operator's script; prepare changes the form before it starts.
    // The PC is saved and the form gone when it returns.
    void Run(const fs::path& pc, const std::string& script, const std::function<void(TSetupMainForm&)>& prepare = {},
             const std::vector<std::string>& args = {}) {
        sim::SimPlatform os(pc.string(), script, args.empty() ? nullptr : &args);
        running_ = &os;
        {
            TSetupMainForm form(os);
            form.Config.UpdateBaseUrl = server_->BaseUrl();
            form.Config.DbRootPassword = "demoRoot9";
            if (prepare) prepare(form);
            form.Start();
            sim::RunOperator(form, os);
        }
        running_ = nullptr;
        ASSERT_TRUE(os.Save());
    }

    // A run killed right after a step: a copy of the PC as the kill leaves it (the record's last run
    // without its end mark) goes to killed while the run itself stops as a failed step does.
    void KillAfter(TSetupMainForm& form, const std::string& stepName, const fs::path& pc, const fs::path& killed) {
        auto at = form.Steps.begin();
        while (at != form.Steps.end() && at->name != stepName) ++at;
        ASSERT_NE(at, form.Steps.end()) << stepName;
        form.Steps.insert(at + 1, {"Killed", {}, [this, pc, killed] {
                                       running_->Save();
                                       fs::remove_all(killed);
                                       fs::copy(pc, killed, fs::copy_options::recursive);
                                       return false;
                                   }});
    }

    // The runs' log: in the install folder's Log, and in the fallback log where a run that put the PC as
    // it was left its lines.
    std::string Log(const fs::path& pc) {
        std::string text;
        for (const char* folder : kLogFolders) {
            if (!fs::exists(pc / folder)) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(pc / folder)) text += ReadHost(entry.path());
        }
        sim::SimPlatform os(pc.string(), "");
        return os.FromAnsi(text);
    }

    static fs::path* work_;
    static testing::UpdateServer* server_;
    sim::SimPlatform* running_ = nullptr;
};

fs::path* InstallRollback::work_ = nullptr;
testing::UpdateServer* InstallRollback::server_ = nullptr;

// A step that fails as a step does: it has shown its error box and returns false.
void FailAfter(TSetupMainForm& form, const std::string& stepName) {
    auto at = form.Steps.begin();
    if (!stepName.empty()) {
        while (at != form.Steps.end() && at->name != stepName) ++at;
        if (at != form.Steps.end()) ++at;
    }
    form.Steps.insert(at, {"Injected", {}, [&form] {
                               form.ErrBox("injected failure", "Injected");
                               return false;
                           }});
}

TEST_F(InstallRollback, FailureAfterAnyStepLeavesThePcAsBefore) {
    // The PC as the run leaves it when it fails before its first step: the start-up's own traces only.
    const fs::path basePc = FreshPc("base");
    Run(basePc, kInstallScript, [](TSetupMainForm& f) { FailAfter(f, ""); });
    const std::map<std::string, std::string> before = Snapshot(basePc);
    ASSERT_EQ(before.count("C/Windows/TalvonaSetup.exe"), 0u);
    ASSERT_EQ(before.at("registry.reg").find("Uninstall\\ZentraVelmora"), std::string::npos);
    ASSERT_EQ(before.at("D/Talvona/ZentraVelmora/Config.ini"),
              ReadHost(fs::path(TALVONA_SOURCE_DIR) / "demo/pcs/win10-x64-ko/D/Talvona/ZentraVelmora/Config.ini"));

    for (const char* step : {"InstallInstaller", "InstallPowerShell", "InstallDBFile", "InstallProgram",
                             "InstallVanModule", "InstallFont", "InstallEtc", "InstallConfig"}) {
        SCOPED_TRACE(step);
        const fs::path pc = FreshPc(step);
        Run(pc, kInstallScript, [step](TSetupMainForm& f) { FailAfter(f, step); });
        EXPECT_EQ(Differences(before, Snapshot(pc)), "");
        const std::string log = Log(pc);
        EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos);
        EXPECT_EQ(log.find("(cancelled)"), std::string::npos) << "a failure is not a cancel";
    }

    // Failures the update server causes part-way through the program files and the kiosk package.
    struct Fault {
        const char* name;
        const char* faults;
    } faults[] = {
        {"a program file missing", R"({"VelmoraPOS.exe": {"status": 404}})"},
        {"the kiosk package's connection dropped", R"({"Kiosk.7z": {"drop": true}})"},
        {"the unpacker cut short", R"({"7za.exe": {"short": 10}})"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const fs::path pc = FreshPc("fault");
        server_->SetFaults(fault.faults);
        Run(pc, kInstallScript);
        server_->SetFaults("");
        EXPECT_EQ(ReadHost(pc / "journal.log").find("설치가 완료 되었습니다"), std::string::npos) << "the run failed";
        EXPECT_EQ(Differences(before, Snapshot(pc)), "");
    }
}

TEST_F(InstallRollback, AFailureAfterANewVanModulePutsThePreviousModuleBack) {
    const std::string kis = "check VanModuleCheckBox on\npick VanModuleComboBox \"KIS정보통신\"\n"
                            "pick VanICComboBox \"IC리더 인증 프로그램\"\nclick SetupButton\n";
    const std::string nice = "check VanModuleCheckBox on\npick VanModuleComboBox \"NICE정보통신\"\n"
                             "pick VanICComboBox \"IC단말기 연동\"\nclick SetupButton\n";
    // The store runs KIS's module; the PC as a NICE run that fails before its first step leaves it.
    const fs::path basePc = FreshPc("van-base", "win10-van-ko");
    Run(basePc, kis);
    ASSERT_NE(ReadHost(basePc / "journal.log").find("설치가 완료 되었습니다"), std::string::npos);
    ASSERT_TRUE(fs::exists(basePc / "C/Windows/SysWOW64/KisSign.dll"));
    Run(basePc, nice, [](TSetupMainForm& f) { FailAfter(f, ""); });
    const std::map<std::string, std::string> before = Snapshot(basePc);

    const fs::path pc = FreshPc("van-replace", "win10-van-ko");
    Run(pc, kis);
    Run(pc, nice, [](TSetupMainForm& f) { FailAfter(f, "InstallVanModule"); });
    EXPECT_EQ(Differences(before, Snapshot(pc)), "");
    EXPECT_TRUE(fs::exists(pc / "C/Windows/SysWOW64/KisSign.dll")) << "KIS's module is back";
}

TEST_F(InstallRollback, CompletedRunKeepsItsRecordAndNoAsideCopies) {
    const fs::path pc = FreshPc("completed");
    Run(pc, kInstallScript);
    const std::string record = ReadHost(testing::RecordOnHost(pc.string(), kFolder));
    const RecordText text = ReadRecordText(record);
    EXPECT_TRUE(text.unfinishedRun.empty());
    ASSERT_FALSE(text.entries.empty());
    EXPECT_EQ(text.entries.front().kind, RecordKind::RunStarted);
    EXPECT_EQ(text.entries.back().kind, RecordKind::RunCompleted);
    // The uninstall entry comes before the first file the run placed in the install folder.
    size_t entryAt = 0, firstFileAt = 0;
    for (size_t i = 0; i < text.entries.size(); ++i) {
        const RecordEntry& e = text.entries[i];
        if (!entryAt && e.kind == RecordKind::ValueSet && e.b == "UninstallString") entryAt = i;
        if (!firstFileAt && e.kind == RecordKind::FilePlaced && e.a.rfind(kFolder, 0) == 0) firstFileAt = i;
    }
    EXPECT_GT(entryAt, 0u);
    EXPECT_GT(firstFileAt, entryAt);
    EXPECT_FALSE(fs::exists(testing::AsideOnHost(pc.string(), kFolder)));
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora" / kInstallRecordName)) << "nothing of the record in the install folder";
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora" / kAsideFolderName));
    EXPECT_NE(record.find("file placed\tD:\\Talvona\\ZentraVelmora\\VelmoraPOS.exe"), std::string::npos) << record;
}

// On a PC that never had the product, a run that ends with the PC as it found it leaves no install
// folder, no log in it and no product key: its log is the fallback's. A run that installs keeps its whole
// log in the install folder, the start-up's lines included.
TEST_F(InstallRollback, ARunThatChangesNothingLeavesNothingOnACleanPc) {
    const fs::path cleanPc = FreshPc("clean");
    fs::remove_all(cleanPc / "D/Talvona");
    {
        sim::SimPlatform os(cleanPc.string(), "");
        ASSERT_TRUE(os.Save());
    }
    const std::map<std::string, std::string> before = Snapshot(cleanPc);
    const fs::path fallbackLog = cleanPc / kLogFolders[1];
    struct Case {
        const char* name;
        const char* faults;
        std::string script;
    } cases[] = {
        {"opened and closed", "", "click CloseButton\n"},
        {"a program file missing", R"({"VelmoraPOS.exe": {"status": 404}})", kInstallScript},
        {"closed during the kiosk package", R"({"Kiosk.7z": {"delay": 0.3, "on": "GET"}})",
         std::string(kInstallScript) + "during Kiosk.7z after 1 close\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pc = *work_ / "clean-run";
        fs::remove_all(pc);
        fs::copy(cleanPc, pc, fs::copy_options::recursive);
        server_->SetFaults(c.faults);
        Run(pc, c.script);
        server_->SetFaults("");
        EXPECT_EQ(Differences(before, Snapshot(pc)), "");
        EXPECT_FALSE(fs::exists(pc / "D/Talvona"));
        EXPECT_EQ(ReadHost(pc / "registry.reg").find("\\Talvona]"), std::string::npos) << "no empty product key";
        ASSERT_TRUE(fs::exists(pc / kLogFolders[1])) << "the log stays in the fallback folder";
        const std::string log = Log(pc);
        EXPECT_NE(log.find(".NET Framework Version"), std::string::npos) << log;
        EXPECT_NE(log.find("설치 프로그램을 마칩니다(종료 코드"), std::string::npos) << log;
    }

    const fs::path pc = *work_ / "clean-install";
    fs::remove_all(pc);
    fs::copy(cleanPc, pc, fs::copy_options::recursive);
    Run(pc, kInstallScript);
    ASSERT_NE(ReadHost(pc / "journal.log").find("설치가 완료 되었습니다"), std::string::npos);
    EXPECT_FALSE(fs::exists(pc / "C/Users/pos/AppData/Local/Temp/TalvonaSetup")) << "nothing waits in the fallback";
    const std::string log = Log(pc);
    const size_t inventory = log.find(".NET Framework Version");
    EXPECT_NE(inventory, std::string::npos) << log;
    EXPECT_LT(inventory, log.find("InstallProgram")) << "the start-up's lines moved with the run's: " << log;
    EXPECT_NE(log.find("설치 프로그램을 마칩니다(종료 코드 0)."), std::string::npos) << log;
}

TEST_F(InstallRollback, CancelDuringAStalledDownloadRollsBackAndASecondRunInstalls) {
    const fs::path pc = FreshPc("cancel");
    const std::string configBefore = ReadHost(pc / "D/Talvona/ZentraVelmora/Config.ini");
    server_->SetFaults(R"({"Kiosk.7z": {"delay": 0.3, "on": "GET"}})");
    Run(pc, std::string(kInstallScript) + "during Kiosk.7z after 1 close\n");
    server_->SetFaults("");

    const std::string journal = ReadHost(pc / "journal.log");
    EXPECT_NE(journal.find("operator action=close during=Kiosk.7z"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("설치가 완료 되었습니다"), std::string::npos);
    const std::string log = Log(pc);
    EXPECT_NE(log.find("(cancelled)"), std::string::npos) << log;
    EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos);
    EXPECT_EQ(log.find("설치하지 못했습니다. 설치 전 상태로"), std::string::npos) << "a cancel is not logged as a failure";
    // The programs fetched before the cancel were placed and are gone again; no entry, no copy.
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    EXPECT_FALSE(fs::exists(pc / "C/Windows/TalvonaSetup.exe"));
    EXPECT_EQ(ReadHost(pc / "registry.reg").find("Uninstall\\ZentraVelmora"), std::string::npos);
    EXPECT_EQ(ReadHost(pc / "D/Talvona/ZentraVelmora/Config.ini"), configBefore);
    EXPECT_FALSE(fs::exists(testing::RecordOnHost(pc.string(), kFolder)));
    EXPECT_FALSE(fs::exists(pc / "C/ProgramData/TalvonaSetup")) << "a run rolled back on a clean PC leaves no record home";

    Run(pc, kInstallScript);
    EXPECT_NE(ReadHost(pc / "journal.log").find("설치가 완료 되었습니다"), std::string::npos);
    EXPECT_TRUE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    EXPECT_TRUE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraKiosk.exe"));
}

TEST_F(InstallRollback, UnattendedRunsRollBackAndTellFailureFromCancel) {
    struct Case {
        const char* name;
        const char* faults;
        const char* script;
        int exitCode;
    } cases[] = {
        {"a program file missing", R"({"VelmoraPOS.exe": {"status": 404}})", "", 1603},
        {"closed during the kiosk package", R"({"Kiosk.7z": {"delay": 0.3, "on": "GET"}})", "during Kiosk.7z after 1 close\n",
         1602},
    };
    const std::vector<std::string> args = {"/silent", "/answers", "D:\\store.ini"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pc = FreshPc("silent");
        WriteStoreAnswers(pc);
        server_->SetFaults(c.faults);
        int exitCode = -1;
        {
            sim::SimPlatform os(pc.string(), c.script, &args);
            TSetupMainForm form(os);
            form.Config.UpdateBaseUrl = server_->BaseUrl();
            sim::WatchTransfers(form, os);
            form.Start();
            exitCode = form.ExitCode();
            ASSERT_TRUE(os.Save());
        }
        server_->SetFaults("");
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/Velmora.exe"));
        EXPECT_FALSE(fs::exists(pc / "C/Windows/TalvonaSetup.exe"));
        EXPECT_EQ(ReadHost(pc / "registry.reg").find("Uninstall\\ZentraVelmora"), std::string::npos);
        EXPECT_NE(Log(pc).find("설치 전 상태로 되돌렸습니다."), std::string::npos);
    }
}

// A tool that collects the log reads each run's outcome from its last line, with the window or without.
TEST_F(InstallRollback, TheLastLogLineOfEveryRunStatesItsExitCode) {
    const std::vector<std::string> silent = {"/silent", "/answers", "D:\\store.ini"};
    const struct {
        const char* name;
        const char* faults;
        std::string script;
        bool unattended;
        int exitCode;
    } cases[] = {
        {"installed at the window", "", kInstallScript, false, 0},
        {"a program file missing at the window", R"({"VelmoraPOS.exe": {"status": 404}})", kInstallScript, false, 1603},
        {"closed during the kiosk package at the window", R"({"Kiosk.7z": {"delay": 0.3, "on": "GET"}})",
         std::string(kInstallScript) + "during Kiosk.7z after 1 close\n", false, 1602},
        {"installed unattended", "", "", true, 0},
        {"a program file missing unattended", R"({"VelmoraPOS.exe": {"status": 404}})", "", true, 1603},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pc = FreshPc("exit-code");
        WriteStoreAnswers(pc);
        server_->SetFaults(c.faults);
        Run(pc, c.script, {}, c.unattended ? silent : std::vector<std::string>{});
        server_->SetFaults("");
        const std::vector<std::string> lines = SplitLines(Log(pc));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("<FormDestroy"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("설치 프로그램을 마칩니다(종료 코드 " + std::to_string(c.exitCode) + ")."), std::string::npos)
            << lines.back();
    }
}

// A simulated PC on which one program, once started, runs on (for a thousand looks); the operator
// closes the window after it has been waited for a few times.
class StuckProgramPc : public sim::SimPlatform {
public:
    StuckProgramPc(const std::string& folder, const std::string& script, std::string program)
        : SimPlatform(folder, script), program_(std::move(program)) {}
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                           const std::string& workingFolder) override {
        std::optional<ProcessHandle> process = SimPlatform::ShellOpen(file, parameters, show, workingFolder);
        if (process && file.size() >= program_.size() && file.compare(file.size() - program_.size(), program_.size(), program_) == 0) {
            stuck_ = *process;
        }
        return process;
    }
    bool WaitForProcess(ProcessHandle process, int ms) override {
        if (stuck_ == 0 || process != stuck_) return SimPlatform::WaitForProcess(process, ms);
        ++polls;
        if (closed) ++pollsAfterClose;
        // A setup that never stops waiting fails the test instead of hanging it.
        return polls > 1000;
    }
    void ProcessMessages() override {
        SimPlatform::ProcessMessages();
        if (polls == 5 && !closed && form != nullptr) {
            closeButtonEnabled = form->CloseButton.Enabled;
            closed = true;
            form->CloseButtonClick();
            lineAfterClose = form->ProgressLabel.Caption;
            closeButtonEnabledAfterClose = form->CloseButton.Enabled;
        }
    }
    TSetupMainForm* form = nullptr;
    int polls = 0, pollsAfterClose = 0;
    bool closed = false, closeButtonEnabled = false, closeButtonEnabledAfterClose = true;
    std::string lineAfterClose;

private:
    std::string program_;
    ProcessHandle stuck_ = 0;
};

// Runs the setup on a PC with the operator's script, where the program of that name, once started, runs
// on until the window is closed; check looks at the PC after the run, before it is saved.
void RunClosedWhile(const fs::path& pc, const std::string& script, const std::string& program, const std::string& baseUrl,
                    const std::function<void(StuckProgramPc&)>& check) {
    StuckProgramPc os(pc.string(), script, program);
    {
        TSetupMainForm form(os);
        form.Config.UpdateBaseUrl = baseUrl;
        os.form = &form;
        form.Start();
        sim::RunOperator(form, os);
        check(os);
    }
    ASSERT_TRUE(os.Save());
}

TEST_F(InstallRollback, CancelWhileAProgramRunsIsAnsweredAtOnceAndRollsBack) {
    const fs::path pc = FreshPc("stuck");
    RunClosedWhile(pc, kInstallScript, "7za.exe", server_->BaseUrl(), [](StuckProgramPc& os) {
        EXPECT_TRUE(os.closed);
        EXPECT_TRUE(os.closeButtonEnabled) << "the close button answers while the program runs";
        EXPECT_EQ(os.pollsAfterClose, 0) << "the wait ends at the first look after the close";
        EXPECT_EQ(os.lineAfterClose, "설치를 취소하는 중입니다...") << "the window says at once that it is cancelling";
        EXPECT_FALSE(os.closeButtonEnabledAfterClose);
    });
    const std::string log = Log(pc);
    EXPECT_NE(log.find("(cancelled)"), std::string::npos) << log;
    EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos);
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/7za.exe"));
    EXPECT_FALSE(fs::exists(pc / "C/Windows/TalvonaSetup.exe"));
    EXPECT_EQ(ReadHost(pc / "registry.reg").find("Uninstall\\ZentraVelmora"), std::string::npos);
    const std::string journal = ReadHost(pc / "journal.log");
    EXPECT_EQ(journal.find("설치가 완료 되었습니다"), std::string::npos);
    EXPECT_NE(journal.find("text=\"설치를 취소했습니다.\\r\\n설치 전 상태로 되돌렸습니다.\""), std::string::npos) << journal;
}

// The 32-bit setup on 64-bit Windows imports a VAN module's .reg with System32's regedit, which WoW64 makes
// the 32-bit one: its keys land under WOW6432Node, the record names that view, and a cancel while regedit
// runs removes the key it made (or gives another program's values of any type back) and nothing else.
TEST_F(InstallRollback, ACancelUndoesARegistryFileInTheViewItLandedIn) {
    const std::string kis = "check VanModuleCheckBox on\npick VanModuleComboBox \"KIS정보통신\"\n"
                            "pick VanICComboBox \"IC리더 인증 프로그램\"\nclick SetupButton\n";
    const struct {
        const char* name;
        const char* registry;  // lines the PC's registry.reg has before the run
        const char* undone;    // the rollback's line for the key
    } cases[] = {
        {"a key the file makes", "", "되돌림: HKLM\\SOFTWARE\\KIS\\KisAgent 키 삭제"},
        {"another program's values of other types that the file overwrites",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\KIS\\KisAgent]\r\n\"Port\"=hex(b):e4,23,00,00,00,00,00,00\r\n"
         "\"Reader\"=hex:49,43,00\r\n\"Kept\"=hex(0):\r\n",
         "되돌림: HKLM\\SOFTWARE\\KIS\\KisAgent\\Reader 값 복원"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The runtimes and the reader's driver are there already: what those outside programs write, the
        // rollback leaves (not undoable), so here they change nothing.
        auto prepared = [&](const std::string& name) {
            const fs::path pc = FreshPc(name, "win10-van-ko");
            std::ofstream(pc / "registry.reg", std::ios::app)
                << "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\c1c4f01781cc94c4c8fb1542c0981a2a]\r\n"
                   "\"ProductName\"=\"Microsoft Visual C++ 2005 SP1 Redistributable\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\D20352A90C039D93DBF6126ECE614057]\r\n"
                   "\"ProductName\"=\"Microsoft Visual C++ 2008 Redistributable - x86\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\F942F94A19C0F79468FD2B85E5E8677B]\r\n"
                   "\"ProductName\"=\"Microsoft Visual C++ 2005 Redistributable\"\r\n"
                   "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KisUsbReader]\r\n\"Start\"=dword:00000003\r\n"
                << c.registry;
            return pc;
        };
        const fs::path basePc = prepared("view-base");
        Run(basePc, kis, [](TSetupMainForm& f) { FailAfter(f, ""); });
        const std::map<std::string, std::string> before = Snapshot(basePc);

        const fs::path pc = prepared("view");
        RunClosedWhile(pc, kis, "regedit.exe", server_->BaseUrl(),
                       [](StuckProgramPc& os) { ASSERT_TRUE(os.closed) << "cancelled while regedit ran"; });
        const std::string log = Log(pc);
        EXPECT_NE(log.find("(cancelled)"), std::string::npos) << log;
        EXPECT_NE(log.find(c.undone), std::string::npos) << log;
        EXPECT_EQ(log.find("HKLM64\\SOFTWARE\\KIS"), std::string::npos) << "nothing named in the 64-bit view";
        EXPECT_EQ(ReadHost(pc / "journal.log").find("KisUsbDriver"), std::string::npos)
            << "nothing more is started after the cancel";
        EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos);
        EXPECT_EQ(Differences(before, Snapshot(pc)), "");
    }
}

// A simulated PC that notes, as each error box appears, whether the installation's program is in place.
class BoxWatchingPc : public sim::SimPlatform {
public:
    BoxWatchingPc(const fs::path& folder, const std::string& script) : SimPlatform(folder.string(), script), folder_(folder) {}
    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override {
        if (kind == BoxKind::Error) errorBoxes.push_back({text, fs::exists(folder_ / "D/Talvona/ZentraVelmora/VelmoraPOS.exe")});
        return SimPlatform::MessageBox(text, title, kind);
    }
    struct Box {
        std::string text;
        bool programInPlace;
    };
    std::vector<Box> errorBoxes;

private:
    fs::path folder_;
};

// A step's error box waits until the PC has been put back, and then says so under the step's message.
TEST_F(InstallRollback, AStepsErrorBoxComesAfterTheRollbackAndSaysThePcIsAsBefore) {
    const fs::path pc = FreshPc("box-after");
    BoxWatchingPc os(pc, kInstallScript);
    bool placed = false;
    {
        TSetupMainForm form(os);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        auto at = form.Steps.begin();
        while (at != form.Steps.end() && at->name != "InstallProgram") ++at;
        ASSERT_NE(at, form.Steps.end());
        form.Steps.insert(at + 1, {"Probe", {}, [&form, &placed, pc] {
                                       placed = fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe");
                                       form.ErrBox("시험 단계가 실패했습니다.", "Probe");
                                       return false;
                                   }});
        form.Start();
        sim::RunOperator(form, os);
    }
    EXPECT_TRUE(placed) << "the program was in place when the step failed";
    ASSERT_EQ(os.errorBoxes.size(), 1u);
    EXPECT_EQ(os.errorBoxes[0].text, "시험 단계가 실패했습니다.\r\n설치 전 상태로 되돌렸습니다.");
    EXPECT_FALSE(os.errorBoxes[0].programInPlace) << "the box came before the rollback";
}

// After a failed run the engine row tells the PC as it is: the engine's package cannot be undone, so it
// stays installed, and the row is ticked and locked as the next start would show it.
TEST_F(InstallRollback, AfterAFailedRunTheEngineRowShowsTheEngineThatStays) {
    const fs::path pc = FreshPc("engine-row");
    sim::SimPlatform os(pc.string(), "check ProgramPosCheckBox on\ncheck SQLEngineCheckBox on\nclick SetupButton\n");
    TSetupMainForm form(os);
    form.Config.UpdateBaseUrl = server_->BaseUrl();
    form.Config.DbRootPassword = "demoRoot9";
    auto at = form.Steps.begin();
    while (at != form.Steps.end() && at->name != "InstallProgram") ++at;
    ASSERT_NE(at, form.Steps.end());
    form.Steps.insert(at + 1, {"Probe", {}, [&form] {
                                   form.ErrBox("시험 단계가 실패했습니다.", "Probe");
                                   return false;
                               }});
    form.Start();
    ASSERT_FALSE(form.SQLEngineCheckBox.Checked() && !form.SQLEngineCheckBox.Enabled) << "no engine before the run";
    sim::RunOperator(form, os);
    EXPECT_NE(Log(pc).find("설치 전 상태로 되돌렸습니다"), std::string::npos);
    EXPECT_TRUE(form.SQLEngineCheckBox.Checked());
    EXPECT_FALSE(form.SQLEngineCheckBox.Enabled) << "the engine that stays installed locks its row";
}

TEST_F(InstallRollback, AfterAFailedRunTheProgramAndVanRowsShowWhatThePcHas) {
    // The store has the POS program and KIS's module; the dealer's NICE run over them fails.
    const fs::path pc = FreshPc("rows", "win10-van-ko");
    Run(pc, "check ProgramPosCheckBox on\ncheck VanModuleCheckBox on\npick VanModuleComboBox \"KIS정보통신\"\n"
            "pick VanICComboBox \"IC리더 인증 프로그램\"\nclick SetupButton\n");
    ASSERT_NE(ReadHost(pc / "journal.log").find("설치가 완료 되었습니다"), std::string::npos);
    // The record's section as it names the operator, so that the start proposes KIS's row.
    const fs::path record = pc / "C/Windows/SysWOW64/VelmoraVANList.ini";
    std::string lines = ReadHost(record);
    ASSERT_EQ(lines.rfind("[KIS_IC]", 0), 0u) << lines;
    std::ofstream(record, std::ios::binary) << "[KIS]" << lines.substr(8);
    sim::SimPlatform os(pc.string(), "check ProgramPosCheckBox on\ncheck VanModuleCheckBox on\n"
                                     "pick VanModuleComboBox \"NICE정보통신\"\npick VanICComboBox \"IC단말기 연동\"\n"
                                     "click SetupButton\n");
    TSetupMainForm form(os);
    form.Config.UpdateBaseUrl = server_->BaseUrl();
    form.Config.DbRootPassword = "demoRoot9";
    FailAfter(form, "InstallVanModule");
    form.Start();
    const int atStart = form.VanModuleComboBox.ItemIndex;
    ASSERT_EQ(form.VanModuleComboBox.Text(), "KIS정보통신");
    sim::RunOperator(form, os);
    ASSERT_NE(Log(pc).find("설치 전 상태로 되돌렸습니다"), std::string::npos);
    EXPECT_TRUE(fs::exists(pc / "C/Windows/SysWOW64/KisSign.dll")) << "KIS's module is back";
    EXPECT_FALSE(form.ProgramPosCheckBox.Checked()) << "the POS program is there again, as at the start";
    EXPECT_FALSE(form.VanModuleCheckBox.Checked()) << "NICE's module is not on the PC";
    EXPECT_EQ(form.VanModuleComboBox.ItemIndex, atStart) << "the operator list as the start shows it";
}

// A text as the journal writes it inside quotes: each backslash doubled.
std::string Journaled(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The store's own files in the install folder, planted after the installation.
void PlantStoreFiles(const fs::path& pc) {
    fs::create_directories(pc / "D/Talvona/ZentraVelmora/Backup");
    fs::create_directories(pc / "D/Talvona/ZentraVelmora/POP/FORM");
    std::ofstream(pc / "D/Talvona/ZentraVelmora/Backup/sales.sql") << "insert into sales values (1);";
    std::ofstream(pc / "D/Talvona/ZentraVelmora/POP/FORM/MyReceipt.frm") << "my receipt";
}

TEST_F(InstallRollback, UninstallByTheRecordKeepsTheStoresFiles) {
    const fs::path pc = FreshPc("uninstall-record");
    Run(pc, kInstallScript);
    const RecordText record = ReadRecordText(ReadHost(testing::RecordOnHost(pc.string(), kFolder)));
    PlantStoreFiles(pc);
    Run(pc, "answer yes\n", {}, {"/uninstall", kFolder});

    EXPECT_EQ(ReadHost(pc / "D/Talvona/ZentraVelmora/Backup/sales.sql"), "insert into sales values (1);");
    EXPECT_EQ(ReadHost(pc / "D/Talvona/ZentraVelmora/POP/FORM/MyReceipt.frm"), "my receipt");
    EXPECT_TRUE(fs::exists(pc / "D/Talvona/ZentraVelmora/Config.ini")) << "the store's configuration stays";
    sim::SimPlatform os(pc.string(), "");
    int placed = 0;
    for (const RecordEntry& e : record.entries) {
        if (e.kind != RecordKind::FilePlaced || e.a.rfind(kFolder, 0) != 0) continue;
        ++placed;
        EXPECT_FALSE(os.FileExists(e.a)) << e.a;
    }
    EXPECT_GT(placed, 5);
    EXPECT_FALSE(fs::exists(testing::RecordOnHost(pc.string(), kFolder)));
    EXPECT_FALSE(fs::exists(pc / "C/ProgramData/TalvonaSetup")) << "the record's home goes with the installation";
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/Kept by the uninstall"));
    const std::string journal = ReadHost(pc / "journal.log");
    EXPECT_NE(journal.find(Journaled(std::string(kFolder) + " 폴더를 확인하십시오.")), std::string::npos)
        << "the operator learns which folder still holds files";
}

// The install folder is the store's users' to write: a record planted there names nothing for the uninstall.
TEST_F(InstallRollback, UninstallTakesNoLineFromARecordInTheInstallFolder) {
    const fs::path pc = FreshPc("uninstall-edited-record");
    Run(pc, kInstallScript);
    const fs::path recordFile = pc / "D/Talvona/ZentraVelmora" / kInstallRecordName;
    fs::create_directories(pc / "C/Users/pos/Documents");
    fs::create_directories(pc / "D/Talvona/Outside");
    std::ofstream(pc / "C/Users/pos/Documents/ledger.xlsx") << "ledger";
    std::ofstream(pc / "D/Talvona/Outside/kept.txt") << "kept";
    std::ofstream(pc / "C/Users/pos/Documents/mine.lnk") << "a user's link";
    // Lines a user who may write the install folder could add: a climb out of the folder, a file
    // elsewhere, a link outside the shared menus, and the store's database.
    std::ofstream record(recordFile, std::ios::app | std::ios::binary);
    for (const char* path : {"D:\\Talvona\\ZentraVelmora\\..\\Outside\\kept.txt", "C:\\Users\\pos\\Documents\\ledger.xlsx",
                             "C:\\Users\\pos\\Documents\\mine.lnk", "D:\\Talvona\\ZentraVelmora\\Store.mdf"}) {
        record << FormatRecordLine({RecordKind::FilePlaced, path, "", ""}) << "\r\n";
    }
    record.close();
    std::ofstream(pc / "D/Talvona/ZentraVelmora/Store.mdf") << "store database";
    Run(pc, "answer yes\n", {}, {"/uninstall", kFolder});

    EXPECT_EQ(ReadHost(pc / "C/Users/pos/Documents/ledger.xlsx"), "ledger");
    EXPECT_EQ(ReadHost(pc / "D/Talvona/Outside/kept.txt"), "kept");
    EXPECT_EQ(ReadHost(pc / "C/Users/pos/Documents/mine.lnk"), "a user's link");
    EXPECT_EQ(ReadHost(pc / "D/Talvona/ZentraVelmora/Store.mdf"), "store database");
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe")) << "the lines that are ours still count";
}

// An uninstall started while a cut run is not yet put back removes what that run placed too; a run
// that was put back names nothing, even a file of the store's that has its name now.
TEST_F(InstallRollback, UninstallCountsACutRunsLinesButNotARolledBackRuns) {
    const fs::path pc = FreshPc("uninstall-cut-run");
    Run(pc, kInstallScript);
    const fs::path folder = pc / "D/Talvona/ZentraVelmora";
    std::ofstream(folder / "Extra.exe") << "placed by the cut run";
    std::ofstream(folder / "Notes.txt") << "the store's notes";
    std::ofstream record(testing::RecordOnHost(pc.string(), kFolder), std::ios::app | std::ios::binary);
    record << "run started\t2026-12-02 09:00:00\r\nfile placed\tD:\\Talvona\\ZentraVelmora\\Notes.txt\r\n"
              "run rolled back\r\n"
              "run started\t2026-12-03 09:00:00\r\nfile placed\tD:\\Talvona\\ZentraVelmora\\Extra.exe\r\n";
    record.close();
    Run(pc, "answer yes\n", {}, {"/uninstall", kFolder});

    EXPECT_FALSE(fs::exists(folder / "Extra.exe"));
    EXPECT_EQ(ReadHost(folder / "Notes.txt"), "the store's notes");
    EXPECT_FALSE(fs::exists(folder / "VelmoraPOS.exe"));
}

TEST_F(InstallRollback, UninstallWithoutARecordMovesUnnamedFilesToTheKeptFolder) {
    const fs::path pc = FreshPc("uninstall-sweep");
    Run(pc, kInstallScript);
    fs::remove(testing::RecordOnHost(pc.string(), kFolder));
    PlantStoreFiles(pc);
    Run(pc, "answer yes\n", {}, {"/uninstall", kFolder});

    const fs::path kept = pc / "D/Talvona/Kept by the uninstall";
    EXPECT_EQ(ReadHost(kept / "Backup/sales.sql"), "insert into sales values (1);");
    EXPECT_EQ(ReadHost(kept / "POP/FORM/MyReceipt.frm"), "my receipt");
    EXPECT_FALSE(fs::exists(pc / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    EXPECT_FALSE(fs::exists(kept / "VelmoraPOS.exe")) << "the product's own programs are deleted, not kept";
    const std::string journal = ReadHost(pc / "journal.log");
    EXPECT_NE(journal.find(Journaled("D:\\Talvona\\Kept by the uninstall\\")), std::string::npos)
        << "the box says where the files went";
}

// The next start finds the cut run whatever the dealer will tick, says so when the window opens, and the
// install button with nothing ticked still undoes it.
TEST_F(InstallRollback, ACutRunIsFoundAtStartAndUndoneWithNothingTicked) {
    const fs::path pc = FreshPc("cut-nothing");
    const fs::path killed = *work_ / "cut-nothing-killed";
    Run(pc, kInstallScript, [&](TSetupMainForm& f) { KillAfter(f, "InstallProgram", pc, killed); });
    ASSERT_TRUE(fs::exists(killed / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"));
    fs::remove(killed / "journal.log");

    bool nothingTicked = false;
    Run(killed, "click SetupButton\n", [&](TSetupMainForm& f) {
        f.Steps.insert(f.Steps.begin(), {"Probe", {}, [&f, &nothingTicked] {
                                            nothingTicked = !f.ProgramPosCheckBox.Checked() && !f.ProgramBackCheckBox.Checked();
                                            return true;
                                        }});
    });
    EXPECT_TRUE(nothingTicked) << "the programs on the PC left nothing to tick";
    const std::string journal = ReadHost(killed / "journal.log");
    const size_t told = journal.find("이전 설치가 끝나지 않은 채 중단되었습니다(기록된 변경 ");
    EXPECT_NE(told, std::string::npos) << journal;
    EXPECT_LT(told, journal.find("operator action=click")) << "told when the window opens, before the click";
    EXPECT_FALSE(fs::exists(killed / "D/Talvona/ZentraVelmora/VelmoraPOS.exe")) << "the cut run's programs are gone";
    EXPECT_NE(ReadHost(testing::RecordOnHost(killed.string(), kFolder)).find("run rolled back\r\n"), std::string::npos);
}

TEST_F(InstallRollback, ARunKilledAfterAStepIsPutBackAtTheNextStartWhichThenInstalls) {
    const fs::path basePc = FreshPc("cut-base");
    Run(basePc, kInstallScript, [](TSetupMainForm& f) { FailAfter(f, ""); });
    const std::map<std::string, std::string> before = Snapshot(basePc);
    const fs::path referencePc = FreshPc("cut-reference");
    Run(referencePc, kInstallScript);
    std::map<std::string, std::string> installed = Snapshot(referencePc);
    const std::string record = fs::relative(testing::RecordOnHost(basePc.string(), kFolder), basePc).string();
    installed.erase(record);

    for (const char* step : {"InstallProgram", "InstallFont", "InstallEtc", "InstallConfig"}) {
        SCOPED_TRACE(step);
        const fs::path pc = FreshPc("cut-run");
        const fs::path killed = *work_ / "cut-killed";
        Run(pc, kInstallScript, [&](TSetupMainForm& f) { KillAfter(f, step, pc, killed); });
        ASSERT_FALSE(ReadRecordText(ReadHost(killed / record)).unfinishedRun.empty()) << "the kill left an open run";

        // The next start puts the PC back before its first step (which here stops the run at once).
        Run(killed, kInstallScript, [](TSetupMainForm& f) { FailAfter(f, ""); });
        std::map<std::string, std::string> after = Snapshot(killed);
        const std::string recordText = ReadHost(killed / record);
        EXPECT_NE(recordText.find("run rolled back\r\n"), std::string::npos) << recordText;
        EXPECT_TRUE(ReadRecordText(recordText).entries.empty()) << "an undone run names nothing for the uninstall";
        after.erase(record);
        // The record stays with its rolled-back run, in its home.
        for (auto it = after.begin(); it != after.end();) {
            it = it->first.rfind("C/ProgramData/TalvonaSetup", 0) == 0 ? after.erase(it) : std::next(it);
        }
        // Once the configuration step has given the store's Config.ini back with the product's keys
        // added, it stays so: every line of the store's is still there.
        const std::string config = "D/Talvona/ZentraVelmora/Config.ini";
        std::map<std::string, std::string> expected = before;
        if (std::string(step) == "InstallConfig") {
            size_t start = 0;
            for (size_t end; (end = before.at(config).find('\n', start)) != std::string::npos; start = end + 1) {
                EXPECT_NE(after[config].find(before.at(config).substr(start, end - start + 1)), std::string::npos);
            }
            expected.erase(config);
            after.erase(config);
        }
        EXPECT_EQ(Differences(expected, after), "");
        const std::string log = Log(killed);
        EXPECT_NE(log.find("이전 설치가 끝나지 않은 채 중단되었습니다"), std::string::npos) << log;
        EXPECT_NE(log.find("중단된 설치를 되돌렸습니다. 이 PC는 그 설치 전 상태입니다."), std::string::npos) << log;

        // And then installs as on a PC that was never cut.
        Run(killed, kInstallScript);
        EXPECT_NE(ReadHost(killed / "journal.log").find("설치가 완료 되었습니다"), std::string::npos);
        std::map<std::string, std::string> reinstalled = Snapshot(killed);
        reinstalled.erase(record);
        EXPECT_EQ(Differences(installed, reinstalled), "");
    }
}

}  // namespace
}  // namespace talvona
