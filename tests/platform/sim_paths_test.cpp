/*
 * Checks how Windows paths are normalised and mapped onto the host folder that holds a simulated
 * PC. The first test calls SimPaths directly on strings, while the others go through the platform
 * of a SimPc, whose files lie below pc.Folder(). A drive maps to a folder such as /D and a network
 * share to /UNC/server/share, so a lookup has to bridge letter case, short names, dot segments and
 * links. Files and folders a test relies on are put in place before the lookups.
 */
#include "platform/sim/sim_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

TEST(SimPaths, CanonicalFormsAsWindowsResolvesThem) {
    SimPaths paths("/pc");
    // The second argument of Canonical is the current folder: x.txt is joined to it, while
    // \Windows takes only its drive. A .. at the root is dropped, so C:\a\..\..\b ends as C:\b,
    // and dots and spaces at the end of a name go.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:\\Temp\\", "C:\\Temp"},          {"C:/a/./b/../c", "C:\\a\\c"},     {"D:", "D:\\"},
        {"x.txt", "C:\\Setup\\x.txt"},      {"\\Windows", "C:\\Windows"},      {"C:\\a\\..\\..\\b", "C:\\b"},
        {"\\\\nas\\share\\x", "\\\\nas\\share\\x"}, {"C:\\name. \\f", "C:\\name\\f"},
    };
    for (const auto& c : cases) EXPECT_EQ(paths.Canonical(c.in, "C:\\Setup").value_or("<none>"), c.out) << c.in;
    EXPECT_FALSE(paths.Canonical("C:\\a|b", "C:\\Setup"));
    EXPECT_FALSE(paths.Canonical("C:\\a\\b:stream", "C:\\Setup"));
}

TEST(SimPaths, MatchesExistingNamesWithoutRegardToCase) {
    testing::SimPc pc;
    pc.WriteFile("D:\\Talvona\\Velmora.exe", "x");
    EXPECT_TRUE(pc.Os().FileExists("d:\\TALVONA\\velmora.EXE"));
    EXPECT_TRUE(pc.Os().DirectoryExists("D:\\talvona\\"));
    EXPECT_FALSE(pc.Os().FileExists("D:\\talvona"));
    EXPECT_TRUE(pc.Os().DirectoryExists("D:\\"));
    EXPECT_FALSE(pc.Os().DirectoryExists("Q:\\"));
}

