/*
 * Runs InstallVanModule from end to end for virtual-terminal packages, and for the fetches that
 * can fail on the way. Each test first puts archives on the simulated update server, then boots
 * the form, chooses a VAN and a reader, and runs the step. The outcome is read from the simulated
 * PC: its files, its registry and the journal of started programs and message boxes. The simulated
 * setup programs are small scripts, so what is tested is how they are started, shown and deleted,
 * not what a real one does.
 */
#include "install/van_fixture.h"

namespace talvona {
namespace {

using testing::Archive;
using testing::kFolder;
using testing::kRecord;
using testing::VanModuleTest;

// A program of a virtual-terminal package: leaves a trace of its run in C:\ran\.
std::string Program(const std::string& name) { return "#!talvona-sim\nfile C:\\ran\\" + name + "\n"; }

// folder is where the package has to be unpacked. A program in programs but not in run must not be
// started, and one not in deleted must still be there afterwards.
struct VCatCase {
    const char* name;
    TVanType van;
    const char* folder;
    std::vector<std::string> programs;  // in the package
    std::vector<std::string> run;       // "file shown|hidden", in order
    std::vector<std::string> deleted;
    const char* answer;                 // to the KICC question, or nothing
};

void PrintTo(const VCatCase& c, std::ostream* out) { *out << c.name; }

// VanModuleTest is already a fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class VanVCatTest : public VanModuleTest, public ::testing::WithParamInterface<VCatCase> {};

// One body serves all operators: it unpacks, compares the programs started with their order and
// visibility, checks which files are left, and makes sure the ordinary module package was neither
// recorded nor requested.
TEST_P(VanVCatTest, RunsTheOperatorsSetupProgramsWithTheirSwitches) {
    const VCatCase& c = GetParam();
    const std::string shortName = VanShortNames[static_cast<size_t>(c.van)];
    // VCat.ini goes into each package, so the unpack folder can be checked even for Daou, whose
    // package has no program.
    std::map<std::string, std::string> files = {{"VCat.ini", "x"}};
    for (const std::string& program : c.programs) files[program] = Program(program);
    if (c.van == TVanType::vanSmartro) files["SmtSndRcvVCATDLL.dll"] = "library";
    server.PutCommon(shortName + "_VCat.7z", Archive(files));
    // The answer has to be scripted before the install step asks its question. An empty answer
    // leaves the script out.
    if (*c.answer != '\0') pc.Script(std::string("answer ") + c.answer + "\n");
    TSetupMainForm& f = Boot();
    f.DotNet45Installed = true;
    // Reader 1 is the virtual terminal; reader 0, used in the failure cases below, takes the
    // ordinary module package.
    Choose(f, c.van, 1);
    ASSERT_TRUE(f.InstallVanModule());

    EXPECT_TRUE(pc.Exists(std::string(c.folder) + "VCat.ini"));
    std::vector<std::string> run;
    // The outer loop goes over the journal, so run is in the order of starting and not in the
    // order of the package.
    for (const std::string& line : Journal("program")) {
        for (const std::string& program : c.programs) {
            // The program itself (file="...\\name") or the package msiexec is given (\"...\\name\").
            if (line.find("\\\\" + program + "\"") != std::string::npos || line.find("\\\\" + program + "\\\"") != std::string::npos) {
                // The journal writes each backslash doubled. The search text begins with that pair
                // and ends with the closing quote, so it matches a whole file name and not the
                // tail of a longer one. Journal lines for programs outside the package match
                // nothing and are skipped.
                run.push_back(program + (line.find("shown=yes") != std::string::npos ? " shown" : " hidden"));
            }
        }
    }
    EXPECT_EQ(run, c.run);
    for (const std::string& program : c.programs) {
        // Checks both directions: a listed program must be gone and an unlisted one must remain,
        // such as EzMSR2.exe when the question was answered with no.
        const bool gone = std::find(c.deleted.begin(), c.deleted.end(), program) != c.deleted.end();
        EXPECT_EQ(pc.Exists(std::string(c.folder) + program), !gone) << program;
    }
    EXPECT_EQ(pc.ReadFile(kRecord), "") << "no module package with the virtual terminal";
    ASSERT_TRUE(Marker());
    const std::vector<std::string> requests = server.Requests();
    // The slash and the full extension keep the search exact: "/KIS.7z" is not found in a request
    // for KIS_VCat.7z.
    EXPECT_EQ(requests.end(), std::find_if(requests.begin(), requests.end(), [&](const std::string& r) {
                  return r.find("/" + shortName + ".7z") != std::string::npos;
              })) << "the module package is not fetched";
}

// KICC has two rows because the answer decides whether EzMSR2.exe runs and is then deleted. KFTC
// and KOVAN leave their program in place, and KOVAN unpacks into a folder of its own. KSNET brings
// an .msi, the case for the second form of the file name matched above.
INSTANTIATE_TEST_SUITE_P(
    Cases, VanVCatTest,
    ::testing::Values(
        VCatCase{"Daou", TVanType::vanDaou, "D:\\POS\\", {}, {}, {}, ""},
        VCatCase{"Jtnet", TVanType::vanJTNET, "D:\\POS\\", {"tPayDaemon.exe"}, {"tPayDaemon.exe hidden"}, {"tPayDaemon.exe"}, ""},
        VCatCase{"Kcp", TVanType::vanKCP, "D:\\POS\\", {"NHNKCPSecurePOS.exe"}, {"NHNKCPSecurePOS.exe hidden"}, {"NHNKCPSecurePOS.exe"}, ""},
        VCatCase{"Kftc", TVanType::vanKFTC, "D:\\POS\\", {"KFTCOneCAP_Setup.exe"}, {"KFTCOneCAP_Setup.exe shown"}, {}, ""},
        VCatCase{"KiccReaderNo", TVanType::vanKICC, "D:\\POS\\", {"EasyCard2.exe", "EzMSR2.exe"}, {"EasyCard2.exe hidden"},
                 {"EasyCard2.exe"}, "no"},
        VCatCase{"KiccReaderYes", TVanType::vanKICC, "D:\\POS\\", {"EasyCard2.exe", "EzMSR2.exe"},
                 {"EasyCard2.exe hidden", "EzMSR2.exe hidden"}, {"EasyCard2.exe", "EzMSR2.exe"}, "yes"},
        VCatCase{"Kis", TVanType::vanKIS, "D:\\POS\\", {"KisAgent_Setup.exe"}, {"KisAgent_Setup.exe shown"}, {"KisAgent_Setup.exe"}, ""},
        VCatCase{"Koces", TVanType::vanKOCES, "D:\\POS\\", {"KocesICPosUp.exe"}, {"KocesICPosUp.exe shown"}, {"KocesICPosUp.exe"}, ""},
        VCatCase{"Kovan", TVanType::vanKOVAN, "C:\\KOVAN\\", {"AutoUpdate.exe"}, {"AutoUpdate.exe hidden"}, {}, ""},
        VCatCase{"Ksnet", TVanType::vanKSNET, "D:\\POS\\", {"KSCAT_Setup.msi"}, {"KSCAT_Setup.msi shown"}, {"KSCAT_Setup.msi"}, ""},
        VCatCase{"Nice", TVanType::vanNICE, "D:\\POS\\", {"NVCATsetup.exe"}, {"NVCATsetup.exe hidden"}, {"NVCATsetup.exe"}, ""},
        VCatCase{"Smartro", TVanType::vanSmartro, "D:\\POS\\", {"smartrovcatsetup.exe"}, {"smartrovcatsetup.exe hidden"},
                 {"smartrovcatsetup.exe"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// FDK has its own test because its result is a registry setting for the current user and not a
// program run.
TEST_F(VanModuleTest, FdkWritesItsHotKeySetting) {
    server.PutCommon("FDK_VCat.7z", Archive({{"FDK.dll", "x"}}));
    TSetupMainForm& f = Boot();
    Choose(f, TVanType::vanFDK, 1);
    ASSERT_TRUE(f.InstallVanModule());
    const RegKey key{RegRoot::CurrentUser, "SOFTWARE\\FirstData\\Module\\Common\\HotKey_Confirm"};
    // Stops the test if the value is absent, since the next line dereferences the result.
    ASSERT_TRUE(pc.Os().ReadValue(key, "DATA"));
    EXPECT_EQ(pc.Os().ReadValue(key, "DATA")->text, "1B");
    EXPECT_EQ(pc.Os().ReadValue(key, "Description")->text, "단축키 확인(입력은 hex 스타일), 값은 GetAsyncKeyState() 참조)");
}

// The library must be moved and not copied: it is present in the DLL folder and no longer where
// the package was unpacked.
TEST_F(VanModuleTest, SmartroLibraryMovesIntoTheDllFolder) {
    server.PutCommon("SMARTRO_VCat.7z", Archive({{"smartrovcatsetup.exe", Program("s")}, {"SmtSndRcvVCATDLL.dll", "library"}}));
    TSetupMainForm& f = Boot();
    Choose(f, TVanType::vanSmartro, 1);
    ASSERT_TRUE(f.InstallVanModule());
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "DLL\\SmtSndRcvVCATDLL.dll"), "library");
    EXPECT_FALSE(pc.Exists(std::string(kFolder) + "SmtSndRcvVCATDLL.dll"));
}

// Each fetch that fails stops the step before the previous module is touched.
struct FetchFailureCase {
    const char* name;
    TVanType van;
    int reader;
    const char* missing;   // the common folder's file left out, or nothing
    // Lines placed below [VAN] in the preset file. "KIS=KIS_2024" makes the step ask for
    // KIS_2024.7z instead of KIS.7z.
    const char* vanSection;
    // Only a part of the expected message box, searched for in its journal line.
    const char* message;
    // Whether the module's check box is still ticked after the failure. It stays ticked when the
    // preset file or the virtual-terminal package is what could not be fetched, and is cleared in
    // the other cases.
    bool vanBoxChecked;
};

void PrintTo(const FetchFailureCase& c, std::ostream* out) { *out << c.name; }

class VanFetchFailureTest : public VanModuleTest, public ::testing::WithParamInterface<FetchFailureCase> {};

// Plants an old record and an old module file, lets one fetch or check fail, and expects both to
// be untouched, no new module file, no marker and exactly one message box.
TEST_P(VanFetchFailureTest, LeavesThePreviousModuleAsItWas) {
    const FetchFailureCase& c = GetParam();
    const std::string oldRecord = "[NICE]\r\nNVCAT.dll\r\n";
    for (const char* name : {"KIS.7z", "KIS_VCat.7z", "KIS_2024.7z"}) server.PutCommon(name, Archive({{"KIS.dll", "x"}}));
    // This archive can be downloaded, but its entry name has a colon in it, so the failure comes
    // only when its contents are checked.
    server.PutCommon("Bad.7z", Archive({{"KIS.dll:stream", "x"}}));
    server.PutProduct("TalvonaSetup.ini", std::string("[VAN]\r\n") + c.vanSection);
    // The file is removed after all of them were put on the server, so just this one is missing.
    // The preset file lies in the product folder and the others in the common folder, hence the
    // two branches.
    if (std::string(c.missing) == "TalvonaSetup.ini") {
        std::filesystem::remove(server.Root() + "/" + testing::UpdateServer::kProductFolder + "/TalvonaSetup.ini");
    } else if (*c.missing != '\0') {
        std::filesystem::remove(server.Root() + "/" + testing::UpdateServer::kCommonFolder + "/" + c.missing);
    }
    TSetupMainForm& f = Boot(std::string(c.missing) != "vcredist2008_x86.exe");
    pc.WriteFile(testing::kRecord, oldRecord);
    pc.WriteFile(std::string(testing::kSystem) + "NVCAT.dll", "old module");
    Choose(f, c.van, c.reader);
    EXPECT_FALSE(f.InstallVanModule());
    EXPECT_EQ(pc.ReadFile(kRecord), oldRecord);
    EXPECT_TRUE(pc.Exists(std::string(testing::kSystem) + "NVCAT.dll"));
    EXPECT_FALSE(pc.Exists(std::string(testing::kSystem) + "KIS.dll"));
    EXPECT_FALSE(Marker());
    EXPECT_EQ(f.VanModuleCheckBox.Checked(), c.vanBoxChecked);
    const std::vector<std::string> boxes = Journal("box");
    // Also guards boxes[0] below, which would be out of range if no box had been shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
}

// A missing 7za.exe is reported with the package's name, KIS.7z, not its own. In "UnsafeBaseName"
// the backslashes of the expected text are doubled once more because the journal escapes them. The
// archive with the stream entry gets the general message that the module could not be installed,
// as its download succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, VanFetchFailureTest,
    ::testing::Values(
        FetchFailureCase{"Runtime", TVanType::vanKIS, 0, "vcredist2008_x86.exe", "", "KIS정보통신 VAN 모듈을(를) 설치하지 못했습니다.", false},
        FetchFailureCase{"PresetFile", TVanType::vanKIS, 0, "TalvonaSetup.ini", "", "젠트라 벨모라 파일(TalvonaSetup.ini)을 다운로드", true},
        FetchFailureCase{"SevenZip", TVanType::vanKIS, 0, "7za.exe", "", "KIS정보통신 VAN 모듈 파일(KIS.7z)을 다운로드", false},
        FetchFailureCase{"ModulePackage", TVanType::vanKIS, 0, "KIS.7z", "", "KIS정보통신 VAN 모듈 파일(KIS.7z)을 다운로드", false},
        FetchFailureCase{"MappedPackage", TVanType::vanKIS, 0, "KIS_2024.7z", "KIS=KIS_2024\r\n",
                         "파일(KIS_2024.7z)을 다운로드", false},
        FetchFailureCase{"UnsafeBaseName", TVanType::vanKIS, 0, "", "KIS=..\\..\\KIS\r\n", "파일(..\\\\..\\\\KIS.7z)을 다운로드", false},
        FetchFailureCase{"EntryWithAStream", TVanType::vanKIS, 0, "", "KIS=Bad\r\n", "KIS정보통신 VAN 모듈을(를) 설치하지 못했습니다.", false},
        FetchFailureCase{"VCatPackage", TVanType::vanKIS, 1, "KIS_VCat.7z", "", "KIS정보통신 가상단말기(VCat) 파일(KIS_VCat.7z)을 다운로드",
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
