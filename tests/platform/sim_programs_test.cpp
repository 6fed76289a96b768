/*
 * Checks which programs the simulated PC treats as its own system programs, judged by the folder
 * they are found in. Each case opens regedit on a registry file and then looks for the key that
 * file describes, which tells a real import from a program that merely started. The second test
 * checks that such programs can also be seen as files.
 */
#include "platform/sim/sim_programs.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

// Has to name the same key as the section in x.reg below, or the import would go unnoticed.
const RegKey kImported{RegRoot::CurrentUser, "Software\\Imported"};

TEST(SimPrograms, SystemProgramsActOnlyFromTheSystemsOwnFolders) {
    const struct {
        const char* name;
        const char* architecture;
        const char* planted;  // a stand-in file of the same name, or null
        const char* file;
        // The two differ for a planted file: it starts, so ShellOpen returns a value, but it
        // imports nothing.
        bool started, imported;
    } cases[] = {
        {"regedit in the Windows folder", "x64", nullptr, "C:\\Windows\\regedit.exe", true, true},
        {"32-bit regedit of a 64-bit PC", "x64", nullptr, "C:\\Windows\\SysWOW64\\regedit.exe", true, true},
        {"bare name found in the Windows folder", "x86", nullptr, "regedit", true, true},
        {"missing stand-in folder", "x64", nullptr, "C:\\Setup\\Tools\\regedit.exe", false, false},
        {"stand-in beside the setup", "x64", "C:\\Setup\\regedit.exe", "C:\\Setup\\regedit.exe", true, false},
        {"bare name finds the stand-in first", "x64", "C:\\Setup\\regedit.exe", "regedit.exe", true, false},
        {"full path passes the stand-in by", "x64", "C:\\Setup\\regedit.exe", "C:\\Windows\\regedit.exe", true, true},
        {"no SysWOW64 on a 32-bit PC", "x86", nullptr, "C:\\Windows\\SysWOW64\\regedit.exe", false, false},
    };
    for (const auto& c : cases) {
        testing::SimPc pc;
        pc.Fact("Windows", "Architecture", c.architecture);
        pc.WriteFile("C:\\Setup\\x.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Imported]\r\n\"V\"=\"1\"\r\n");
        // Planted before the program is opened, because a bare name is looked up beside the setup
        // ahead of the Windows folder.
        if (c.planted) pc.WriteFile(c.planted, "");
        const bool started = pc.Os().ShellOpen(c.file, "/s \"C:\\Setup\\x.reg\"", false, "").has_value();
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(pc.Os().KeyExists(kImported), c.imported) << c.name;
    }
}

TEST(SimPrograms, SystemFoldersHoldTheSystemPrograms) {
    // No architecture is set, and the SysWOW64 entries hold only if the fixture's default is a
    // 64-bit PC.
    testing::SimPc pc;
    for (const char* file : {"C:\\Windows\\System32\\msiexec.exe", "C:\\Windows\\SysWOW64\\regsvr32.exe",
                             "C:\\Windows\\System32\\netsh.exe", "C:\\Windows\\SysWOW64\\cmd.exe", "C:\\Windows\\regedit.exe"}) {
        EXPECT_TRUE(pc.Os().FileExists(file)) << file;
    }
}

}  // namespace
}  // namespace talvona::sim
