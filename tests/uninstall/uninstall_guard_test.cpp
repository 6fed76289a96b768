// Which folder an uninstall may sweep, judged on a simulated 64-bit Windows 10 with its own folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/sim_pc.h"
#include "uninstall/uninstall_guard.h"

namespace talvona {
namespace {

using testing::SimPc;
using V = UninstallFolderVerdict;

// Builds a fresh simulated PC for each case, asks CheckUninstallFolder about one folder and
// compares the verdict. The registry record, the usual folders, a program and a junction are put
// in place in that order, so the check sees a finished PC. Several cases repeat a folder with and
// without our program or a record of it, which shows what turns a refusal into OursInSystemPlace.
struct GuardCase {
    // Becomes part of the test's name through the generator at the end of the suite, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    const char* folder;      // as the command line gives it
    const char* program;     // a program of ours placed on the PC before the check, or ""
    const char* recorded;    // the product key's ZentraVelmoraPath, or ""
    V verdict;
    const char* linkAt = "";      // a junction made before the check, or ""
    const char* linkTarget = "";  // the folder it leads to
};

class UninstallGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(UninstallGuardTest, JudgesTheFolder) {
    const GuardCase& c = GetParam();
    SimPc pc;
    if (*c.recorded) {
        std::string escaped;
        // Registry text treats a backslash as an escape. Left single, the one that ends "D:\"
        // would swallow the closing quote of the value.
        for (const char* p = c.recorded; *p; ++p) escaped += *p == '\\' ? "\\\\" : std::string(1, *p);
        pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\r\n\"ZentraVelmoraPath\"=\"" + escaped +
                    "\"\r\n");
    }
    // Cases that place no program still need their folder to exist, or the verdict would be
    // NoFolder: "C:\PROGRA~1\" needs Program Files, and "d:\shop" needs D:\Shop.
    for (const char* folder : {"C:\\Program Files", "C:\\Users\\Administrator", "C:\\ProgramData", "D:\\Shop"}) {
        pc.MakeDir(folder);
    }
    // Written before the junction is made, under the folder's real path. In JunctionAtTheTop the
    // program lies in C:\Users\pos and is reached through D:\POS afterwards.
    if (*c.program) pc.WriteFile(c.program);
    if (*c.linkAt) {
        pc.MakeDir(c.linkTarget);
        // A directory symlink on the host plays the junction, so both simulated paths have to be
        // turned into host paths first.
        std::filesystem::create_directory_symlink(pc.Os().HostPath(c.linkTarget), pc.Os().HostPath(c.linkAt));
    }
    EXPECT_EQ(CheckUninstallFolder(pc.Form().Os(), c.folder).verdict, c.verdict);
}

// The path alone does not decide. "D:\" is a SystemFolder, but OursInSystemPlace once
// D:\Velmora.exe or a record of "D:\" is there. A record matches in spite of other capitals and a
// missing final backslash, as "d:\shop" shows. A junction on the way to the folder gives
// SystemFolder even when the folder is recorded and holds our program, while one elsewhere on the
// drive changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Folders, UninstallGuardTest,
    ::testing::Values(
        GuardCase{"Empty", "", "", "", V::NoFolder},
        GuardCase{"Missing", "D:\\Missing\\", "", "", V::NoFolder},
        GuardCase{"Relative", "POS", "D:\\POS\\Velmora.exe", "", V::NoFolder},
        GuardCase{"RootOfC", "C:\\", "", "", V::SystemFolder},
        GuardCase{"RootOfD", "D:\\", "", "", V::SystemFolder},
        GuardCase{"RootOfDWithOurProgram", "D:\\", "D:\\Velmora.exe", "", V::OursInSystemPlace},
        GuardCase{"RootOfDRecorded", "D:\\", "", "D:\\", V::OursInSystemPlace},
        GuardCase{"Users", "C:\\Users\\", "", "", V::SystemFolder},
        GuardCase{"InsideTheProfile", "C:\\Users\\Administrator\\POS\\", "C:\\Users\\Administrator\\POS\\Velmora.exe", "",
                  V::OursInSystemPlace},
        GuardCase{"ProgramData", "C:\\ProgramData\\POS\\", "C:\\ProgramData\\POS\\VelmoraPOS.exe", "", V::OursInSystemPlace},
        GuardCase{"WindowsWithSlashes", "C:/Windows/", "", "", V::SystemFolder},
        GuardCase{"WindowsWithDot", "C:\\.\\Windows\\", "", "", V::SystemFolder},
        GuardCase{"ProgramFilesShortName", "C:\\PROGRA~1\\", "", "", V::SystemFolder},
        GuardCase{"ProgramFilesShortNameWithOurProgram", "C:\\PROGRA~1\\", "C:\\Program Files\\Velmora.exe", "",
                  V::OursInSystemPlace},
        GuardCase{"InsideWindows", "C:\\Windows\\POS\\", "C:\\Windows\\POS\\VelmoraPOS.exe", "", V::OursInSystemPlace},
        GuardCase{"InsideWindowsNotOurs", "C:\\Windows\\POS\\", "C:\\Windows\\POS\\Other.exe", "", V::SystemFolder},
        GuardCase{"TalvonaFolderItself", "C:\\Program Files (x86)\\Talvona\\",
                  "C:\\Program Files (x86)\\Talvona\\Velmora.exe", "", V::OursInSystemPlace},
        GuardCase{"FolderWithoutOurPrograms", "D:\\Shop\\", "D:\\Shop\\Shop.exe", "", V::NotOurs},
        GuardCase{"DefaultFolder", "C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\",
                  "C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\Velmora.exe", "", V::Ours},
        GuardCase{"DefaultFolderIn64BitProgramFiles", "C:\\Program Files\\Talvona\\ZentraVelmora\\",
                  "C:\\Program Files\\Talvona\\ZentraVelmora\\VelmoraPOS.exe", "", V::Ours},
        GuardCase{"DataDriveWithOurPrograms", "D:\\POS\\", "D:\\POS\\VelmoraPOS.exe", "", V::Ours},
        GuardCase{"RecordedFolderInAnotherCase", "d:\\shop", "", "D:\\Shop\\", V::Ours},
        // A junction at the top or above it reaches what its name does not say: a user's profile, say.
        GuardCase{"JunctionAtTheTop", "D:\\POS\\", "C:\\Users\\pos\\Velmora.exe", "D:\\POS\\", V::SystemFolder,
                  "D:\\POS", "C:\\Users\\pos"},
        GuardCase{"JunctionAboveTheFolder", "D:\\Link\\POS\\", "D:\\Shop\\POS\\VelmoraPOS.exe", "", V::SystemFolder,
                  "D:\\Link", "D:\\Shop"},
        GuardCase{"JunctionBesideTheFolder", "D:\\POS\\", "D:\\POS\\VelmoraPOS.exe", "", V::Ours, "D:\\Other",
                  "C:\\Users\\pos"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
