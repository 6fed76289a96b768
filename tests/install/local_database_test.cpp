#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "install/local_database.h"
#include "support/sim_pc.h"
#include "base/text.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

// A plain character pointer, so it must be wrapped in std::string before a name can be appended.
constexpr const char* kFolder = "D:\\POS\\";
// The engine's installer as the simulated PC runs it: it registers the service with its data folder.
constexpr const char* kEnginePackage =
    "#!talvona-sim\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\[SERVICENAME]]\n"
    "\"DataDir\"=\"[DATADIR]\"\n"
    "mkdir \"[DATADIR]\"\n"
    "service [SERVICENAME] running\n";

struct EngineCase {
    const char* name;
    // Used both as the Windows version and as the file version of kernel32.dll, so the two sources
    // cannot contradict each other.
    const char* version;
    const char* architecture;
    // The single package the server offers. If the step chose another one, the download would fail
    // and the test with it.
    const char* package;
};

class LocalDatabaseTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(LocalDatabaseTest, InstallsThePackageOfTheWindowsVersion) {
    const EngineCase& c = GetParam();
    SimPc pc;
    UpdateServer server("");
    // The facts are stated before the form is first asked for, so it never sees a different
    // Windows.
    pc.Fact("Windows", "Version", c.version).Fact("Windows", "Architecture", c.architecture);
    pc.Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", c.version);
    pc.Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", c.version);
    server.PutCommon(c.package, kEnginePackage);
    const bool is64 = std::string(c.architecture) == "x64";
    (void)is64;
    const std::string programFiles = "C:\\Program Files\\";  // the native folder on both
    // Both the program folder and the data folder of an earlier engine have content, so the step
    // cannot treat them as empty leftovers.
    pc.WriteFile(programFiles + "MariaDB 10.1\\bin\\old.exe");
    pc.WriteFile(std::string(kFolder) + "Data\\MariaDB\\ibdata1");
    TSetupMainForm& f = pc.Form();
    f.Config.DbRootPassword = "secretpw9";
    // Registering the password lets the platform mask it; the checks at the end look for it in the
    // whole journal.
    pc.Os().RegisterSecret("secretpw9");
    f.Start();
    f.Config.UpdateBaseUrl = server.BaseUrl();
    f.SetupFolderEdit.Text = kFolder;
    f.SQLEngineCheckBox.SetChecked(true);
    // A fixed clock makes the dated names predictable: 14:30:00 on 15 December 2026 becomes
    // 20261215-143000.
    pc.Os().SetClock([] { return LocalTime{2026, 12, 15, 14, 30, 0, 0}; });
    ASSERT_TRUE(f.InstallProgram());
    // Earlier engine folders with content are moved aside to a dated name, never deleted.
    EXPECT_FALSE(pc.Exists(programFiles + "MariaDB 10.1"));
    EXPECT_TRUE(pc.Exists(programFiles + "MariaDB 10.1.20261215-143000\\bin\\old.exe"));
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "Data\\MariaDB\\ibdata1"));
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "Data\\MariaDB.20261215-143000\\ibdata1"));
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + c.package)) << "no installer is left among the store's programs";
    ASSERT_FALSE(f.SourceFolder.empty());
    // The comparison ignores case, as Windows paths do. Any result other than 0 means that the
    // working folder does not start with the install folder.
    EXPECT_NE(LowerAscii(f.SourceFolder).find(LowerAscii(kFolder)), 0u) << "the working folder is not the install folder";
    EXPECT_TRUE(pc.Exists(f.SourceFolder + c.package)) << "the package is run from the working folder";
    EXPECT_EQ(pc.Os().ServiceState("TalvoDB"), "running");
    // The old folder of this name was moved away, so this is the new one made by the package.
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "Data\\MariaDB"));
    const auto dataDir = pc.Os().ReadValue({RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\TalvoDB"}, "DataDir");
    ASSERT_TRUE(dataDir);
    EXPECT_EQ(dataDir->text, std::string(kFolder) + "Data\\MariaDB");
    std::string program;
    // Keeps the last program line, as other programs may have been run before the engine's
    // installer.
    for (const std::string& line : pc.Journal()) {
        if (line.rfind("program ", 0) == 0) program = line;
    }
    std::string packagePath;  // as the journal writes it: backslashes doubled
    // The journal doubles backslashes, so the expected path needs the same treatment before it can
    // be searched for.
    for (char ch : f.SourceFolder + c.package) packagePath += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_NE(program.find("/i \\\"" + packagePath +
                           "\\\" ADDLOCAL=DBInstance,Client,MYSQLSERVER,SharedLibraries SERVICENAME=TalvoDB PASSWORD=\\\"********\\\" "
                           "UTF8=true DATADIR=\\\"D:\\\\POS\\\\Data\\\\MariaDB\\\" /qn"),
              std::string::npos)
        << program;
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.find("secretpw9"), std::string::npos) << line;
}

