/*
 * Checks how the setup carries its state across a restart of Windows. SaveResumeState writes the
 * chosen options as a fixed-position text, the folder and the dealer below the product key, puts a
 * private copy of the setup in the Windows folder and registers it under RunOnce. The next start
 * calls LoadResumeState, which restores the form and deletes the saved values, and
 * RemoveResumeCopy clears the copy away. The last test covers the compatibility values a start
 * writes for its own programs.
 */
#include "inspect/resume_state.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

const RegKey kProduct{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};
const RegKey kRunOnce{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};

// Starts from default options and lets the lambda change only what a row is about, so a table row
// can build its value inline.
SavedOptions Options(std::function<void(SavedOptions&)> set) {
    SavedOptions o;
    set(o);
    return o;
}

// The text has 13 fixed positions, counted from 0: back, pos and van flags at 0 to 2, vanIndex as
// two digits at 3 and 4, vanVCat at 5, engine at 6, engineIndex at 7, dbFile at 8, readerIndex as
// two digits at 9 and 10, vanVCat2 at 11 and duvessa at 12. A list without a selection is written
// as blanks, which keeps the later positions in place.
TEST(SetupOptionText, WritesAndReadsBackEachPosition) {
    const struct {
        const char* name;
        SavedOptions options;
        const char* text;
    } cases[] = {
        {"programs, KIS with the second reader item, companion option",
         Options([](SavedOptions& o) { o.back = o.pos = o.van = o.duvessa = true, o.vanIndex = 6, o.readerIndex = 1; }),
         "1110600 00101"},
        {"nothing chosen: blanks for the lists", SavedOptions{}, "000  00 0  00"},
        {"engine at its second entry with the database file",
         Options([](SavedOptions& o) { o.engine = o.dbFile = true, o.engineIndex = 1; }), "000  0111  00"},
        {"SPC with both VCat boxes", Options([](SavedOptions& o) {
             // Reads back as "0011210 00110": van ticked, operator 12, vanVCat set, engine off
             // with a blank position, reader 01, vanVCat2 set, duvessa off.
             o.van = o.vanVCat = o.vanVCat2 = true, o.vanIndex = 12, o.readerIndex = 1;
         }),
         "0011210 00110"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupOptionText(c.options), c.text) << c.name;
        EXPECT_EQ(ParseSetupOption(c.text), c.options) << c.name;
    }
}

// Nine characters are the least that is accepted; below that there is no result at all. From 9 to
// 12 characters, the fields past the end keep their defaults. A damaged list position costs only
// that selection: its flag and the fields after it are still read.
TEST(SetupOptionText, ReadsShortAndMalformedTexts) {
    const struct {
        const char* name;
        const char* text;
        std::optional<SavedOptions> options;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"8 characters", "11100000", std::nullopt},
        {"9 characters: the reader position and later flags are not set", "111060111",
         Options([](SavedOptions& o) { o.back = o.pos = o.van = o.engine = o.dbFile = true, o.vanIndex = 6, o.engineIndex = 1; })},
        {"12 characters: the companion option is not set", "1010000 0001",
         Options([](SavedOptions& o) { o.back = o.van = o.vanVCat2 = true, o.vanIndex = 0, o.readerIndex = 0; })},
        {"a VAN position that is not two digits is no selection", "001 600 00101",
         Options([](SavedOptions& o) { o.van = o.duvessa = true, o.readerIndex = 1; })},
        {"an engine position that is not a digit is no selection", "000  01x0  00",
         Options([](SavedOptions& o) { o.engine = true, o.engineIndex = -1; })},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSetupOption(c.text), c.options) << c.name;
}

// A started setup on an idle window, to which a test gives saved values and then restores them.
class ResumeStateTest : public ::testing::Test {
protected:
    void SetUp() override { f().Start(); }
    TSetupMainForm& f() { return pc.Form(); }
    void Save(const std::string& option, const std::string& folder) {
        // Needed first, because a start with nothing saved leaves no product key behind.
        pc.Os().CreateKey(kProduct);
        pc.Os().WriteValue(kProduct, "SetupOption", RegValue::String(option));
        // An empty folder stands for a run that saved none, so the value is not written at all.
        if (!folder.empty()) pc.Os().WriteValue(kProduct, "SetupFolder", RegValue::String(folder));
    }
    bool Saved(const std::string& name) { return pc.Os().ReadValue(kProduct, name).has_value(); }
    SimPc pc;
};

