/*
 * Runs the setup form's VAN module step on a simulated PC and server and checks what it leaves in
 * the system folder, the install folder, the registry, the journal and the record file. A test
 * puts packages, and at times TalvonaSetup.ini, on the server, calls Boot for the form, picks
 * operator and reader with Choose, and runs InstallVanModule. Facts and registry keys are set
 * before Boot, while files already on the PC are written after it. The parameterised suites vary
 * the operator with the reader, or with the Windows version and the runtimes already registered.
 */
#include "install/van_fixture.h"

namespace talvona {
namespace {

using testing::VanModuleTest;
using testing::Archive;
using testing::RuntimeKey;
using testing::kAllRuntimes;
using testing::kFolder;
using testing::kSystem;
using testing::kSource;
using testing::kLibrary;
using testing::kRecord;

// Two states leave the step with nothing to do: the check box as Boot gives it, and the box
// checked with ItemIndex -1, which means no selection. Both count as success, but no request
// reaches the server and no marker is set.
TEST_F(VanModuleTest, UncheckedOrNoOperatorDoesNothing) {
    TSetupMainForm& f = Boot();
    EXPECT_TRUE(f.InstallVanModule());
    f.VanModuleCheckBox.SetChecked(true);
    f.VanModuleComboBox.ItemIndex = -1;
    EXPECT_TRUE(f.InstallVanModule());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Marker());
}

TEST_F(VanModuleTest, InstallsRegistersImportsAndRecordsTheModulePackage) {
    server.PutProduct("TalvonaSetup.ini", "[VAN]\r\nkis=KIS_2024\r\n");
    server.PutCommon("KIS_2024.7z",
                     Archive({{"KIS.ocx", kLibrary},
                              {"KIS.dll", "library"},
                              {"KisSet.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KIS\\Agent]\r\n\"Port\"=\"9188\"\r\n"},
                              {"x.registry.dll", "not a registry file"},
                              {"Interop.KisLib.dll", "interop"},
                              {"KisData/a.txt", "data"}}));
    TSetupMainForm& f = Boot();
    // With this older copy in place, the check below also shows that the step removes an interop
    // library it finds; otherwise not copying one would be enough to pass.
    pc.WriteFile(std::string(kFolder) + "Interop.KisLib.dll", "left from before");
    Choose(f, TVanType::vanKIS, 0);
    ASSERT_TRUE(f.InstallVanModule());

    for (const std::string folder : {kSystem, kFolder}) {
        EXPECT_TRUE(pc.Exists(folder + "KIS.dll")) << folder;
        EXPECT_TRUE(pc.Exists(folder + "KisData\\a.txt")) << folder;
        EXPECT_FALSE(pc.Exists(folder + "Interop.KisLib.dll")) << folder;
    }
    // The journal escapes backslashes, so one backslash of the path is two in the journal and four
    // in this literal.
    EXPECT_TRUE(Journaled("register", "C:\\\\Windows\\\\SysWOW64\\\\KIS.ocx"));
    // The 32-bit setup starts System32's regedit, which WoW64 makes SysWOW64's: the file's keys land in
    // the 32-bit view, as they do for the release on a 64-bit Windows.
    const auto port = pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\KIS\\Agent", RegView::Normal}, "Port");
    ASSERT_TRUE(port) << "the .reg file is imported";
    EXPECT_EQ(port->text, "9188");
    EXPECT_FALSE(pc.Os().KeyExists({RegRoot::LocalMachine, "SOFTWARE\\KIS", RegView::Native64})) << "nothing in the 64-bit view";
    EXPECT_TRUE(Journaled("program", "file=\"C:\\\\Windows\\\\System32\\\\regedit.exe\" parameters=\"/s \\\"C:\\\\Windows\\\\SysWOW64\\\\KisSet.reg"))
        << "regedit by the system folder's path";
    EXPECT_FALSE(Journaled("program", "x.registry.dll"));

    // Every top-level name of the package, in 7-Zip's order, after the section line of the base name; then
    // where each file went in the install folder.
    const std::string record = pc.ReadFile(kRecord);
    EXPECT_EQ(record.rfind("[KIS_2024]\r\n", 0), 0u) << record;
    for (const char* name : {"KIS.ocx\r\n", "KIS.dll\r\n", "KisSet.reg\r\n", "x.registry.dll\r\n", "Interop.KisLib.dll\r\n", "KisData\r\n"}) {
        EXPECT_NE(record.find(std::string("\r\n") + name), std::string::npos) << name;
    }
    for (const char* name : {"KIS.ocx\r\n", "KIS.dll\r\n", "KisSet.reg\r\n", "x.registry.dll\r\n", "Interop.KisLib.dll\r\n"}) {
        EXPECT_NE(record.find(std::string("\r\nD:\\POS\\") + name), std::string::npos) << name;
    }
    EXPECT_EQ(record.find("D:\\POS\\KisData"), std::string::npos) << "folders of the package stay in place";
    // One section line, six top-level names and five placed files make twelve lines; KisData has a
    // name line but no placement line.
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 12);

