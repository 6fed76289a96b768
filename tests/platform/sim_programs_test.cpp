#include "platform/sim/sim_programs.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

const RegKey kImported{RegRoot::CurrentUser, "Software\\Imported"};

TEST(SimPrograms, SystemProgramsActOnlyFromTheSystemsOwnFolders) {
    const struct {
        const char* name;
        const char* architecture;
        const char* planted;  // a stand-in file of the same name, or null
        const char* file;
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
        if (c.planted) pc.WriteFile(c.planted, "");
        const bool started = pc.Os().ShellOpen(c.file, "/s \"C:\\Setup\\x.reg\"", false, "").has_value();
        EXPECT_EQ(started, c.started) << c.name;
        // The key is looked up with no wait in between, so the import has to be finished when
        // ShellOpen returns.
        EXPECT_EQ(pc.Os().KeyExists(kImported), c.imported) << c.name;
    }
}

// A regedit lands HKEY_LOCAL_MACHINE\SOFTWARE keys in its own bitness's view, as on Windows: the Windows
// folder's is the native one; SysWOW64's is 32-bit, and so is System32's as the 32-bit setup reaches it on
// 64-bit Windows (WoW64 gives it SysWOW64's). A key removal of the file goes to the same view.
TEST(SimPrograms, RegeditLandsMachineSoftwareKeysInItsOwnView) {
    const struct {
        const char* name;
        const char* architecture;
        const char* regedit;
        const char* landsAt;  // the key's path in the 64-bit view
    } cases[] = {
        {"the Windows folder's on 64-bit", "x64", "C:\\Windows\\regedit.exe", "SOFTWARE\\Agent"},
        {"SysWOW64's on 64-bit", "x64", "C:\\Windows\\SysWOW64\\regedit.exe", "SOFTWARE\\WOW6432Node\\Agent"},
        {"System32's reached by the 32-bit setup", "x64", "C:\\Windows\\System32\\regedit.exe",
         "SOFTWARE\\WOW6432Node\\Agent"},
        {"the bare name on 64-bit finds the system folder first", "x64", "regedit", "SOFTWARE\\WOW6432Node\\Agent"},
        {"the only view of 32-bit Windows", "x86", "C:\\Windows\\regedit.exe", "SOFTWARE\\Agent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SimPc pc;
        pc.Fact("Windows", "Architecture", c.architecture);
        // Old is put into both views beforehand, so the removal can be seen in one view and its
        // absence in the other.
        pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Old]");
        pc.WriteFile("C:\\Setup\\x.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Agent]\r\n\"Port\"=\"9188\"\r\n"
                                        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n");
        ASSERT_TRUE(pc.Os().ShellOpen(c.regedit, "/s \"C:\\Setup\\x.reg\"", false, ""));
        // These three paths follow from landsAt. For SOFTWARE\WOW6432Node\Agent, other is
        // SOFTWARE\Agent, oldThere is SOFTWARE\WOW6432Node\Old and oldElsewhere is SOFTWARE\Old.
        // The std::string is needed because comparing two char pointers would compare addresses,
        // not text.
        const std::string other = std::string(c.landsAt) == "SOFTWARE\\Agent" ? "SOFTWARE\\WOW6432Node\\Agent" : "SOFTWARE\\Agent";
        const std::string oldThere = std::string(c.landsAt) == "SOFTWARE\\Agent" ? "SOFTWARE\\Old" : "SOFTWARE\\WOW6432Node\\Old";
        const std::string oldElsewhere = oldThere == "SOFTWARE\\Old" ? "SOFTWARE\\WOW6432Node\\Old" : "SOFTWARE\\Old";
        EXPECT_TRUE(pc.Os().ReadValue({RegRoot::LocalMachine, c.landsAt, RegView::Native64}, "Port"));
        EXPECT_FALSE(pc.Os().KeyExists({RegRoot::LocalMachine, other, RegView::Native64}));
        EXPECT_FALSE(pc.Os().KeyExists({RegRoot::LocalMachine, oldThere, RegView::Native64})) << "removed in the same view";
        // 32-bit Windows has a single view, so there is no other one in which Old could have
        // survived.
        if (std::string(c.architecture) == "x64") {
            EXPECT_TRUE(pc.Os().KeyExists({RegRoot::LocalMachine, oldElsewhere, RegView::Native64})) << "the other view untouched";
        }
    }
}

TEST(SimPrograms, SystemFoldersHoldTheSystemPrograms) {
    // No architecture is set and no file is written, so the PC that SimPc makes by default must
    // itself have a SysWOW64 folder and these programs.
    testing::SimPc pc;
    for (const char* file : {"C:\\Windows\\System32\\msiexec.exe", "C:\\Windows\\SysWOW64\\regsvr32.exe",
                             "C:\\Windows\\System32\\netsh.exe", "C:\\Windows\\SysWOW64\\cmd.exe", "C:\\Windows\\regedit.exe"}) {
        EXPECT_TRUE(pc.Os().FileExists(file)) << file;
    }
}

}  // namespace
}  // namespace talvona::sim
