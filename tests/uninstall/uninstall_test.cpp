// Both forms of the uninstall end to end on a simulated 64-bit Windows 10 with an installation in D:\POS:
// what goes, what stays (the store's data, other products, Windows' own files) and what is left for the
// clean-up batch.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;
namespace fs = std::filesystem;

// Where the simulated disk holds the 32-bit system files. Tests look for files here, while the
// journal shows the program naming System32 for regsvr32, so the two spellings are not
// interchangeable in the checks.
const std::string kSys = "C:\\Windows\\SysWOW64\\";
const std::string kRecord = kSys + "VelmoraVANList.ini";
const std::string kDesktop = "C:\\Users\\Public\\Desktop\\";
const std::string kGroup = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\젠트라\\젠트라 벨모라\\";
// The registry keys below are written without WOW6432Node. HasKey and HasValue pass them on in
// this form, as the 32-bit program sees them, while Reg puts the same keys under WOW6432Node when
// a test fills the registry.
const std::string kProductKey = "SOFTWARE\\Talvona\\Velmora";
const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* kDone = "젠트라 벨모라 프로그램 제거가 완료되었습니다.";
const char* kIncomplete = "젠트라 벨모라 프로그램 제거 도중 일부 파일이 삭제되지 않았습니다.";

// Cutting nine characters drops the leading "SOFTWARE\", so "SOFTWARE\Talvona\Velmora" becomes the
// section [HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Talvona\Velmora]. A key must therefore begin
// with that prefix: another one would lose its first nine characters, and one shorter than that
// makes substr throw.
std::string Reg(const std::string& key) { return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\" + key.substr(9) + "]\r\n"; }

