/*
 * Runs the setup form's InstallFont and InstallEtc steps on a simulated PC that fetches its files
 * from a local test server, then reads back the registry, files, journal and setup log. Facts and
 * registry lines go in first, Start boots the form, and only then are the server address, the
 * install folder and the program ticks set. Most tests share one prepared PC through the fixture,
 * while the table tests build a new PC for each row so that rows cannot affect one another. A
 * recurring rule is that a failing extra is logged or skipped while the step still returns true.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "install/fonts_extras.h"
#include "platform/sim/journal.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

constexpr const char* kFolder = "D:\\POS\\";
constexpr const char* kFontsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// One registry value covers both typefaces, because they live in a single collection file. Its
// data is the bare file name, without the fonts folder.
constexpr const char* kHumanValue = "휴먼모음T & 휴먼엑스포 (TrueType)";
constexpr const char* kHumanFont = "C:\\Windows\\Fonts\\hmfmmuex.ttc";
// The header of a TrueType collection of two fonts: what the simulated PC's font loader reads.
const std::string kCollection("ttcf\0\1\0\0\0\0\0\2", 12);
// Microsoft's font package as a simulated installer: it registers Malgun Gothic itself.
const std::string kFontPackage =
    "#!talvona-sim\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
    "\"맑은 고딕 (TrueType)\"=\"malgun.ttf\"\n";

// This is the key of kFontsKey in the form the registry calls take. Tests prepare the key through
// the text and check it through this one, so the two must stay in step.
const RegKey kFonts{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", RegView::Native64};
const RegKey kUserDesktop{RegRoot::CurrentUser, "Control Panel\\Desktop"};
// HKEY_USERS\.DEFAULT is the profile Windows uses before anyone signs in, so smoothing is checked
// there as well as for the current user.
const RegKey kDefaultDesktop{RegRoot::Users, ".DEFAULT\\Control Panel\\Desktop"};
const RegKey kTcpIp{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"};

// The common folder's files that both steps fetch, as the maker's update server holds them.
void ServeCommonFiles(UpdateServer& server) {
    // Themes.7z is not among these files; the test that needs it builds a real archive itself.
    server.PutCommon("VistaFont_KOR.exe", kFontPackage);
    // The text after the header lets a test prove that the whole file arrived, not just the part
    // the font loader reads.
    server.PutCommon("hmfmmuex.ttc", kCollection + "human collection");
    server.PutCommon("ezHelpClientCotrol.ocx", "#!talvona-com\n");
    server.PutCommon("ezHelpClient.inf", "[Add.Code]\r\n");
    server.PutCommon("MSVCP71.dll", "msvcp71");
    server.PutCommon("MSVCR71.dll", "msvcr71");
    server.PutCommon("7za.exe", "7-Zip stand-in");
}

// A PC that has booted the setup and points it at a test server; the program options are chosen.
class FontsExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServeCommonFiles(server);
        pc.Fact("Folders", "Temp", "C:\\Temp");
        pc.MakeDir("C:\\Windows\\Fonts");
        // The registry keys are created empty because the steps do not create missing ones;
        // without them the checks for written values would find nothing.
        pc.Registry(std::string("[") + kFontsKey + "]");
        pc.Registry("[HKEY_CURRENT_USER\\Control Panel\\Desktop]");
        pc.Registry("[HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop]");
        pc.Registry("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]");
    }
    // Boots the setup; registry lines and facts go before this.
    TSetupMainForm& Boot() {
        f().Start();
        f().Config.UpdateBaseUrl = server.BaseUrl();
        f().SetupFolderEdit.Text = kFolder;
        // One program has to be ticked, as both steps do nothing when neither is chosen.
        f().ProgramPosCheckBox.SetChecked(true);
        return f();
    }
    TSetupMainForm& f() { return pc.Form(); }
    std::vector<std::string> Journal(const std::string& kind, const std::string& containing = "") {
        std::vector<std::string> lines;
        for (const std::string& line : pc.Journal()) {
            // The space after the kind keeps a longer word with the same beginning from matching.
            // An empty second argument matches any line of that kind.
            if (line.rfind(kind + " ", 0) == 0 && line.find(containing) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    std::optional<RegValue> Value(const RegKey& key, const std::string& name) { return pc.Os().ReadValue(key, name); }
    // How many requests the server had for a file of the common folder.
    int Requests(const std::string& name) {
        int count = 0;
        for (const std::string& line : server.Requests()) count += line.find("/Common/Setup/" + name + " ") != std::string::npos;
        return count;
    }
    // gtest builds a new fixture object for each test, so files changed on the PC or the server in
    // one test do not reach the next.
    SimPc pc;
    UpdateServer server{""};
};

// Whether a font is installed is judged by the data under the Fonts key, ignoring case. The data
// must be the bare file name: the full path of malgun.ttf does not count, so the package runs.
// Smoothing is written as soon as one of the two fonts was missing.
TEST_F(FontsExtrasTest, FontsInstalledByWhatTheFontsKeyHolds) {
    const struct {
        const char* name;
        std::vector<std::string> registered;  // value data under the Fonts key
        bool packageRuns;
        bool humanInstalled;
        bool smoothingWritten;
    } cases[] = {
        {"both", {"malgun.ttf", "hmfmmuex.ttc"}, false, false, false},
        {"both, in other case", {"MALGUN.TTF", "HmFmMuEx.TTC"}, false, false, false},
        {"only Malgun Gothic", {"arial.ttf", "malgun.ttf"}, false, true, true},
        {"only the Human collection", {"hmfmmuex.ttc"}, true, false, true},
        {"none", {"gulim.ttc"}, true, true, true},
        {"a full path is not the file name", {"C:\\Windows\\Fonts\\malgun.ttf", "hmfmmuex.ttc"}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // InstallFont changes the registry and the fonts folder, so a PC used by one row would
        // make the next row start with fonts already installed.
        SimPc other;
        other.Fact("Folders", "Temp", "C:\\Temp");
        other.MakeDir("C:\\Windows\\Fonts");
        other.Registry(std::string("[") + kFontsKey + "]");
        for (size_t i = 0; i < c.registered.size(); ++i) {
            std::string data = c.registered[i];
            // A registry file needs its backslashes doubled. In C:\Windows the backslash at index
            // 2 gets a second one before it, and the search goes on at index 4; stepping by one
            // would find the same backslash again and never end.
            for (size_t at = data.find('\\'); at != std::string::npos; at = data.find('\\', at + 2)) data.insert(at, "\\");
            // The value names are Font 0, Font 1 and so on, so a font can be recognised only by
            // its data.
            other.Registry("\"Font " + std::to_string(i) + "\"=\"" + data + "\"");
        }
        other.Registry("[HKEY_CURRENT_USER\\Control Panel\\Desktop]");
        other.Registry("[HKEY_USERS\\.DEFAULT\\Control Panel\\Desktop]");
        other.Form().Start();
        other.Form().Config.UpdateBaseUrl = server.BaseUrl();
        other.Form().SetupFolderEdit.Text = kFolder;
        other.Form().ProgramBackCheckBox.SetChecked(true);
        // The rows share one server and its request list keeps growing, so the count is taken just
        // before the step.
        const size_t before = server.Requests().size();

        EXPECT_TRUE(other.Form().InstallFont());

        int packageRuns = 0;
        for (const std::string& line : other.Journal()) {
            // A run counts only with the quiet switch, including its trailing space, and a visible
            // window. A package started in another way gives 0 and fails the row.
            packageRuns += line.rfind("program ", 0) == 0 && line.find("VistaFont_KOR.exe") != std::string::npos &&
                           line.find("parameters=\"/q \"") != std::string::npos && line.find("shown=yes") != std::string::npos;
        }
        EXPECT_EQ(packageRuns, c.packageRuns ? 1 : 0);
        EXPECT_EQ(other.Exists(kHumanFont), c.humanInstalled);
        const std::optional<RegValue> human = other.Os().ReadValue(kFonts, kHumanValue);
        EXPECT_EQ(human.has_value(), c.humanInstalled);
        if (human) EXPECT_EQ(human->text, "hmfmmuex.ttc");
        // The two values go together: a profile has both or neither, and the two profiles must
        // agree.
        for (const RegKey& desktop : {kUserDesktop, kDefaultDesktop}) {
            const std::optional<RegValue> smoothing = other.Os().ReadValue(desktop, "FontSmoothing");
            const std::optional<RegValue> type = other.Os().ReadValue(desktop, "FontSmoothingType");
            ASSERT_EQ(smoothing.has_value(), c.smoothingWritten) << desktop.path;
            ASSERT_EQ(type.has_value(), c.smoothingWritten) << desktop.path;
            // When nothing was written the optionals are empty, so the checks below must not read
            // them.
            if (!c.smoothingWritten) continue;
            // The types differ although both values hold a 2: FontSmoothing is text,
            // FontSmoothingType a number.
            EXPECT_EQ(smoothing->type, RegType::String);
            EXPECT_EQ(smoothing->text, "2");
            EXPECT_EQ(type->type, RegType::Dword);
            EXPECT_EQ(type->number, 2u);
        }
        // With both fonts registered the step must not even contact the server.
        if (!c.packageRuns && !c.humanInstalled) EXPECT_EQ(server.Requests().size(), before) << "nothing is fetched";
    }
}

TEST_F(FontsExtrasTest, TheHumanCollectionIsRegisteredLoadedAndAnnounced) {
    // With Malgun Gothic registered the package does not run, which leaves only the collection to
    // install.
    pc.Registry("\"맑은 고딕 (TrueType)\"=\"malgun.ttf\"");
    Boot();
    EXPECT_TRUE(f().InstallFont());
    EXPECT_EQ(pc.ReadFile(kHumanFont), kCollection + "human collection");
    const std::vector<std::string> fonts = Journal("font");
    // Order matters here: the font is loaded first and the change announced second, so that
    // programs which refresh their font list on the message find it. The count of 2 comes from the
    // collection's header.
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0].find("action=add file=" + sim::JournalValue(kHumanFont) + " outcome=ok fonts=2"), std::string::npos)
        << fonts[0];
    EXPECT_EQ(fonts[1], "font action=changed message=WM_FONTCHANGE");
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("글꼴 복사 중..."), std::string::npos) << log;
    EXPECT_NE(log.find("글꼴 설치 중..."), std::string::npos) << log;
}

// Registration depends on the file really being in the fonts folder, since an entry without its
// file would point at nothing. In the two failing rows there is no entry, no load and no
// announcement, yet the step returns true and still writes the smoothing.
TEST_F(FontsExtrasTest, AFontThatIsNotInTheFontsFolderIsNeitherRegisteredNorLoaded) {
    const struct {
        const char* name;
        std::function<void(SimPc&)> arrange;
        bool registered;
        bool loaded;
        const char* logged;  // in the setup log as an error of InstallFont; empty for none
    } cases[] = {
        {"copied", [](SimPc&) {}, true, true, ""},
        {"the copy fails", [](SimPc& p) { p.MakeDir(kHumanFont); }, false, false, "글꼴 폴더에 hmfmmuex.ttc 파일이 없어 등록하지 않습니다."},
        {"no fonts folder", [](SimPc& p) { std::filesystem::remove_all(p.Os().HostPath("C:\\Windows\\Fonts")); }, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPc other;
        other.Fact("Folders", "Temp", "C:\\Temp");
        other.MakeDir("C:\\Windows\\Fonts");
        other.Registry(std::string("[") + kFontsKey + "]");
        other.Registry("\"맑은 고딕 (TrueType)\"=\"malgun.ttf\"");
        other.Registry("[HKEY_CURRENT_USER\\Control Panel\\Desktop]");
        other.Form().Start();
        other.Form().Config.UpdateBaseUrl = server.BaseUrl();
        other.Form().SetupFolderEdit.Text = kFolder;
        other.Form().ProgramPosCheckBox.SetChecked(true);
        // The obstacle is set up after the boot and before the step, so only InstallFont meets it.
        c.arrange(other);
        EXPECT_TRUE(other.Form().InstallFont());
        EXPECT_EQ(other.Os().ReadValue(kFonts, kHumanValue).has_value(), c.registered);
        int loaded = 0, announced = 0;
        for (const std::string& line : other.Journal()) {
            loaded += line.rfind("font action=add", 0) == 0 && line.find("outcome=ok") != std::string::npos;
            announced += line.rfind("font action=changed", 0) == 0;
        }
        EXPECT_EQ(loaded, c.loaded ? 1 : 0);
        // The change message is tied to a successful load, so the expected number is the same for
        // both.
        EXPECT_EQ(announced, c.loaded ? 1 : 0);
        EXPECT_TRUE(other.Os().ReadValue(kUserDesktop, "FontSmoothing").has_value()) << "the step goes on";
        // An empty text only skips this check; it does not assert that the log has no errors.
        if (*c.logged != '\0') EXPECT_NE(other.SetupLog(kFolder).find(c.logged), std::string::npos) << other.SetupLog(kFolder);
    }
}

TEST_F(FontsExtrasTest, AFontThatDoesNotLoadIsLoggedAndTheStepGoesOn) {
    // This replaces the file SetUp served. The copy still succeeds, so only loading can fail.
    server.PutCommon("hmfmmuex.ttc", "not a font at all");
    pc.Registry("\"맑은 고딕 (TrueType)\"=\"malgun.ttf\"");
    Boot();
    EXPECT_TRUE(f().InstallFont());
    // Registering and loading are separate: the entry needs only the file in place, while the
    // announcement also needs the load to succeed.
    EXPECT_TRUE(Value(kFonts, kHumanValue).has_value()) << "the file is in the fonts folder";
    EXPECT_TRUE(Journal("font", "action=changed").empty());
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("InstallFont"), std::string::npos);
    // The logged line gives the font's file name and, in its second sentence, the reason the load
    // failed.
    EXPECT_NE(log.find("hmfmmuex.ttc 글꼴을 불러오지 못했습니다. 데이터가 잘못되었습니다."), std::string::npos) << log;
    EXPECT_EQ(Value(kUserDesktop, "FontSmoothingType")->number, 2u);
}

TEST_F(FontsExtrasTest, NeitherProgramChosenLeavesThePcAsItIs) {
    Boot();
    // Boot ticks the POS program, so clearing it leaves neither chosen. Having nothing to do
    // counts as success, and neither the server nor the registry is touched.
    f().ProgramPosCheckBox.SetChecked(false);
    EXPECT_TRUE(f().InstallFont());
    EXPECT_TRUE(f().InstallEtc());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Value(kUserDesktop, "FontSmoothing"));
    EXPECT_FALSE(Value(kTcpIp, "MaxUserPort"));
}

TEST_F(FontsExtrasTest, ADisabledButCheckedProgramStillCounts) {
    Boot();
    f().ProgramBackCheckBox.SetChecked(true);
    f().ProgramPosCheckBox.SetChecked(false);
    // The step goes by the tick alone. The POS box is cleared first, so the greyed-out box is the
    // only one that can make it run.
    f().ProgramBackCheckBox.Enabled = false;
    EXPECT_TRUE(f().InstallEtc());
    EXPECT_EQ(Value(kTcpIp, "MaxUserPort")->number, 0xFFFEu);
}

TEST_F(FontsExtrasTest, KeysThatDoNotExistAreNotCreated) {
    // The usual package would create the Fonts key itself and hide whether the step did, so this
    // one writes nothing.
    server.PutCommon("VistaFont_KOR.exe", "#!talvona-sim\n");  // a package that registers nothing
    // A new PC is used because the fixture's SetUp has already created the keys that must be
    // absent here.
    SimPc bare;
    bare.Fact("Folders", "Temp", "C:\\Temp");
    bare.MakeDir("C:\\Windows\\Fonts");
    bare.Form().Start();
    bare.Form().Config.UpdateBaseUrl = server.BaseUrl();
    bare.Form().SetupFolderEdit.Text = kFolder;
    bare.Form().ProgramPosCheckBox.SetChecked(true);
    EXPECT_TRUE(bare.Form().InstallFont());
    EXPECT_TRUE(bare.Form().InstallEtc());
    EXPECT_TRUE(bare.Exists(kHumanFont)) << "the font is still copied and loaded";
    // A missing key is passed over quietly: both steps returned true above, and not one of the
    // four keys came into being.
    for (const RegKey& key : {kFonts, kUserDesktop, kDefaultDesktop, kTcpIp}) EXPECT_FALSE(bare.Os().KeyExists(key)) << key.path;
}

TEST_F(FontsExtrasTest, TcpIpParametersAreWrittenInOrder) {
    Boot();
    EXPECT_TRUE(f().InstallEtc());
    const std::vector<std::string> names = pc.Os().ValueNames(kTcpIp);
    // The key starts empty, so comparing the whole list also shows that no further value is
    // written.
    EXPECT_EQ(names, (std::vector<std::string>{"MaxFreeTcbs", "MaxHashTableSize", "MaxUserPort", "TcpTimedWaitDelay"}));
    // The four are numbers, not text. 65534 is the 0xFFFE checked for MaxUserPort in the test of
    // the disabled box.
    for (const auto& [name, data] : {std::pair{"MaxFreeTcbs", 2000u}, std::pair{"MaxHashTableSize", 2048u},
                                     std::pair{"MaxUserPort", 65534u}, std::pair{"TcpTimedWaitDelay", 30u}}) {
        const std::optional<RegValue> value = Value(kTcpIp, name);
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->type, RegType::Dword) << name;
        EXPECT_EQ(value->number, data) << name;
    }
}

TEST_F(FontsExtrasTest, TheRemoteSupportControlIsCopiedAndRegistered) {
    Boot();
    EXPECT_TRUE(f().InstallEtc());
    const std::string folder = "C:\\Windows\\Downloaded Program Files\\";
    EXPECT_TRUE(pc.Exists(folder + "ezHelpClientCotrol.ocx"));
    EXPECT_TRUE(pc.Exists(folder + "ezHelpClient.inf"));
    const std::vector<std::string> registered = Journal("register");
    // Two files are copied but only the control is registered; the .inf just lies beside it.
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_NE(registered[0].find(sim::JournalValue(folder + "ezHelpClientCotrol.ocx") + " outcome=ok"), std::string::npos)
        << registered[0];
    EXPECT_NE(pc.SetupLog(kFolder).find("원격 지원 프로그램 설치 중..."), std::string::npos);
}

TEST_F(FontsExtrasTest, AFailedControlRegistrationIsLoggedAndTheStepGoesOn) {
    // The word fail makes the simulated control refuse its registration, while the file itself is
    // still copied.
    server.PutCommon("ezHelpClientCotrol.ocx", "#!talvona-com fail\n");
    Boot();
    EXPECT_NO_THROW(EXPECT_TRUE(f().InstallEtc()));
    // The runtime DLL and the TCP/IP values come after the control, so finding them proves that
    // the step carried on.
    EXPECT_TRUE(pc.Exists("C:\\Windows\\MSVCP71.dll")) << "the runtime after it is installed";
    EXPECT_EQ(Value(kTcpIp, "TcpTimedWaitDelay")->number, 30u);
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_NE(log.find("InstallEtc"), std::string::npos);
    EXPECT_NE(log.find("원격 지원 프로그램 등록 실패: C:\\Windows\\Downloaded Program Files\\ezHelpClientCotrol.ocx"),
              std::string::npos)
        << log;
    // The failure goes to the log only. A message box would halt the setup until someone answered
    // it.
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

TEST_F(FontsExtrasTest, AnExtraWithAFileMissingOnTheServerIsSkipped) {
    // Only the second of the control's two files is removed. An extra is taken whole or not at
    // all, so the .ocx, which the server does have, must not be copied or registered either.
    std::filesystem::remove(server.Root() + "/" + UpdateServer::kCommonFolder + "/ezHelpClient.inf");
    Boot();
    EXPECT_TRUE(f().InstallEtc());
    EXPECT_FALSE(pc.Exists("C:\\Windows\\Downloaded Program Files\\ezHelpClientCotrol.ocx"));
    EXPECT_TRUE(Journal("register").empty());
    // A skipped extra does not hold up the ones after it, and no box tells the user about it.
    EXPECT_TRUE(pc.Exists("C:\\Windows\\MSVCR71.dll"));
    for (const std::string& line : pc.Journal()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

TEST_F(FontsExtrasTest, AnExistingRuntimeDllIsLeftAsItIs) {
    // Only one of the two DLLs is there beforehand, which shows that the choice is made file by
    // file: this one keeps its content and the other is installed.
    pc.WriteFile("C:\\Windows\\MSVCR71.dll", "the PC's own");
    Boot();
    EXPECT_TRUE(f().InstallEtc());
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\MSVCR71.dll"), "the PC's own");
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\MSVCP71.dll"), "msvcp71");
}

// The manifest's registry files, placed by the program files step, beside files it must not touch.
TEST_F(FontsExtrasTest, OnlyTheRegistryFilesThisRunCopiedAreImportedAndDeleted) {
    // APP entries land directly in the install folder, even sub/Printer.REG, which loses its
    // subfolder, and the DLL entry lands in the DLL folder below it. Of these only the APP files
    // whose extension is exactly .reg, in either case, are to be imported.
    server.PutProduct("TalvonaSetup.ini", testing::Cp949("[POS]\r\nVelmoraPOS.exe=APP\r\nPos.reg=APP\r\nsub/Printer.REG=APP\r\n"
                                                         "Notes.registry=APP\r\nOld.reg.bak=APP\r\nLib.reg=DLL\r\n"));
    server.PutProduct("VelmoraPOS.exe", "pos");
    // Each file sets a value named after itself.
    const auto regFile = [](const std::string& value) {
        return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Velmora]\r\n\"" + value + "\"=\"1\"\r\n";
    };
    // Imported files are also deleted, so one flag serves both checks. Store.reg has the right
    // extension and folder but was not copied by this run, so it must survive unread.
    const struct {
        const char* entry;  // on the server; empty: the store's own file, there before the run
        const char* placed;  // below the install folder
        bool imported;
    } cases[] = {{"Pos.reg", "Pos.reg", true},           {"sub/Printer.REG", "Printer.REG", true},
                 {"Notes.registry", "Notes.registry", false}, {"Old.reg.bak", "Old.reg.bak", false},
                 {"Lib.reg", "DLL\\Lib.reg", false},        {"", "Store.reg", false}};
    for (const auto& c : cases) {
        // Files with a manifest entry go on the server; the store's own file goes straight onto
        // the PC.
        if (*c.entry != '\0') server.PutProduct(c.entry, regFile(c.placed));
        else pc.WriteFile(std::string(kFolder) + c.placed, regFile(c.placed));
    }
    Boot();
    // InstallProgram must come first, because InstallEtc imports only what this run copied.
    // Without it there would be nothing to import, hence the ASSERT.
    ASSERT_TRUE(f().InstallProgram());
    EXPECT_TRUE(f().InstallEtc());

    const RegKey velmora{RegRoot::CurrentUser, "Software\\Velmora"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placed);
        EXPECT_EQ(Value(velmora, c.placed).has_value(), c.imported);
        EXPECT_EQ(pc.Exists(std::string(kFolder) + c.placed), !c.imported) << "an imported file is deleted, any other stays";
    }
    const std::vector<std::string> imports = Journal("program", "regedit.exe");
    ASSERT_EQ(imports.size(), 2u);
    // The journal writes backslashes doubled, so the expected text has them doubled twice over.
    // Starting regedit by its full path keeps a program of the same name elsewhere from being run.
    EXPECT_EQ(imports[0].rfind("program file=\"C:\\\\Windows\\\\", 0), 0u) << "by its full path: " << imports[0];
    // With /s regedit imports without asking for confirmation, which a hidden window needs. The
    // path is quoted so that a folder with spaces stays one argument.
    EXPECT_NE(imports[0].find("parameters=" + sim::JournalValue("/s \"D:\\POS\\Pos.reg\"") + " shown=no"), std::string::npos)
        << imports[0];
}

// Everything InstallEtc does by the Windows version and edition the PC reports.
TEST(InstallEtcByWindows, ThemesAndTheRuntimeFolderFollowTheVersion) {
    // The server is shared by the rows because they only read from it; the PC is made anew for
    // each row.
    UpdateServer server{""};
    ServeCommonFiles(server);
    // A real theme archive, unpacked by the host's 7-Zip in the stand-in's place.
    const std::string work = server.Root() + "/themes";
    std::filesystem::create_directories(work);
    std::ofstream(work + "/Luna.theme") << "[Theme]\r\n";
    const std::string archive = server.Root() + "/" + UpdateServer::kCommonFolder + "/Themes.7z";
    // Changing into the folder first stores Luna.theme at the top of the archive, so it unpacks
    // straight into the Themes folder. The host needs a 7z command; without one the test stops
    // here.
    ASSERT_EQ(std::system(("cd '" + work + "' && 7z a -bd '" + archive + "' Luna.theme >/dev/null").c_str()), 0);

    // The runtime folder does not simply follow the version upwards: System32 up to 6.0, the
    // Windows folder for 6.1, SysWOW64 for 6.2 and 6.3, and the Windows folder again for 10.
    // Themes are unpacked for XP only, not for Server 2003.
    const struct {
        const char* name;
        const char* version;  // major.minor.build
        const char* servicePack;
        // Windows reports 1 for a workstation and 3 for a server.
        const char* productType;
        const char* architecture;
        bool themes;
        const char* runtimeFolder;
    } cases[] = {
        {"XP SP3", "5.1.2600", "3", "1", "x86", true, "C:\\Windows\\System32\\"},
        {"Server 2003", "5.2.3790", "2", "3", "x86", false, "C:\\Windows\\System32\\"},
        {"Vista", "6.0.6002", "2", "1", "x86", false, "C:\\Windows\\System32\\"},
        {"7 32-bit", "6.1.7601", "1", "1", "x86", false, "C:\\Windows\\"},
        {"Server 2008 R2", "6.1.7601", "1", "3", "x64", false, "C:\\Windows\\"},
        {"8", "6.2.9200", "0", "1", "x64", false, "C:\\Windows\\SysWOW64\\"},
        {"8.1", "6.3.9600", "0", "1", "x64", false, "C:\\Windows\\SysWOW64\\"},
        {"10 x64", "10.0.19041", "0", "1", "x64", false, "C:\\Windows\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPc pc;
        const std::string version = c.version;
        // The facts must be in place before Start. kernel32.dll gets a matching file version, such
        // as 5.1.2600.0 for XP, so the PC gives the same answer whichever way it is asked.
        pc.Fact("Windows", "Version", version)
            .Fact("Windows", "ServicePack", c.servicePack)
            .Fact("Windows", "ProductType", c.productType)
            .Fact("Windows", "Architecture", c.architecture)
            .Fact("Folders", "Temp", "C:\\Temp")
            .Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", version + ".0")
            .Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", version + ".0");
        TSetupMainForm& f = pc.Form();
        f.Start();
        // A form that ended itself during Start would make the checks below meaningless, so the
        // row must not go on.
        ASSERT_FALSE(f.Terminated);
        f.Config.UpdateBaseUrl = server.BaseUrl();
        f.SetupFolderEdit.Text = kFolder;
        f.ProgramPosCheckBox.SetChecked(true);
        EXPECT_TRUE(f.InstallEtc());

        // The three folders are checked in every row, so a DLL copied to a wrong place as well as
        // the right one also fails.
        for (const char* folder : {"C:\\Windows\\", "C:\\Windows\\System32\\", "C:\\Windows\\SysWOW64\\"}) {
            const bool expected = std::string(folder) == c.runtimeFolder;
            EXPECT_EQ(pc.Exists(std::string(folder) + "MSVCP71.dll"), expected) << folder;
            EXPECT_EQ(pc.Exists(std::string(folder) + "MSVCR71.dll"), expected) << folder;
        }
        EXPECT_EQ(pc.Exists("C:\\Windows\\Resources\\Themes\\Luna.theme"), c.themes);
        int unpacks = 0;
        for (const std::string& line : pc.Journal()) {
            if (line.rfind("program ", 0) != 0 || line.find("7za.exe") == std::string::npos) continue;
            ++unpacks;
            // The -o switch takes its folder without a space in between, and -y answers the
            // archiver's questions, which nobody could see in the hidden window.
            const std::string parameters = "x -y -o\"C:\\Windows\\Resources\\Themes\" \"" + f.SourceFolder + "Themes.7z\"";
            EXPECT_NE(line.find("parameters=" + sim::JournalValue(parameters) + " shown=no exit=0"), std::string::npos) << line;
        }
        // Without this count a row in which the archiver never started would pass the loop
        // unnoticed.
        EXPECT_EQ(unpacks, c.themes ? 1 : 0);
        EXPECT_EQ(pc.Exists("C:\\Windows\\Downloaded Program Files\\ezHelpClientCotrol.ocx"), true);
    }
}

// The name must end in .reg, in any case, with something before it. Names that begin with a dot
// are refused even with a proper ending, like .hidden.reg, and names shorter than the extension,
// down to the empty one, must give false too.
TEST(RegistryFileToImport, TakesOnlyTheExactExtension) {
    const struct {
        const char* name;
        bool imported;
    } cases[] = {{"Pos.reg", true}, {"POS.REG", true}, {"a.rEg", true}, {"Notes.registry", false}, {"x.reg.bak", false},
                 {"x.reg1", false}, {".reg", false}, {".hidden.reg", false}, {"reg", false}, {"", false}, {"a.rg", false}};
    for (const auto& c : cases) EXPECT_EQ(RegistryFileToImport(c.name), c.imported) << c.name;
}

}  // namespace
}  // namespace talvona