// Each case pairs a Windows version and architecture with its package: 10.0 on x64 takes the
// 10.5.8 package, and 6.3 on x86 takes 10.1.13.
INSTANTIATE_TEST_SUITE_P(Cases, LocalDatabaseTest,
                         ::testing::Values(EngineCase{"Windows10x64", "10.0", "x64", "mariadb-10.5.8-win64.msi"},
                                           EngineCase{"Windows81x86", "6.3", "x86", "mariadb-10.1.13-win32.msi"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Prepares a form with just the engine option set and no package on the server. A test that
// expects an installation adds the package itself, so any unexpected download fails.
class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start() takes stock of the PC here, before the test body runs. Services or values that a
        // test adds later are unknown to that inventory.
        f().Start();
        f().Config.UpdateBaseUrl = server.BaseUrl();
        // A space and a quote in the password test the quoting and the masking in every test of
        // this fixture.
        f().Config.DbRootPassword = "pa ss\"word";
        pc.Os().RegisterSecret(f().Config.DbRootPassword);
        f().SetupFolderEdit.Text = kFolder;
        f().SQLEngineCheckBox.SetChecked(true);
    }
    TSetupMainForm& f() { return pc.Form(); }
    SimPc pc;
    UpdateServer server{""};
};

// 1 means that the engine's own service is present. The old program folder is then not moved and
// the server is not asked, but the install folder's subfolders are still created.
TEST_F(EngineStateTest, ThePresentServiceIsLeftAlone) {
    pc.WriteFile("C:\\Program Files\\MariaDB 10.5\\keep.txt");
    f().MariaDBInstalled = 1;
    EXPECT_TRUE(f().InstallProgram());
    EXPECT_TRUE(pc.Exists("C:\\Program Files\\MariaDB 10.5\\keep.txt"));
    EXPECT_TRUE(server.Requests().empty()) << "no manifest without a program option, no package";
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "DLL"));
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "Download"));
}

// 0 means that another MySQL service is in the way. The step refuses with a message and disables
// the option.
TEST_F(EngineStateTest, AMySqlServiceRefusesTheEngine) {
    f().MariaDBInstalled = 0;
    EXPECT_FALSE(f().InstallProgram());
    ASSERT_FALSE(pc.Journal().empty());
    EXPECT_NE(pc.Journal().back().find("MySQL 서비스가 설치되어 있어 새로 설치할 수 없습니다."), std::string::npos);
    EXPECT_FALSE(f().SQLEngineCheckBox.Enabled);
}

TEST_F(EngineStateTest, AMissingPackageNamesTheEngineAndTheSystemError) {
    EXPECT_FALSE(f().InstallProgram());
    ASSERT_FALSE(pc.Journal().empty());
    EXPECT_NE(pc.Journal().back().find("로컬DB을(를) 설치하지 못했습니다.\\r지정된 파일을 찾을 수 없습니다.\\r\\n"), std::string::npos)
        << pc.Journal().back();
    // Under the message, the package and why the download failed, as the log has it.
    EXPECT_NE(pc.Journal().back().find(".msi: 업데이트 서버에 이 파일이 없습니다."), std::string::npos) << pc.Journal().back();
}