// The saved text selects operator 12 and reader position 01. The reader list depends on the
// operator, so it has to be filled for SPC before the position is applied.
TEST_F(ResumeStateTest, ARestoredOperatorGetsItsOwnReaderList) {
    // SPC offers the terminal link and the reader program: its second item is not Daou's second item.
    Save("0011200 00100", "D:\\POS\\");
    ASSERT_TRUE(f().LoadResumeState());
    EXPECT_EQ(f().VanModuleComboBox.ItemIndex, 12);
    EXPECT_EQ(f().VanICComboBox.Text(), "IC리더 인증 프로그램");
    EXPECT_TRUE(f().VanModuleComboBox.Enabled);
    EXPECT_TRUE(f().VanICComboBox.Enabled);
    EXPECT_TRUE(f().VanModuleCheckBox.Checked());
    EXPECT_FALSE(f().ProgramPosCheckBox.Enabled) << "an option not saved as chosen is locked";
    EXPECT_EQ(f().SetupFolderEdit.Text, "D:\\POS\\");
    // Both values are gone after one read, so a later start does not resume a second time.
    EXPECT_FALSE(Saved("SetupOption"));
    EXPECT_FALSE(Saved("SetupFolder"));
}

// 99 is a well-formed position and passes the parser, but neither list is that long. Loading still
// succeeds and both lists end without a selection, which also keeps the VCat box locked.
TEST_F(ResumeStateTest, PositionsOutsideTheListsLeaveNoSelection) {
    Save("0019900 09900", "");
    ASSERT_TRUE(f().LoadResumeState());
    EXPECT_EQ(f().VanModuleComboBox.ItemIndex, -1);
    EXPECT_EQ(f().VanICComboBox.ItemIndex, -1);
    EXPECT_FALSE(f().VanVCatCheckBox.Enabled);
}

// Two characters are too few for an option text, so the call reports false. The folder is restored
// all the same, and both values are deleted.
TEST_F(ResumeStateTest, AShortOptionRestoresOnlyTheFolderAndIsConsumed) {
    Save("11", "D:\\Shop\\");
    EXPECT_FALSE(f().LoadResumeState());
    EXPECT_EQ(f().SetupFolderEdit.Text, "D:\\Shop\\");
    EXPECT_FALSE(Saved("SetupOption"));
    EXPECT_FALSE(Saved("SetupFolder"));
}

TEST(ResumeState, AStartWithNothingSavedLeavesNoProductKey) {
    SimPc pc;
    pc.Form().Start();
    EXPECT_FALSE(pc.Os().KeyExists(kProduct));
    // The parent key is checked too, since creating the product key would have made it as well.
    EXPECT_FALSE(pc.Os().KeyExists({RegRoot::LocalMachine, "SOFTWARE\\Talvona"}));
}

TEST_F(ResumeStateTest, SavingRegistersAPrivateCopyOfTheSetupEvenWithoutTheRunOnceKey) {
    // Makes sure that saving has to create the RunOnce key itself.
    ASSERT_FALSE(pc.Os().KeyExists(kRunOnce));
    f().SetupFolderEdit.Text = "D:\\POS\\";
    f().ProgramPosCheckBox.SetChecked(true);
    f().SaveResumeState();
    const std::optional<RegValue> entry = pc.Os().ReadValue(kRunOnce, "Talvona Setup");
    ASSERT_TRUE(entry);
    // The command is stored with quotes around the path.
    EXPECT_EQ(entry->text, "\"C:\\Windows\\TalvonaResume\\TalvonaSetup.exe\"");
    EXPECT_TRUE(pc.Os().IsPrivateFolder("C:\\Windows\\TalvonaResume"));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\TalvonaResume\\TalvonaSetup.exe"));
    EXPECT_TRUE(pc.Exists("C:\\Windows\\TalvonaResume\\TalvonaSetup.settings")) << "the setup's settings go with it";
    // Only the pos flag at position 1 is set; the three lists are blank.
    EXPECT_EQ(pc.Os().ReadValue(kProduct, "SetupOption")->text, "010  00 0  00");
    EXPECT_EQ(pc.Os().ReadValue(kProduct, "SetupFolder")->text, "D:\\POS\\");

    f().RemoveResumeCopy();
    EXPECT_FALSE(pc.Exists("C:\\Windows\\TalvonaResume"));
}