// Holds one simulated PC per test. A test normally calls Install, adds its own files, links or
// locks, calls Run once, and then compares the disk, the registry and the journal with what it
// expects. GoogleTest builds a new fixture object for each test, so nothing carries over from one
// to the next.
class UninstallTest : public ::testing::Test {
protected:
    // An installation in folder, as the install run leaves it, with the store's and others' things around.
    void Install(const std::string& folder, const std::string& commandLineFolder = "") {
        // The folder is used in two roles: as the registered install path here, and as the
        // /uninstall argument unless commandLineFolder gives another. Tests of a refusal pass two
        // different folders to make them disagree. Backslashes inside the quoted registry values
        // must be doubled, which Escaped does.
        pc.Registry(Reg(kProductKey) + "\"ZentraVelmoraPath\"=\"" + Escaped(folder) + "\"\r\n\"Path\"=\"" +
                    Escaped(folder) + "\"\r\n\"SavedOptions\"=\"1\"\r\n")
            .Registry(Reg(kUninstallKey + "\\ZentraVelmora") + "\"DisplayName\"=\"젠트라 벨모라\"\r\n")
            .Registry(Reg(kUninstallKey + "\\OtherShop") + "\"DisplayName\"=\"Other Shop\"\r\n")
            .Registry(Reg(kRunOnceKey))
            .Fact("ProtectedFiles", kSys + "kernel32.dll", "")
            .Fact("OpenWindows", "TMain_F|PosMainForm", "closes")
            .Args({"/uninstall", commandLineFolder.empty() ? folder : commandLineFolder})
            .Script("answer yes");
        // Names are appended directly to the folder, so the folder must end in a backslash.
        // KIS.dll is placed both here and in the system folder, because a VAN file can lie in
        // either.
        for (const char* file : {"Velmora.exe", "VelmoraPOS.exe", "Config.ini", "Grid.ocx", "Bin\\Report.dll",
                                 "Data\\Store.mdf", "Data\\Store_log.ldf", "Log\\Setup_20261215.log", "KIS.dll"}) {
            pc.WriteFile(folder + file);
        }
        // The installed programs' record of what they downloaded names the files the product placed.
        pc.WriteFile(folder + "Download\\DN_FileInfo.ini", "[DOWNLOADINFO]\r\nGrid.ocx=1\r\nReport.dll=1\r\nKIS.dll=1\r\n");
        pc.WriteFile("D:\\Store.txt", "sales");
        pc.WriteFile(kSys + "KIS.dll");
        pc.WriteFile(kSys + "KIS.ocx");
        pc.WriteFile(kSys + "drivers\\kis.sys");
        pc.WriteFile("C:\\Windows\\explorer.exe");
        // Each entry tries a different rule: a plain name, a full path whose case differs from the
        // file's, a folder (drivers exists because kis.sys was written below it), a path that
        // climbs from SysWOW64 to C:\Windows\explorer.exe, and a name on the protected list.
        pc.WriteFile(kRecord, "[KIS]\r\nKIS.dll\r\nC:\\WINDOWS\\SYSWOW64\\KIS.OCX\r\ndrivers\r\n..\\explorer.exe\r\nkernel32.dll\r\n");
        Link(kDesktop + "젠트라 벨모라 POS.lnk", folder + "VelmoraPOS.exe");
        Link(kDesktop + "Other Shop.lnk", "E:\\Other\\Shop.exe");
        // This link's target lies in the Windows folder, so comparing targets with the install
        // folder alone would not recognise it as ours.
        Link(kGroup + "젠트라 벨모라 제거.lnk", "C:\\Windows\\TalvonaSetup.exe");
    }
    static std::string Escaped(const std::string& path) {
        std::string out;
        for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    }
    // The parent folder is the text before the last backslash, so file must be a full path. A
    // failed assertion here only leaves this helper: the test is marked failed but goes on.
    void Link(const std::string& file, const std::string& target) {
        pc.MakeDir(file.substr(0, file.rfind('\\')));
        ShellLink link;
        link.target = target;
        ASSERT_TRUE(pc.Os().SaveShellLink(file, link));
    }
    // FormCreate carries out the whole uninstall from the arguments that Install set, so the run
    // is over when it returns. Everything the run depends on, such as locks and script answers,
    // has to be in place before this call.
    void Run() {
        pc.Form().FormCreate();
        ASSERT_TRUE(pc.Form().Terminated);
    }
    bool HasKey(const std::string& key) { return pc.Os().KeyExists({RegRoot::LocalMachine, key}); }
    bool HasValue(const std::string& key, const std::string& name) {
        return pc.Os().ReadValue({RegRoot::LocalMachine, key}, name).has_value();
    }
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. The space after the kind keeps a longer kind with the same beginning
    // out. Lines keep the journal's order, so index 0 is the earliest.
    std::vector<std::string> Lines(const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : pc.Journal()) {
            if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    // The journal's lines of a kind that mention a text, and the index of the first of them.
    std::vector<std::string> Lines(const std::string& kind, const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& line : Lines(kind)) {
            if (line.find(text) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    // Gives the journal's size when nothing matches. In a check that one index is less than
    // another, a missing first event therefore fails, but a missing second event would pass, so
    // its presence has to be asserted separately.
    size_t FirstIndex(const std::string& kind, const std::string& text) {
        const std::vector<std::string> journal = pc.Journal();
        for (size_t i = 0; i < journal.size(); ++i) {
            if (journal[i].rfind(kind + " ", 0) == 0 && journal[i].find(text) != std::string::npos) return i;
        }
        return journal.size();
    }
    SimPc pc;
};

TEST_F(UninstallTest, RemovesTheInstallationAndNothingElse) {
    Install("D:\\POS\\");
    Run();
    // Bin and Log are folders, so their absence shows that emptied sub-folders are removed along
    // with their files. D:\POS itself has to remain, since Data and Config.ini are kept in it.
    for (const char* gone : {"D:\\POS\\Velmora.exe", "D:\\POS\\VelmoraPOS.exe", "D:\\POS\\Grid.ocx",
                             "D:\\POS\\Bin", "D:\\POS\\Log", "D:\\POS\\KIS.dll"}) {
        EXPECT_FALSE(pc.Exists(gone)) << gone;
    }
    EXPECT_TRUE(pc.Exists("D:\\POS\\Data\\Store.mdf"));
    EXPECT_TRUE(pc.Exists("D:\\POS\\Data\\Store_log.ldf"));
    // The store's configuration stays for the next installation to read back.
    EXPECT_TRUE(pc.Exists("D:\\POS\\Config.ini"));
    EXPECT_EQ(pc.ReadFile("D:\\Store.txt"), "sales");
    // VAN files: ours go, a folder, a name outside the system folder and Windows' protected file stay.
    EXPECT_FALSE(pc.Exists(kSys + "KIS.dll"));
    // The record names this file as C:\WINDOWS\SYSWOW64\KIS.OCX, so its removal also shows that a
    // full path is accepted and that case does not matter.
    EXPECT_FALSE(pc.Exists(kSys + "KIS.ocx"));
    EXPECT_FALSE(pc.Exists(kRecord));
    EXPECT_TRUE(pc.Exists(kSys + "drivers\\kis.sys"));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\explorer.exe"));
    EXPECT_TRUE(pc.Exists(kSys + "kernel32.dll"));
    // Links and registry: ours go, the other product's stay.
    EXPECT_FALSE(pc.Exists(kDesktop + "젠트라 벨모라 POS.lnk"));
    EXPECT_TRUE(pc.Exists(kDesktop + "Other Shop.lnk"));
    EXPECT_FALSE(pc.Exists(kGroup + "젠트라 벨모라 제거.lnk")) << "the removal link starts the copy, not this setup";
    EXPECT_FALSE(HasValue(kProductKey, "ZentraVelmoraPath"));
    EXPECT_FALSE(HasValue(kProductKey, "Path"));
    // Only the two path values are taken out of the product key. A value that is still there also
    // proves that the key as a whole was not deleted.
    EXPECT_TRUE(HasValue(kProductKey, "SavedOptions"));
    EXPECT_FALSE(HasKey(kUninstallKey + "\\ZentraVelmora"));
    EXPECT_TRUE(HasKey(kUninstallKey + "\\OtherShop"));
    // Controls are unregistered by regsvr32 from the system folder, after the suite's programs were asked to end.
    const std::vector<std::string> programs = Lines("program", "regsvr32");
    // One call for each control: Grid.ocx from the install folder and KIS.OCX from the VAN record.
    // The .dll files get none.
    ASSERT_EQ(programs.size(), 2u);
    // A 32-bit program names regsvr32 in the folder GetSystemDirectory gives, which Windows redirects.
    EXPECT_NE(programs[0].find("file=\"C:\\\\Windows\\\\System32\\\\regsvr32.exe\""), std::string::npos) << programs[0];
    // The journal escapes quotes as well as backslashes, so the quoted path on the command line
    // appears as \"D:\\POS\\Grid.ocx\" and the pattern has to carry both.
    EXPECT_NE(programs[0].find("/u /s \\\"D:\\\\POS\\\\Grid.ocx\\\""), std::string::npos) << programs[0];
    EXPECT_NE(programs[1].find("/u /s \\\"C:\\\\Windows\\\\SysWOW64\\\\KIS.OCX\\\""), std::string::npos) << programs[1];
    // TMain_F is the window given in the OpenWindows fact. A program that is still running can
    // keep a control loaded, so it must be asked to close first. The count of two asserted above
    // makes sure that the second index is a real one.
    EXPECT_LT(FirstIndex("message", "TMain_F"), FirstIndex("program", "regsvr32"));
    EXPECT_EQ(Lines("unregister").size(), 2u);
    // Nothing was in use: no batch, only the completion box after the question.
    EXPECT_FALSE(pc.Exists("C:\\Windows\\TalvonaDel.bat"));
    EXPECT_FALSE(HasValue(kRunOnceKey, "TalvonaDel.bat"));
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find(kDone), std::string::npos) << boxes[1];
}

// One way of starting the removal. The name becomes part of the test's name, so it may hold only
// letters and digits. deletedNow is false when the running program is itself the copy in the
// Windows folder, because Windows does not delete the file of a running program.
struct SetupCopyCase {
    const char* name;
    const char* program;  // where the running setup is
    bool deletedNow;
};

class SetupCopyTest : public UninstallTest, public ::testing::WithParamInterface<SetupCopyCase> {};

// The removal's log outlives the install folder and its last box says where it is; the setup's copy in
// the Windows folder goes with the entry that started it, at the next start when it is what runs.
TEST_P(SetupCopyTest, TheLogOutlivesTheRemovalAndTheSetupsCopyGoes) {
    const SetupCopyCase& c = GetParam();
    pc.Fact("Program", "Path", c.program);
    pc.WriteFile(c.program, "setup");
    // In the FromProgramsAndFeatures case this is the same path as c.program, so there is one file
    // on the disk; in the other case there are two, and only the copy in the Windows folder is
    // checked.
    pc.WriteFile("C:\\Windows\\TalvonaSetup.exe", "setup");
    Install("D:\\POS\\");
    Run();
    // Exactly one of two outcomes is accepted: the copy is gone and nothing is scheduled, or it is
    // still there with a single delete-at-restart entry.
    EXPECT_EQ(pc.Exists("C:\\Windows\\TalvonaSetup.exe"), !c.deletedNow);
    EXPECT_EQ(Lines("delete-at-restart", "TalvonaSetup.exe").size(), c.deletedNow ? 0u : 1u);
    const std::string log = pc.Form().CurrentLogFile();
    ASSERT_FALSE(log.empty());
    // The result npos means that the log's path does not begin with the install folder. A log kept
    // there would be lost with the folder.
    EXPECT_EQ(log.rfind("D:\\POS\\", 0), std::string::npos) << log;
    ASSERT_TRUE(pc.Exists(log)) << log;
    EXPECT_NE(pc.ReadFile(log).find("TalvonaSetup.exe"), std::string::npos) << "the copy's removal is logged";
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(kDone), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find(Escaped(log)), std::string::npos) << "the last box names the log: " << boxes.back();
}

INSTANTIATE_TEST_SUITE_P(Starts, SetupCopyTest,
                         ::testing::Values(SetupCopyCase{"FromADownload", "C:\\Setup\\TalvonaSetup.exe", true},
                                           SetupCopyCase{"FromProgramsAndFeatures", "C:\\Windows\\TalvonaSetup.exe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallTest, AJunctionInTheInstallFolderGoesButItsTargetStays) {
    Install("D:\\POS\\");
    pc.WriteFile("D:\\Shared\\Sales\\2026.csv", "receipts");
    pc.MakeDir("D:\\POS\\Bin");
    // Symbolic links on the host stand in for junctions. One lies directly in the install folder
    // and one a level deeper, so both the top level and the descent into sub-folders meet a link.
    fs::create_directory_symlink(pc.Os().HostPath("D:\\Shared"), pc.Os().HostPath("D:\\POS\\Shared"));
    fs::create_directory_symlink(pc.Os().HostPath("D:\\Shared"), pc.Os().HostPath("D:\\POS\\Bin\\Shared"));
    Run();
    // is_symlink looks at the link itself and does not follow it, so the check does not depend on
    // the target, which still exists. Bin can only be gone if the link inside it was removed too.
    EXPECT_FALSE(fs::is_symlink(pc.Os().HostPath("D:\\POS\\Shared")));
    EXPECT_FALSE(pc.Exists("D:\\POS\\Bin"));
    EXPECT_EQ(pc.ReadFile("D:\\Shared\\Sales\\2026.csv"), "receipts");
}

// The same run as RemovesTheInstallationAndNothingElse, but D:\POS is a junction a user made to a profile.
TEST_F(UninstallTest, AJunctionAtTheTopFolderIsRefusedAndWhatItReachesStays) {
    // The files and the registered path are in the profile, while the command line names D:\POS\.
    // The link between them is made only after Install, once the profile folder exists to point
    // at.
    Install("C:\\Users\\pos\\", "D:\\POS\\");
    pc.WriteFile("C:\\Users\\pos\\Documents\\ledger.xlsx", "accounts");
    fs::create_directory_symlink(pc.Os().HostPath("C:\\Users\\pos"), pc.Os().HostPath("D:\\POS"));
    Run();
    EXPECT_EQ(pc.ReadFile("C:\\Users\\pos\\Documents\\ledger.xlsx"), "accounts");
    EXPECT_TRUE(pc.Exists("C:\\Users\\pos\\Velmora.exe"));
    EXPECT_TRUE(fs::is_symlink(pc.Os().HostPath("D:\\POS")));
    EXPECT_TRUE(pc.Exists(kSys + "KIS.dll"));
    EXPECT_TRUE(HasValue(kProductKey, "ZentraVelmoraPath"));
    const std::vector<std::string> boxes = Lines("box");
    // The refusal is the only box, so the run ended without even asking the question that
    // Install's script would have answered with yes.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("시스템 폴더에 설치되어 있어 제거할 수 없습니다"), std::string::npos) << boxes[0];
}

TEST_F(UninstallTest, TheEnginesDataFolderSurvivesWithItsParents) {
    Install("D:\\Talvona\\ZentraVelmora\\");
    pc.WriteFile("D:\\Talvona\\ZentraVelmora\\Data\\MariaDB\\store\\sales.ibd");
    Run();
    EXPECT_TRUE(pc.Exists("D:\\Talvona\\ZentraVelmora\\Data\\MariaDB\\store\\sales.ibd"));
    EXPECT_FALSE(pc.Exists("D:\\Talvona\\ZentraVelmora\\Velmora.exe"));
}

TEST_F(UninstallTest, EmptiedFoldersGoUpToButNotIncludingProgramFiles) {
    const std::string folder = "C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\";
    Install(folder);
    // The uninstall keeps these files, and one of them would be enough to keep its folder and
    // every folder above it. They are deleted first so that the install folder can become empty
    // and the climb to the parents can be seen.
    for (const char* file : {"Data\\Store.mdf", "Data\\Store_log.ldf", "Config.ini"}) pc.Os().DeleteFile(folder + file);
    pc.Os().RemoveDirectory(folder + "Data");
    Run();
    EXPECT_FALSE(pc.Exists("C:\\Program Files (x86)\\Talvona"));
    EXPECT_TRUE(pc.Os().DirectoryExists("C:\\Program Files (x86)"));
}

TEST_F(UninstallTest, FilesInUseAreLeftToTheCleanUpBatchWhichAPendingOneKeeps) {
    Install("D:\\POS\\");
    // In a batch file cmd replaces %PATH% with the variable's value, so the del line would name
    // another file. The expected text therefore has each percent sign doubled.
    pc.WriteFile("D:\\POS\\카드%PATH%.dll");
    pc.Os().SetFileInUse("D:\\POS\\카드%PATH%.dll", true);
    pc.Os().SetFileInUse(kSys + "KIS.dll", true);
    pc.WriteFile("C:\\Windows\\TalvonaDel.bat", "del \"D:\\Old\\x.dll\"\r\ndel \"C:\\Windows\\TalvonaDel.bat\"\r\n");
    Run();
    // The line of the earlier batch is kept, the new ones follow it, and the line that deletes the
    // batch itself stays last, since cmd cannot read on in a batch file that is gone. The text is
    // compared in code page 949, not in UTF-8.
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\TalvonaDel.bat"),
              testing::Cp949("del \"D:\\Old\\x.dll\"\r\n"
                             "del \"C:\\Windows\\SysWOW64\\KIS.dll\"\r\n"
                             "del \"D:\\POS\\카드%%PATH%%.dll\"\r\n"
                             "del \"C:\\Windows\\TalvonaDel.bat\"\r\n"));
    const std::optional<RegValue> runOnce = pc.Os().ReadValue({RegRoot::LocalMachine, kRunOnceKey}, "TalvonaDel.bat");
    ASSERT_TRUE(runOnce);
    EXPECT_EQ(runOnce->text, "\"C:\\Windows\\TalvonaDel.bat\"");
    const std::vector<std::string> boxes = Lines("box");
    // The three boxes are the question, the notice that some files were not deleted, and the
    // completion text, in this order.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].find(kIncomplete), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find(kDone), std::string::npos) << boxes[2];
}

// A file left in use whose name the batch's code page cannot hold: as "?" it would be a wildcard for cmd
// at the next logon, deleting the store's Config.ini or other software's runtimes with it.
struct LeftFileCase {
    const char* name;
    const char* path;     // the file left in use
    bool viaRecord;       // listed in a VAN record read as UTF-16 (else a file of the install folder)
    bool inBatch;         // its exact name can stand in the batch
};

class LeftFileTest : public UninstallTest, public ::testing::WithParamInterface<LeftFileCase> {};

// Turns UTF-8 into little-endian UTF-16 with a byte order mark in front. The Thai letter in the
// cases below is E0 B8 81 in UTF-8: its bits give 0, then 0x38, then 0xE01, written as the bytes
// 01 0E. Input must be well formed and hold no character of four bytes, because no surrogate pairs
// are made.
std::string Utf16Record(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t length = c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        uint32_t code = length == 3 ? c & 0x0F : length == 2 ? c & 0x1F : c;
        for (size_t k = 1; k < length; ++k) code = code << 6 | (utf8[i + k] & 0x3F);
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
        i += length;
    }
    return out;
}

TEST_P(LeftFileTest, OnlyExactNamesGoIntoTheBatchTheRestIsDeletedAtRestartByName) {
    const LeftFileCase& c = GetParam();
    Install("D:\\POS\\");
    pc.WriteFile("D:\\POS\\Config.ini", "[공통]\r\n매장코드=0005\r\n");
    // These two neighbours show up a wildcard: msvcr1ก0.dll written with a question mark would be
    // msvcr1?0.dll, which matches both of them.
    pc.WriteFile(kSys + "msvcr100.dll", "other software");
    pc.WriteFile(kSys + "msvcr120.dll", "other software");
    pc.WriteFile(c.path);
    pc.Os().SetFileInUse(c.path, true);
    // Replaces the record that Install wrote, so the file in use is its only entry. The record
    // holds the bare name, which has to be found in the system folder.
    if (c.viaRecord) pc.WriteFile(kRecord, Utf16Record(std::string("[KIS]\r\n") + ExtractFileName(c.path) + "\r\n"));
    Run();
    // When the name cannot be written there may be no batch at all. An empty text then stands for
    // it, and the two searches below still give the right answer.
    const std::string batch = pc.Exists("C:\\Windows\\TalvonaDel.bat") ? pc.ReadFile("C:\\Windows\\TalvonaDel.bat") : "";
    EXPECT_EQ(batch.find('?'), std::string::npos) << batch;
    EXPECT_EQ(batch.find(testing::Cp949(std::string("del \"") + c.path + "\"")) != std::string::npos, c.inBatch) << batch;
    const std::vector<std::string> scheduled = Lines("delete-at-restart");
    ASSERT_EQ(scheduled.size(), c.inBatch ? 0u : 1u);
    // Either way the operator is told that a file is left until the restart.
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].find(kIncomplete), std::string::npos) << boxes[1];

    // The lock is lifted before the restart, as the program holding the file would end with it.
    // Only then can the scheduled deletion take effect.
    pc.Os().SetFileInUse(c.path, false);
    ASSERT_TRUE(pc.Os().RequestRestart());
    pc.Os().PlayLogon();
    // The simulated logon does not carry out the batch's del lines, so a file named in the batch
    // is still there. A file scheduled by name is gone after the restart.
    EXPECT_EQ(pc.Exists(c.path), c.inBatch) << "the batch is cmd's work; the restart deletes the scheduled name";
    EXPECT_EQ(pc.ReadFile("D:\\POS\\Config.ini"), "[공통]\r\n매장코드=0005\r\n");
    EXPECT_EQ(pc.ReadFile(kSys + "msvcr100.dll"), "other software");
    EXPECT_EQ(pc.ReadFile(kSys + "msvcr120.dll"), "other software");
}