// The service is registered after Start(), so the inventory still says -1, nothing found.
// InstallProgram has to look at the registry again, or it would take a live database for leftover
// data and move it.
TEST_F(EngineStateTest, ARegisteredServiceWithDataIsAnInstallationEvenWhenTheInventoryMissedIt) {
    pc.Os().CreateKey({RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\TalvoDB"});
    pc.Os().WriteValue({RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\TalvoDB"}, "ImagePath",
                       RegValue::Expand("mysqld.exe --defaults-file=\"D:\\POS\\Data\\MariaDB\\my.ini\" TalvoDB"));
    pc.Os().SetService("TalvoDB", "running");
    pc.WriteFile(std::string(kFolder) + "Data\\MariaDB\\store\\sales.ibd", "the store's sales");
    EXPECT_EQ(f().MariaDBInstalled, -1);
    EXPECT_TRUE(f().InstallProgram());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "Data\\MariaDB\\store\\sales.ibd"), "the store's sales");
    EXPECT_TRUE(server.Requests().empty()) << "nothing is fetched or installed";
}

// The early hour checks the padding of the dated name: 9:05:07 becomes 090507. The log must name
// the new folder, because that is how someone can find the store's sales again.
TEST_F(EngineStateTest, DataWithoutAServiceIsMovedAsideBeforeTheInstallation) {
    server.PutCommon("mariadb-10.5.8-win64.msi", kEnginePackage);
    pc.WriteFile(std::string(kFolder) + "Data\\MariaDB\\store\\sales.ibd", "the store's sales");
    pc.Os().SetClock([] { return LocalTime{2026, 12, 15, 9, 5, 7, 0}; });
    ASSERT_TRUE(f().InstallProgram());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "Data\\MariaDB.20261215-090507\\store\\sales.ibd"), "the store's sales");
    EXPECT_NE(pc.SetupLog(kFolder).find("Data\\MariaDB.20261215-090507"), std::string::npos) << "the log says where the data went";
}

// A file in use blocks the move. The step must give up before any download, since installing over
// the data could destroy it.
TEST_F(EngineStateTest, DataThatCannotBeMovedStopsTheStepAndStaysWhereItIs) {
    pc.WriteFile(std::string(kFolder) + "Data\\MariaDB\\ibdata1", "data");
    pc.Os().SetFileInUse(std::string(kFolder) + "Data\\MariaDB\\ibdata1", true);
    EXPECT_FALSE(f().InstallProgram());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "Data\\MariaDB\\ibdata1"), "data");
    EXPECT_TRUE(server.Requests().empty());
}

// The package is on the server, so only the empty password can stop the step. The check comes
// before any request, and the message names the setting to fill in.
TEST_F(EngineStateTest, AnEmptyPasswordSettingStopsTheStepNamingTheSetting) {
    server.PutCommon("mariadb-10.5.8-win64.msi", kEnginePackage);
    f().Config.DbRootPassword.clear();
    EXPECT_FALSE(f().InstallProgram());
    ASSERT_FALSE(pc.Journal().empty());
    EXPECT_NE(pc.Journal().back().find("DbRootPassword"), std::string::npos) << pc.Journal().back();
    EXPECT_TRUE(server.Requests().empty()) << "no engine with an empty root password";
}

// The package ends with code 1603 and registers no service. The missing service makes this a
// failure, and the exit code is added to explain it.
TEST_F(EngineStateTest, AnInstallerThatLeavesNoServiceIsAFailureWithItsExitCode) {
    server.PutCommon("mariadb-10.5.8-win64.msi", "#!talvona-sim\nexit 1603\n");
    EXPECT_FALSE(f().InstallProgram());
    ASSERT_FALSE(pc.Journal().empty());
    EXPECT_NE(pc.Journal().back().find("로컬DB을(를) 설치하지 못했습니다.\\r설치 프로그램 종료 코드 1603"), std::string::npos)
        << pc.Journal().back();
    EXPECT_FALSE(f().SQLEngineCheckBox.Enabled) << "the option clean-up follows";
}

