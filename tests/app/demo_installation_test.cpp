// The demo's installation as a test: the sample Windows 10 PC, the sample update server tree and the
// demo's operator script, asserting what the PC holds afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/sim/operator_driver.h"
#include "platform/sim/sim_platform.h"
#include "support/demo_server.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

// Reads a file straight from the host's disk, past the simulated PC. Binary mode keeps the CR LF
// pairs that some expectations spell out. A file that cannot be opened gives an empty string, so a
// search for wanted text in it fails instead of throwing.
std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DemoInstallation, PosBackOfficeAndLocalEngineOnWindows10) {
    const fs::path source = TALVONA_SOURCE_DIR;
    // The process ID keeps test processes running at the same time apart. IDs are reused, so
    // whatever an earlier run left under the same name is cleared first.
    const fs::path work = fs::temp_directory_path() / ("talvona-demo-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    // The run writes into the PC's folder, so it gets a copy and the demo's tree in the source
    // stays unchanged.
    fs::copy(source / "demo/pcs/win10-x64-ko", work / "pc", fs::copy_options::recursive);
    ASSERT_TRUE(testing::PrepareDemoServer(source, work));
    testing::UpdateServer server((work / "server").string());

    const std::string script = ReadHost(source / "demo/operators/win10-x64-ko.txt");
    {
        // The form holds on to the platform, so pc is declared first and destroyed last. The block
        // ends both before the check that the working folder is gone.
        sim::SimPlatform pc((work / "pc").string(), script);
        TSetupMainForm form(pc);
        // The address is known only once the test server is up, and it has to be set before Start,
        // which refuses to go on without a usable one.
        form.Config.UpdateBaseUrl = server.BaseUrl();
        form.Config.DbRootPassword = "demoRoot9";
        // Registered before anything runs, because the checks below expect the password in no
        // journal line and nowhere in the log.
        pc.RegisterSecret("demoRoot9");
        form.Start();
        // Start brings the form up and returns. The operator script then does the clicking, up to
        // the close that the next check expects.
        sim::RunOperator(form, pc);
        EXPECT_TRUE(form.Closed);
        // Writes the simulated state to the host's folder. firewall.rules is read from there
        // further down, so a failed save would make those checks meaningless and ends the test.
        ASSERT_TRUE(pc.Save());

        const std::string folder = "D:\\Talvona\\ZentraVelmora\\";
        for (const char* file : {"VelmoraPOS.exe", "Demon.exe", "WOSDemon.exe", "Velmora.exe", "POP\\FORM\\Receipt.frm",
                                 "PosChart.ocx", "DLL\\midas.dll", "Download\\VelmoraUpdate.zip", "매뉴얼.chm",
                                 "VelmoraKiosk.exe", "Kiosk.ini"}) {
            EXPECT_TRUE(pc.FileExists(folder + file)) << file;
        }
        // The kiosk files expected above come out of this package. The package itself, like the
        // unpacker and the engine's installer, must not stay in the install folder.
        EXPECT_FALSE(pc.FileExists(folder + "Kiosk.7z"));
        EXPECT_FALSE(pc.FileExists(folder + "mariadb-10.5.8-win64.msi")) << "the engine's installer stays in the working folder";
        EXPECT_FALSE(pc.FileExists(folder + "7za.exe"));
        EXPECT_EQ(pc.ServiceState("TalvoDB"), "running");
        EXPECT_TRUE(pc.DirectoryExists(folder + "Data\\MariaDB"));
        const std::vector<std::string>& journal = pc.GetJournal().Lines();
        // Stops here on an empty journal, since back() on an empty vector is undefined.
        ASSERT_FALSE(journal.empty());
        EXPECT_NE(journal.back().find("젠트라 벨모라 설치가 완료 되었습니다."), std::string::npos) << journal.back();
        int registered = 0;
        for (const std::string& line : journal) {
            // rfind with position 0 matches only at the start of the line, so it is a prefix test.
            // The comparison adds 1 or 0 to the count.
            registered += line.rfind("register ", 0) == 0;
            EXPECT_EQ(line.find("demoRoot9"), std::string::npos) << line;
        }
        EXPECT_EQ(registered, 2) << "the program's control and the remote-support control";
        // The log is in code page 949 and tells no error.
        const std::string log = pc.FromAnsi(*pc.ReadFileBytes(folder + "Log\\" + pc.FindFiles(folder + "Log\\*.log")[0].name));
        EXPECT_NE(log.find("젠트라 벨모라 복사 중..."), std::string::npos);
        EXPECT_EQ(log.find("Err "), std::string::npos) << log;
        EXPECT_EQ(log.find("demoRoot9"), std::string::npos);

        // Registered with Windows: the entry under its subkey, the product values, the links, the
        // rules and the store's Config.ini given back with its defaults and the dealer.
        const RegKey entry{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"};
        // The folder ends in a backslash, so the stored command line ends in
        // D:\Talvona\ZentraVelmora\" ZentraVelmora, with the closing quote right after a
        // backslash. The start-up has to split exactly this form back into the folder.
        EXPECT_EQ(pc.ReadValue(entry, "UninstallString")->text,
                  "\"C:\\Windows\\TalvonaSetup.exe\" /uninstall \"" + folder + "\" ZentraVelmora");
        EXPECT_EQ(pc.ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "Path")->text, folder);
        const std::string group = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\젠트라\\젠트라 벨모라\\";
        for (const char* link : {"젠트라 벨모라 관리.lnk", "젠트라 벨모라 POS.lnk", "젠트라 벨모라 제거.lnk"}) {
            EXPECT_TRUE(pc.LoadShellLink(group + link)) << link;
        }
        // The fonts step and the extras: the font collection copied, registered and loaded, ClearType on,
        // the remote-support control and the C++ 7.1 runtime in the Windows folder, TCP/IP tuned.
        EXPECT_TRUE(pc.FileExists("C:\\Windows\\Fonts\\hmfmmuex.ttc"));
        // This key is read through the 64-bit registry view, while the other keys in this test
        // name no view.
        const RegKey fonts{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", RegView::Native64};
        EXPECT_EQ(pc.ReadValue(fonts, "휴먼모음T & 휴먼엑스포 (TrueType)")->text, "hmfmmuex.ttc");
        int fontsLoaded = 0;
        // Counts the journal lines that both start with the add action and report two fonts. The
        // collection holds two typefaces in one file, as its registry value name shows, and it
        // must be loaded once, not once per typeface.
        for (const std::string& line : journal) fontsLoaded += line.rfind("font action=add", 0) == 0 && line.find("fonts=2") != std::string::npos;
        EXPECT_EQ(fontsLoaded, 1);
        EXPECT_EQ(pc.ReadValue({RegRoot::CurrentUser, "Control Panel\\Desktop"}, "FontSmoothing")->text, "2");
        for (const char* file : {"Downloaded Program Files\\ezHelpClientCotrol.ocx", "MSVCP71.dll", "MSVCR71.dll"}) {
            EXPECT_TRUE(pc.FileExists(std::string("C:\\Windows\\") + file)) << file;
        }
        // 0xFFFE is 65534, the highest user port that Windows accepts for this value.
        EXPECT_EQ(pc.ReadValue({RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"}, "MaxUserPort")->number,
                  0xFFFEu);
        const std::string rules = ReadHost(work / "pc/firewall.rules");
        EXPECT_NE(rules.find("localport=3306"), std::string::npos) << rules;
        EXPECT_NE(rules.find("WOSDemon.exe"), std::string::npos) << rules;
        const std::string config = pc.FromAnsi(*pc.ReadFileBytes(folder + "Config.ini"));
        EXPECT_NE(config.find("매장코드=0007"), std::string::npos) << config;
        EXPECT_NE(config.find("설치대리점=|한빛 POS"), std::string::npos) << config;
        // Section and key are searched as one string, so this also proves that the port stands
        // directly under its section with CR LF between them.
        EXPECT_NE(config.find("[Printer]\r\nPort=COM3"), std::string::npos) << config;
    }
    // Checked on the host after the block, when the form and the platform are gone.
    EXPECT_FALSE(fs::exists(work / "pc/C/Users/pos/AppData/Local/Temp/7ZipSfx.000")) << "closing removed the working folder";
    fs::remove_all(work);
}

}  // namespace
}  // namespace talvona