// The dealer typed in the first run is who Config.ini names at the end of the resumed run.
TEST(ResumeState, TheDealersNameAndPhoneSurviveTheRestart) {
    struct Case {
        const char* name;
        const char* phone;
        const char* restoredName;
        const char* restoredPhone;
    };
    // The second row shows that a vertical bar in the name or phone is stored as a slash, so it
    // does not come back unchanged.
    const Case cases[] = {
        {"한빛상사", "02-123-4567", "한빛상사", "02-123-4567"},
        {"한빛|상사", "02|123", "한빛/상사", "02/123"},
        {"이름", "전화", "", ""},  // placeholders: nothing saved, the new start shows its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimPc pc;
        pc.Form().Start();
        pc.Form().SetupFolderEdit.Text = "D:\\POS\\";
        pc.Form().ProgramPosCheckBox.SetChecked(true);
        pc.Form().ProxyNameEdit.Text = c.name;
        pc.Form().ProxyPhoneEdit.Text = c.phone;
        pc.Form().SaveResumeState();
        // Writes the simulated PC's state to its folder, from which the second platform below
        // starts. Without it the resumed form would find nothing saved.
        ASSERT_TRUE(pc.Os().Save());

        sim::SimPlatform next(pc.Folder());
        TSetupMainForm resumed(next);
        resumed.LoadResumeState();
        EXPECT_EQ(resumed.ProxyNameEdit.Text, c.restoredName);
        EXPECT_EQ(resumed.ProxyPhoneEdit.Text, c.restoredPhone);
        EXPECT_FALSE(next.ReadValue(kProduct, "SetupDealerName")) << "consumed by the start that reads it";
        EXPECT_FALSE(next.ReadValue(kProduct, "SetupDealerPhone"));
    }
}

// The argument names only the package's folder. The package file in it, and not TalvonaSetup.exe,
// is then copied and registered.
TEST(ResumeState, ThePackageThatStartedTheSetupIsWhatTheRestartStarts) {
    SimPc pc;
    pc.WriteFile("D:\\pkg\\ZentraVelmoraSetup.exe", "the package");
    pc.Args({"D:\\pkg"});
    pc.Form().Start();
    pc.Form().SaveResumeState();
    EXPECT_EQ(pc.Os().ReadValue(kRunOnce, "Talvona Setup")->text, "\"C:\\Windows\\TalvonaResume\\ZentraVelmoraSetup.exe\"");
    EXPECT_EQ(pc.ReadFile("C:\\Windows\\TalvonaResume\\ZentraVelmoraSetup.exe"), "the package");
}

TEST(ResumeState, ACopyInUseIsLeftToTheNextStartOfWindows) {
    SimPc pc;
    pc.Form().Start();
    pc.Form().SaveResumeState();
    pc.Os().SetFileInUse("C:\\Windows\\TalvonaResume\\TalvonaSetup.exe", true);
    pc.Form().RemoveResumeCopy();
    std::vector<std::string> pending;
    // The journal also records other actions, so only the deletions put off until the restart are
    // collected.
    for (const std::string& line : pc.Journal()) {
        if (line.rfind("delete-at-restart ", 0) == 0) pending.push_back(line);
    }
    // The order matters: Windows carries out such deletions in sequence and removes a folder only
    // when it is empty, so the file has to come first.
    EXPECT_EQ(pending,
              (std::vector<std::string>{R"(delete-at-restart path="C:\\Windows\\TalvonaResume\\TalvonaSetup.exe")",
                                        R"(delete-at-restart path="C:\\Windows\\TalvonaResume")"}));
}

TEST(CompatibilityLayer, IsWrittenOnWindows6Only) {
    const RegKey layers{RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"};
    const struct {
        const char* name;
        const char* version;
        bool withPackage;
        std::vector<std::string> programs;
    } cases[] = {
        {"XP", "5.1", false, {}},
        {"7", "6.1", false, {"C:\\Setup\\TalvonaSetup.exe"}},
        {"7 started by its package", "6.1", true, {"C:\\Setup\\TalvonaSetup.exe", "D:\\pkg\\ZentraVelmoraSetup.exe"}},
        {"10", "10.0", true, {}},
    };
    for (const auto& c : cases) {
        SimPc pc;
        pc.Fact("Windows", "Version", c.version).Fact("Windows", "ServicePack", "3");
        // Both copies of kernel32.dll carry the same version as the Windows fact, so the sources
        // cannot contradict each other.
        pc.Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", c.version);
        pc.Fact("FileVersions", "C:\\Windows\\System32\\kernel32.dll", c.version);
        if (c.withPackage) {
            // Only the folder is made. The package's path is still expected on Windows 7, so the
            // value does not depend on the file being there.
            pc.MakeDir("D:\\pkg");
            pc.Args({"D:\\pkg"});
        }
        pc.Form().Start();
        std::vector<std::string> written;
        for (const std::string& name : pc.Os().ValueNames(layers)) {
            EXPECT_EQ(pc.Os().ReadValue(layers, name)->text, "WINXPSP2") << c.name;
            written.push_back(name);
        }
        EXPECT_EQ(written, c.programs) << c.name;
    }
}

}  // namespace
}  // namespace talvona