// The installer is started by its full path in System32, so a program of the same name elsewhere
// cannot be picked up. Part of the password is enough for the search: it would also be found if
// quoting had changed the rest.
TEST_F(EngineStateTest, MsiexecRunsFromTheSystemFolderWithTheQuotedPassword) {
    server.PutCommon("mariadb-10.5.8-win64.msi", kEnginePackage);
    ASSERT_TRUE(f().InstallProgram());
    std::string program;
    for (const std::string& line : pc.Journal()) {
        if (line.find("msiexec") != std::string::npos && line.rfind("program ", 0) == 0) program = line;
    }
    EXPECT_NE(program.find("C:\\\\Windows\\\\System32\\\\msiexec.exe"), std::string::npos) << program;
    EXPECT_EQ(program.find("pa ss"), std::string::npos) << "the password stays masked: " << program;
    EXPECT_EQ(pc.SetupLog(kFolder).find("pa ss"), std::string::npos) << "the log never shows the password";
    EXPECT_EQ(pc.Os().ServiceState("TalvoDB"), "running");
}

// How the engine's service behaves once its installer has ended, and what the step makes of it.
struct ServiceStartCase {
    const char* name;
    const char* service;  // the package's service line after the name
    // Exact simulated time, so the test notices both a wait that is too short and a needless one.
    int64_t waitedMs;     // simulated time the step waits
    const char* logged;
    // Tells whether the logged line is marked as an error. The step itself succeeds in all the
    // cases.
    bool error;
};

class EngineServiceStartTest : public EngineStateTest, public ::testing::WithParamInterface<ServiceStartCase> {};