// Each place gets one name that code page 949 can hold and one that it cannot: Korean or plain
// letters against Thai.
INSTANTIATE_TEST_SUITE_P(
    Names, LeftFileTest,
    ::testing::Values(LeftFileCase{"KoreanNameInTheInstallFolder", "D:\\POS\\카드단말.dll", false, true},
                      LeftFileCase{"ThaiNameInTheInstallFolder", "D:\\POS\\กกกกกกกก.กกก", false, false},
                      LeftFileCase{"PlainNameInARecord", "C:\\Windows\\SysWOW64\\msvcr1x0.dll", true, true},
                      LeftFileCase{"ThaiCharacterInARecord", "C:\\Windows\\SysWOW64\\msvcr1ก0.dll", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallTest, AFileInUseInASubFolderIsLeftToTheBatchWithItsFolder) {
    Install("D:\\POS\\");
    pc.Os().SetFileInUse("D:\\POS\\Bin\\Report.dll", true);
    Run();
    EXPECT_TRUE(pc.Exists("D:\\POS\\Bin\\Report.dll"));
    EXPECT_NE(pc.ReadFile("C:\\Windows\\TalvonaDel.bat").find("del \"D:\\POS\\Bin\\Report.dll\"\r\n"), std::string::npos);
}

TEST_F(UninstallTest, OurFolderAtADriveRootKeepsItsFilesAndTheOperatorIsToldWhichFolder) {
    // With the drive's root as install folder, deleting the folder's contents would take
    // everything on the drive, so the program files stay. Links, registry entries and VAN files do
    // not depend on that folder and are still removed.
    Install("D:\\");
    Run();
    EXPECT_TRUE(pc.Exists("D:\\Velmora.exe"));
    EXPECT_EQ(pc.ReadFile("D:\\Store.txt"), "sales");
    EXPECT_EQ(Lines("program", "regsvr32").size(), 1u) << "only the recorded VAN control, none of the drive's";
    EXPECT_FALSE(HasValue(kProductKey, "ZentraVelmoraPath"));
    EXPECT_FALSE(HasKey(kUninstallKey + "\\ZentraVelmora"));
    EXPECT_FALSE(pc.Exists(kDesktop + "젠트라 벨모라 POS.lnk"));
    EXPECT_FALSE(pc.Exists(kSys + "KIS.dll"));
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].find("D:\\\\ 폴더에서"), std::string::npos) << boxes[1];
}