    ASSERT_TRUE(Marker());
    EXPECT_EQ(Marker()->number, 0xFFFFFFFFu);
    EXPECT_FALSE(f.VanModuleCheckBox.Enabled);
    EXPECT_FALSE(f.VanModuleComboBox.Enabled);
    EXPECT_FALSE(f.VanICComboBox.Enabled);
    EXPECT_TRUE(f.VANList.empty() && f.VANFile.empty());
}

// A package 7-Zip cannot read is named under the step's message, with what is wrong with it.
TEST_F(VanModuleTest, ACorruptPackageIsNamedInTheBox) {
    server.PutProduct("TalvonaSetup.ini", "[VAN]\r\nkis=KIS_2024\r\n");
    const std::string whole = Archive({{"KIS.dll", std::string(100000, 'k')}});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not an archive", "garbage, not 7-Zip"},
        {"cut short", whole.substr(0, whole.size() / 2)},
    };
    TSetupMainForm& f = Boot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.PutCommon("KIS_2024.7z", c.bytes);
        // Both cases share one package name and one form, so a file left under kSource by the
        // previous pass must go, or the second pass could be tried on the old bytes. The result is
        // not checked, so a pass without such a file simply goes on.
        pc.Os().DeleteFile(std::string(kSource) + "KIS_2024.7z");
        Choose(f, TVanType::vanKIS, 0);
        EXPECT_FALSE(f.InstallVanModule());
        const std::vector<std::string> boxes = Journal("box");
        // The test ends here if there is no box, as back() on an empty vector is undefined. The
        // last box is examined because the journal may still hold the one from the earlier pass.
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find("VAN 모듈을(를) 설치하지 못했습니다."), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find("\\r\\nKIS_2024.7z: 7-Zip이 압축 파일을"), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find("파일이 손상되었습니다."), std::string::npos) << boxes.back();
        EXPECT_FALSE(pc.Exists(std::string(kFolder) + "KIS.dll"));
    }
}

// A control of the module that will not register ends the run; the box names the module and its operator
// and says what to do, under the system's words, once the PC is put back.
TEST_F(VanModuleTest, AControlThatWillNotRegisterIsNamedWithItsOperator) {
    server.PutProduct("TalvonaSetup.ini", "[VAN]\r\nkis=KIS_2024\r\n");
    server.PutCommon("KIS_2024.7z", Archive({{"KisPos.ocx", "#!talvona-com fail\n"}, {"KIS.dll", "library"}}));
    TSetupMainForm& f = Boot();
    Choose(f, TVanType::vanKIS, 0);
    // Every other step is taken out, so the button's whole path, including putting the PC back
    // after a failure, runs for the VAN step alone.
    f.Steps.erase(std::remove_if(f.Steps.begin(), f.Steps.end(), [](const TSetupMainForm::InstallStep& s) { return s.name != "InstallVanModule"; }),
                  f.Steps.end());
    f.SetupButtonClick();
    const std::vector<std::string> boxes = Journal("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("title=\"Talvona Setup\""), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("KisPos.ocx: "), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("\\r\\nKIS정보통신 VAN 모듈의 컨트롤(KisPos.ocx)을 등록하지 못했습니다."), std::string::npos)
        << boxes.back();
    EXPECT_NE(boxes.back().find("설치 전 상태로"), std::string::npos) << boxes.back();
    EXPECT_FALSE(pc.Exists(std::string(kSystem) + "KisPos.ocx")) << "put back";
}