TEST_P(EngineServiceStartTest, TheStepWaitsWhileTheServiceStartsAndGoesOnWhateverItsState) {
    const ServiceStartCase& c = GetParam();
    server.PutCommon("mariadb-10.5.8-win64.msi", std::string("#!talvona-sim\nservice [SERVICENAME] ") + c.service + "\n");
    // Time may already have passed during the set-up, so only the difference is compared.
    const int64_t sleptBefore = pc.Os().SleptMs();
    EXPECT_TRUE(f().InstallProgram()) << "the installation is judged by the service's registration";
    EXPECT_EQ(pc.Os().SleptMs() - sleptBefore, c.waitedMs);
    const std::string log = pc.SetupLog(kFolder);
    const size_t at = log.find(c.logged);
    ASSERT_NE(at, std::string::npos) << log;
    // Goes back to the start of the line that holds the message. If there is no earlier line
    // break, npos plus 1 wraps to 0, the start of the log.
    const size_t lineStart = log.rfind('\n', at) + 1;
    EXPECT_EQ(log.compare(lineStart, 3, "Err") == 0, c.error) << log.substr(lineStart, at - lineStart + 80);
    // A slow or stopped service is a matter for the log; no box may hold up the installation.
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

// The service is looked at every 50 ms, so 40 looks take 2000 ms and are logged as 2 seconds. One
// that never starts is given up after 120 seconds. A stopped service is not waited for at all,
// since it is not on its way to running.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineServiceStartTest,
    ::testing::Values(
        ServiceStartCase{"RunningAtOnce", "running", 0, "'TalvoDB' 서비스가 실행 중입니다 (기다린 시간 0초).", false},
        ServiceStartCase{"StartsAfterFortyLooks", "start-pending 40", 40 * 50, "'TalvoDB' 서비스가 실행 중입니다 (기다린 시간 2초).", false},
        ServiceStartCase{"NeverStarts", "start-pending", 120 * 1000,
                         "'TalvoDB' 서비스가 120초 동안 시작 중 상태입니다. 더 기다리지 않고 설치를 계속합니다.", true},
        ServiceStartCase{"Stopped", "stopped", 0, "'TalvoDB' 서비스가 실행 중이 아닙니다 (상태 1). 설치를 계속합니다.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A quote inside the value is doubled. In a" X=1 a single quote would end the value early, and X=1
// would be read as a property of its own.
TEST(EngineRules, MsiPropertyValuesAreQuotedWithQuotesDoubled) {
    EXPECT_EQ(MsiPropertyValue("abc"), "\"abc\"");
    EXPECT_EQ(MsiPropertyValue("pa ss"), "\"pa ss\"");
    EXPECT_EQ(MsiPropertyValue("a\" X=1"), "\"a\"\" X=1\"");
    EXPECT_EQ(MsiPropertyValue(""), "\"\"");
}

// A real archive is built on the host with the 7z command, which must therefore be installed. The
// process number in the folder name keeps parallel test runs apart.
TEST(Kiosk, IsUnpackedOverTheInstallFolderAndBothFilesRemoved) {
    SimPc pc;
    UpdateServer server("");
    const std::string work = std::filesystem::temp_directory_path() / ("kiosk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    { std::ofstream(work + "/Kiosk.exe") << "kiosk"; }
    ASSERT_EQ(std::system(("cd '" + work + "' && 7z a -bd Kiosk.7z Kiosk.exe >/dev/null").c_str()), 0);
    std::ifstream archive(work + "/Kiosk.7z", std::ios::binary);
    server.PutProduct("Kiosk.7z", std::string(std::istreambuf_iterator<char>(archive), {}));
    // The archive's bytes are already on the test server, so the host folder can go before the
    // setup runs.
    std::filesystem::remove_all(work);
    server.PutProduct("7za.exe", "stand-in");
    // The manifest lists the unpacker and the archive as POS files, so both are downloaded to the
    // install folder before the unpacking.
    server.PutProduct("TalvonaSetup.ini", "[POS]\r\n7za.exe=APP\r\nKiosk.7z=APP\r\n");
    pc.Form().Start();
    pc.Form().Config.UpdateBaseUrl = server.BaseUrl();
    pc.Form().SetupFolderEdit.Text = kFolder;
    pc.Form().ProgramPosCheckBox.SetChecked(true);
    ASSERT_TRUE(pc.Form().InstallProgram());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "Kiosk.exe"), "kiosk");
    // Once unpacked, the archive and its unpacker are of no more use and are deleted.
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "Kiosk.7z"));
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "7za.exe"));
}

// The manifest has the unpacker but no archive. Nothing is unpacked, so 7za.exe stays as an
// ordinary program file, and the missing archive raises no message.
TEST(Kiosk, NothingHappensWithoutTheArchive) {
    SimPc pc;
    UpdateServer server("");
    server.PutProduct("TalvonaSetup.ini", "[POS]\r\n7za.exe=APP\r\n");
    server.PutProduct("7za.exe", "stand-in");
    pc.Form().Start();
    pc.Form().Config.UpdateBaseUrl = server.BaseUrl();
    pc.Form().SetupFolderEdit.Text = kFolder;
    pc.Form().ProgramPosCheckBox.SetChecked(true);
    ASSERT_TRUE(pc.Form().InstallProgram());
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "7za.exe"));
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

// The first argument is the Windows major version and the second says whether it is 64-bit. The
// earlier folders are looked for in the native Program Files even when the form's folder is the
// (X86) one, since the engine is installed there.
TEST(EngineRules, PackageNamesAndEarlierFolders) {
    EXPECT_EQ(MariaDbPackageName(10, true), "mariadb-10.5.8-win64.msi");
    EXPECT_EQ(MariaDbPackageName(6, false), "mariadb-10.1.13-win32.msi");
    EXPECT_EQ(EarlierEngineFolders("C:\\Program Files (X86)\\", "D:\\P\\"),
              (std::vector<std::string>{"C:\\Program Files\\MariaDB 10.1", "C:\\Program Files\\MariaDB 10.5",
                                        "D:\\P\\Data\\MariaDB"}));
}

}  // namespace
}  // namespace talvona