TEST_F(UninstallTest, AFolderThatIsNotOursIsRefusedWithNothingRemoved) {
    Install("D:\\POS\\", "D:\\Shop\\");
    pc.WriteFile("D:\\Shop\\Shop.exe");
    Run();
    EXPECT_TRUE(pc.Exists("D:\\Shop\\Shop.exe"));
    EXPECT_TRUE(pc.Exists(kSys + "KIS.dll"));
    EXPECT_TRUE(HasValue(kProductKey, "ZentraVelmoraPath"));
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("설치 폴더를 지정하지 않아"), std::string::npos) << boxes[0];
}

struct OldEntryCase {
    const char* name;
    const char* displayName;
    bool removed;
};

class OldEntryTest : public UninstallTest, public ::testing::WithParamInterface<OldEntryCase> {};

TEST_P(OldEntryTest, ValuesInTheUninstallKeyItselfGoOnlyWhenTheyAreOurs) {
    // These values sit directly in the Uninstall key, next to the sub-keys of the single products.
    // DisplayName decides whose they are: both named values go or both stay, and the unrelated
    // value stays in either case.
    pc.Registry(Reg(kUninstallKey) + "\"DisplayName\"=\"" + GetParam().displayName +
                "\"\r\n\"UninstallString\"=\"x.exe\"\r\n\"Other\"=\"kept\"\r\n");
    Install("D:\\POS\\");
    Run();
    EXPECT_EQ(!HasValue(kUninstallKey, "UninstallString"), GetParam().removed);
    EXPECT_EQ(!HasValue(kUninstallKey, "DisplayName"), GetParam().removed);
    EXPECT_TRUE(HasValue(kUninstallKey, "Other"));
}