// The Korean package name starts as code page 949 bytes in the ini, selects the archive on the
// server, and must return to the same bytes in the record. Comparing the whole file also rules out
// extra lines and a byte order mark.
TEST_F(VanModuleTest, RecordIsExactlyTheSectionAndTheNamesInTheAnsiCodePage) {
    server.PutProduct("TalvonaSetup.ini", testing::Cp949("[VAN]\r\nNICE=나이스\r\n"));
    server.PutCommon("나이스.7z", Archive({{"NVCAT.dll", "x"}}));
    TSetupMainForm& f = Boot();
    Choose(f, TVanType::vanNICE, 0);
    ASSERT_TRUE(f.InstallVanModule());
    EXPECT_EQ(pc.ReadFile(kRecord), testing::Cp949("[나이스]\r\nNVCAT.dll\r\nD:\\POS\\NVCAT.dll\r\n"));
}

// Both folders get the package's VANDriver folder, but the program is started from the system
// folder's copy, which is deleted afterwards. The simulated program creates usb.sys, so that file
// shows that it ran and was not merely journaled.
TEST_F(VanModuleTest, DriverSetupsRunFromTheSystemFolderAndGo) {
    server.PutCommon("KSNET.7z", Archive({{"KSNET.dll", "x"},
                                          {"VANDriver/UsbDriver.exe", "#!talvona-sim\nfile C:\\Drivers\\usb.sys\n"},
                                          {"VANDriver/readme.txt", "x"}}));
    TSetupMainForm& f = Boot();
    Choose(f, TVanType::vanKSNET, 0);
    ASSERT_TRUE(f.InstallVanModule());
    EXPECT_TRUE(pc.Exists("C:\\Drivers\\usb.sys"));
    EXPECT_TRUE(Journaled("program", "C:\\\\Windows\\\\SysWOW64\\\\VANDriver\\\\UsbDriver.exe"));
    EXPECT_FALSE(pc.Exists(std::string(kSystem) + "VANDriver"));
    EXPECT_TRUE(pc.Exists(std::string(kFolder) + "VANDriver\\UsbDriver.exe")) << "the install folder's copy stays";
}

TEST_F(VanModuleTest, SystemFilesOfWindowsAndNewerOnesAreNeitherReplacedNorRecorded) {
    // The versions of the package's files are given for this folder, so the path has to match the
    // place where the step unpacks a package before it compares them.
    const std::string staged = std::string(kSource) + "VANDriver\\";
    pc.Fact("ProtectedFiles", std::string(kSystem) + "mfc42.dll", "yes");
    pc.Fact("FileVersions", std::string(kSystem) + "libeay32.dll", "1.0.2.20");
    pc.Fact("FileVersions", staged + "libeay32.dll", "1.0.1.5");
    pc.Fact("FileVersions", std::string(kSystem) + "msvcr71.dll", "7.10.3052.4");
    pc.Fact("FileVersions", staged + "msvcr71.dll", "7.10.6030.0");
    server.PutCommon("KFTC.7z", Archive({{"mfc42.dll", "package"}, {"libeay32.dll", "package"}, {"msvcr71.dll", "package"},
                                         {"KFTC.dll", "package"}}));
    TSetupMainForm& f = Boot();
    for (const char* name : {"mfc42.dll", "libeay32.dll", "msvcr71.dll"}) pc.WriteFile(std::string(kSystem) + name, "owned");
    Choose(f, TVanType::vanKFTC, 0);
    ASSERT_TRUE(f.InstallVanModule());
    EXPECT_EQ(pc.ReadFile(std::string(kSystem) + "mfc42.dll"), "owned") << "protected by Windows";
    EXPECT_EQ(pc.ReadFile(std::string(kSystem) + "libeay32.dll"), "owned") << "newer than the package's";
    EXPECT_EQ(pc.ReadFile(std::string(kSystem) + "msvcr71.dll"), "package") << "older than the package's";
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "libeay32.dll"), "package") << "the install folder gets the whole package";
    const std::string record = pc.ReadFile(kRecord);
    EXPECT_EQ(record.find("\r\nmfc42.dll"), std::string::npos) << record;
    EXPECT_EQ(record.find("\r\nlibeay32.dll"), std::string::npos) << record;
    EXPECT_NE(record.find("\r\nmsvcr71.dll"), std::string::npos) << record;
    EXPECT_NE(record.find("\r\nKFTC.dll"), std::string::npos) << record;
    EXPECT_NE(record.find("\r\nD:\\POS\\libeay32.dll\r\n"), std::string::npos) << "placed in the install folder";
}