TEST(SimPaths, HostPathsReuseTheCaseOnDiskAndStopAtWhatIsMissing) {
    testing::SimPc pc;
    pc.WriteFile("D:\\Talvona\\Data\\Velmora.ini", "x");
    pc.WriteFile("\\\\nas\\share\\Pos\\a.txt", "x");
    const std::string root = pc.Folder();
    // Names found on disk take the disk's spelling; from the first missing one on, the caller's
    // spelling is kept, as in New/Sub. A name below a file is appended in the same way, so the
    // mapping itself does not fail there.
    const struct {
        const char *in, *host;
    } cases[] = {
        {"d:\\TALVONA\\data\\velmora.INI", "/D/Talvona/Data/Velmora.ini"},
        {"D:\\talvona\\New\\Sub\\x.txt", "/D/Talvona/New/Sub/x.txt"},
        {"D:\\talvona\\data\\velmora.ini\\below", "/D/Talvona/Data/Velmora.ini/below"},
        {"\\\\nas\\share\\POS\\A.TXT", "/UNC/nas/share/Pos/a.txt"},
        {"\\\\NAS\\share\\Pos\\a.txt", "/UNC/nas/share/Pos/a.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc.Os().HostPath(c.in), root + c.host) << c.in;
}

TEST(SimPaths, HostilePathsNeverReachOutsideThePcFolder) {
    // The name has to match the one written out in the paths below, since the checks look for
    // exactly this file.
    const char* probe = "talvona-escape-probe";
    const std::string hostile[] = {
        "\\\\..\\..\\talvona-escape-probe",         "\\\\.\\..\\talvona-escape-probe",
        "\\\\..\\share\\talvona-escape-probe",      "\\\\server\\..\\talvona-escape-probe",
        "\\\\?\\C:\\talvona-escape-probe",           "\\\\.\\C:\\talvona-escape-probe",
        "\\\\se*ver\\share\\talvona-escape-probe",   "\\\\server\\sh:are\\talvona-escape-probe",
        "//../../talvona-escape-probe",                 "C:\\..\\..\\..\\talvona-escape-probe",
        "\\\\server\\share\\..\\..\\..\\talvona-escape-probe", "C:\\a\\...\\..\\..\\talvona-escape-probe",
        "C:\\link\\talvona-escape-probe",        "C:\\deep\\er\\link\\talvona-escape-probe",
    };
    testing::SimPc pc;
    const std::filesystem::path outside = std::filesystem::path(pc.Folder()).parent_path();
    // The link leads from inside drive C to the parent of the PC folder, so following it would put
    // the probe exactly where the checks look.
    std::filesystem::create_directory_symlink(outside, std::filesystem::path(pc.Folder()) / "C" / "link");
    // A link further down is found as well as one right below the drive.
    pc.MakeDir("C:\\deep\\er");
    std::filesystem::create_directory_symlink(outside, std::filesystem::path(pc.Folder()) / "C" / "deep" / "er" / "link");
    // Results are ignored because some paths resolve inside the PC folder and may succeed, such as
    // C:\..\..\..\x, which stays on C. An error skips the remaining calls for that path.
    // ShellDelete is given the file but not the "-folder" name, so a folder made outside would
    // still be there for the last check.
    for (const std::string& path : hostile) {
        try {
            pc.Os().WriteFileBytes(path, "x");
            pc.Os().CreateDirectory(path + "-folder");
            pc.Os().ShellDelete(path);
        } catch (const SetupError&) {
            // Refusing by an error is as good as refusing by a failure.
        }
        EXPECT_FALSE(std::filesystem::exists(outside / probe)) << path;
        EXPECT_FALSE(std::filesystem::exists(outside.parent_path() / probe)) << path;
        EXPECT_FALSE(std::filesystem::exists(outside / (std::string(probe) + "-folder"))) << path;
    }
    EXPECT_FALSE(pc.Os().FullPathName("\\\\..\\..\\x").has_value());
    // Server and share together are the root of a network path: the first .. cancels a, and the
    // second has nothing left to remove.
    EXPECT_EQ(pc.Os().FullPathName("\\\\nas\\share\\a\\..\\..\\x").value_or(""), "\\\\nas\\share\\x");
}

TEST(SimPaths, ShortNamesReachTheirLongNames) {
    testing::SimPc pc;
    for (const char* folder : {"C:\\Program Files\\Talvona", "C:\\Program Files (x86)", "C:\\ProgramData",
                               "C:\\Windows\\System32", "C:\\Windows.old"}) {
        pc.MakeDir(folder);
    }
    // Three folders share the first six letters PROGRA, so ~1 to ~3 each reach one of them, and ~4
    // comes back unchanged. PROGRAM~1 has seven letters before the tilde and matches nothing.
    const struct {
        const char *in, *longName;
    } cases[] = {
        {"C:\\PROGRA~1\\Talvona", "C:\\Program Files\\Talvona"},
        {"c:\\progra~2\\", "C:\\Program Files (x86)\\"},
        {"C:\\PROGRA~3", "C:\\ProgramData"},
        {"C:\\WINDOW~1\\system32", "C:\\Windows\\System32"},
        {"C:\\WINDOW~2", "C:\\Windows.old"},
        {"C:\\PROGRA~4\\x", "C:\\PROGRA~4\\x"},
        {"C:\\PROGRAM~1", "C:\\PROGRAM~1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc.Os().LongPathName(c.in), c.longName) << c.in;
    // FullPathName resolves the .. but leaves the short name as it is; only LongPathName expands
    // it.
    EXPECT_EQ(pc.Os().FullPathName("C:\\PROGRA~1\\Talvona\\..\\x.txt").value_or(""), "C:\\PROGRA~1\\x.txt");
    EXPECT_TRUE(pc.Os().DirectoryExists("C:\\PROGRA~1\\Talvona"));
}

}  // namespace
}  // namespace talvona::sim