INSTANTIATE_TEST_SUITE_P(Entries, OldEntryTest,
                         ::testing::Values(OldEntryCase{"Ours", "젠트라 벨모라", true},
                                           OldEntryCase{"AnotherProducts", "Other Shop", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls Uninstall directly instead of going through FormCreate. SetUp therefore fills in the
// form's folders by hand, each with its trailing backslash, and places the same two VAN files in
// the system folder and the install folder.
class VanOnlyTest : public UninstallTest {
protected:
    void SetUp() override {
        pc.Fact("ProtectedFiles", kSys + "kernel32.dll", "");
        for (const std::string& folder : {kSys, std::string("D:\\POS\\")}) {
            pc.WriteFile(folder + "KIS.dll");
            pc.WriteFile(folder + "KIS.ocx");
        }
        pc.WriteFile(kRecord, "[KIS]\r\nKIS.dll\r\nKIS.ocx\r\nkernel32.dll\r\n");
        pc.Form().WindowsFolder = "C:\\Windows\\";
        pc.Form().SystemFolder = kSys;
        pc.Form().SetupFolderEdit.Text = "D:\\POS\\";
    }
};

TEST_F(VanOnlyTest, RemovesTheRecordedFilesFromBothFolders) {
    EXPECT_TRUE(pc.Form().Uninstall(true));
    for (const std::string& folder : {kSys, std::string("D:\\POS\\")}) {
        EXPECT_FALSE(pc.Exists(folder + "KIS.dll")) << folder;
        EXPECT_FALSE(pc.Exists(folder + "KIS.ocx")) << folder;
    }
    EXPECT_TRUE(pc.Exists(kSys + "kernel32.dll"));
    EXPECT_FALSE(pc.Exists(kRecord));
    const std::vector<std::string> unregistered = Lines("unregister");
    // Both copies of KIS.ocx are deleted, but only the one in the system folder is unregistered.
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_NE(unregistered[0].find("SysWOW64\\\\KIS.ocx"), std::string::npos) << unregistered[0];
    // Success has to be silent: no box and a form that is not closed, so an installation can carry
    // on after this step.
    EXPECT_TRUE(Lines("box").empty());
    EXPECT_FALSE(pc.Form().Closed);
    EXPECT_NE(pc.SetupLog("D:\\POS\\").find("Windows 보호 파일"), std::string::npos);
}

TEST_F(VanOnlyTest, AFileInUseStopsTheInstallationAndStaysRecorded) {
    pc.Os().SetFileInUse(kSys + "KIS.dll", true);
    EXPECT_FALSE(pc.Form().Uninstall(true));
    EXPECT_TRUE(pc.Form().Closed);
    // The record is rewritten with only what is still to be removed. KIS.ocx was deleted and the
    // protected kernel32.dll is dropped, which leaves KIS.dll under its section for a later
    // attempt. No clean-up batch is made for it.
    EXPECT_EQ(pc.ReadFile(kRecord), "[KIS]\r\nKIS.dll\r\n");
    EXPECT_FALSE(pc.Exists(kSys + "KIS.ocx"));
    EXPECT_FALSE(pc.Exists("C:\\Windows\\TalvonaDel.bat"));
    const std::vector<std::string> boxes = Lines("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("기존 VAN 모듈이 사용 중이어서"), std::string::npos) << boxes[0];
}

}  // namespace
}  // namespace talvona