struct ReaderRuleCase {
    const char* name;
    TVanType van;
    int reader;
    const char* moduleFolder;
    // Whether the operator's own leftovers must be gone. It is false for SPC even with reader 2,
    // since the cleaning checked here concerns only JTNET and KIS.
    bool leftoversRemoved;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the struct's
// namespace; without it a failing case would be printed as raw bytes.
void PrintTo(const ReaderRuleCase& c, std::ostream* out) { *out << c.name; }

class VanReaderRuleTest : public VanModuleTest, public ::testing::WithParamInterface<ReaderRuleCase> {};

// Each case starts with the leftovers of both operators, so it also shows that one operator's
// cleaning spares the other's. With JTNET and reader 2, NCPOS.dll goes and both KIS-NAGT folders
// stay; with KIS and reader 2 it is the other way round.
TEST_P(VanReaderRuleTest, ModuleDestinationAndTheReaderAuthenticationClean) {
    const ReaderRuleCase& c = GetParam();
    const std::string shortName = VanShortNames[static_cast<size_t>(c.van)];
    server.PutCommon(shortName + ".7z", Archive({{shortName + ".dll", "x"}}));
    TSetupMainForm& f = Boot();
    pc.WriteFile(std::string(kFolder) + "NCPOS.dll");
    pc.WriteFile(std::string(kSystem) + "KIS-NAGT\\agent.exe");
    pc.WriteFile(std::string(kFolder) + "KIS-NAGT\\agent.exe");
    Choose(f, c.van, c.reader);
    ASSERT_TRUE(f.InstallVanModule());
    EXPECT_TRUE(pc.Exists(std::string(c.moduleFolder) + shortName + ".dll"));
    const bool jtnet = c.van == TVanType::vanJTNET;
    const bool kis = c.van == TVanType::vanKIS;
    EXPECT_EQ(pc.Exists(std::string(kFolder) + "NCPOS.dll"), !(jtnet && c.leftoversRemoved));
    EXPECT_EQ(pc.Exists(std::string(kSystem) + "KIS-NAGT"), !(kis && c.leftoversRemoved));
    EXPECT_EQ(pc.Exists(std::string(kFolder) + "KIS-NAGT"), !(kis && c.leftoversRemoved));
}

INSTANTIATE_TEST_SUITE_P(Cases, VanReaderRuleTest,
                         ::testing::Values(ReaderRuleCase{"JtnetAuthentication", TVanType::vanJTNET, 2, "D:\\POS\\DLL\\", true},
                                           ReaderRuleCase{"JtnetTerminalLink", TVanType::vanJTNET, 0, "D:\\POS\\DLL\\", false},
                                           ReaderRuleCase{"KisAuthentication", TVanType::vanKIS, 2, "D:\\POS\\", true},
                                           ReaderRuleCase{"KisTerminalLink", TVanType::vanKIS, 0, "D:\\POS\\", false},
                                           ReaderRuleCase{"SpcAuthentication", TVanType::vanSPC, 2, "D:\\POS\\", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RuntimeRunCase {
    const char* name;
    TVanType van;
    const char* version;
    const char* architecture;
    std::vector<std::string> installed;
    std::vector<std::string> run;
};

void PrintTo(const RuntimeRunCase& c, std::ostream* out) { *out << c.name; }

class VanRuntimeRunTest : public VanModuleTest, public ::testing::WithParamInterface<RuntimeRunCase> {};

TEST_P(VanRuntimeRunTest, InstallsTheMissingRuntimesInOrder) {
    const RuntimeRunCase& c = GetParam();
    pc.Fact("Windows", "Version", c.version).Fact("Windows", "Architecture", c.architecture);
    pc.Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", c.version);
    pc.Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", c.version);
    for (const std::string& code : c.installed) pc.Registry(RuntimeKey(code));
    // Each runtime registers its product as Windows Installer does, in the 64-bit view on 64-bit Windows.
    const std::string products = "SOFTWARE\\Classes";
    const std::map<std::string, std::string> packages = {
        {"vcredist2005_x86.exe", "F942F94A19C0F79468FD2B85E5E8677B"}, {"vcredist2005sp1_x86.exe", "c1c4f01781cc94c4c8fb1542c0981a2a"},
        {"vcredist2008_x86.exe", "D20352A90C039D93DBF6126ECE614057"}, {"vcredist2015_x86.exe", "47BCE44836B9C5D359C803DB321FE94E"},
        {"Windows8.1-KB2999226-x64.msu", ""},                         {"Windows6.1-KB2999226-x86.msu", ""}};
    // Each fake package is a script that writes its product key when run, so the registry then
    // shows that runtime as installed. The two .msu updates have an empty code and get the script
    // line alone, with no key to write.
    for (const auto& [package, code] : packages) {
        server.PutCommon(package, "#!talvona-sim\n" + (code.empty() ? "" : "[HKEY_LOCAL_MACHINE\\" + products +
                                                                               "\\Installer\\Products\\" + code + "]\n\"ProductName\"=\"x\"\n"));
    }
    const std::string shortName = VanShortNames[static_cast<size_t>(c.van)];
    server.PutCommon(shortName + ".7z", Archive({{shortName + ".dll", "x"}}));
    TSetupMainForm& f = Boot(false);
    Choose(f, c.van, 0);
    ASSERT_TRUE(f.InstallVanModule());
    // The order in run comes from the journal, which the outer loop reads line by line; the map
    // only supplies the names to look for. No package name is part of another, so
    // vcredist2005sp1_x86.exe is not also counted as vcredist2005_x86.exe.
    std::vector<std::string> run;
    for (const std::string& line : Journal("program")) {
        for (const auto& [package, code] : packages) {
            if (line.find(package) != std::string::npos) run.push_back(package);
        }
    }
    EXPECT_EQ(run, c.run);
}

const std::vector<std::string> kNoRuntime = {};
INSTANTIATE_TEST_SUITE_P(
    Cases, VanRuntimeRunTest,
    ::testing::Values(
        RuntimeRunCase{"AllPresent", TVanType::vanKIS, "10.0", "x64",
                       {kAllRuntimes[0], kAllRuntimes[1], kAllRuntimes[2], kAllRuntimes[3]}, kNoRuntime},
        RuntimeRunCase{"NoneOnWindows10", TVanType::vanKIS, "10.0", "x64", {},
                       {"vcredist2005_x86.exe", "vcredist2005sp1_x86.exe", "vcredist2008_x86.exe"}},
        RuntimeRunCase{"Only2005Present", TVanType::vanKIS, "10.0", "x64", {kAllRuntimes[1], kAllRuntimes[2]},
                       {"vcredist2005sp1_x86.exe"}},
        RuntimeRunCase{"NiceOnWindows7Without2015", TVanType::vanNICE, "6.1", "x86", {kAllRuntimes[0], kAllRuntimes[2]}, kNoRuntime},
        RuntimeRunCase{"JtnetOnWindows81x64", TVanType::vanJTNET, "6.3", "x64", {kAllRuntimes[0], kAllRuntimes[2]},
                       {"Windows8.1-KB2999226-x64.msu", "vcredist2015_x86.exe"}},
        RuntimeRunCase{"JtnetOnWindows7x86", TVanType::vanJTNET, "6.1", "x86", {kAllRuntimes[0], kAllRuntimes[2]},
                       {"Windows6.1-KB2999226-x86.msu", "vcredist2015_x86.exe"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
