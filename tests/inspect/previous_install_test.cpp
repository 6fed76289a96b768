/*
 * Checks what a start learns from an earlier installation and which folders it settles on.
 * LoadPreviousInstall proposes the setup folder, unticks what is already there and preselects the
 * operator recorded in a list file, whose sections FirstRecordedVan reads. GetSourceFolder then
 * picks a numbered working folder below the temporary folder, reusing one or creating the next
 * free number. FormDestroy deletes that folder again, while Close alone leaves it.
 */
#include "inspect/previous_install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The result is the operator's list position, or -1 when no section matches. Unknown and empty
// sections are skipped, so [SPC] after them still gives 12, and [KOVAN] before [KIS] gives 8. Case
// matters, a name without brackets is no section, and a second closing bracket does no harm.
TEST(InstalledVanRecord, TheFirstExactSectionNameWins) {
    const struct {
        const char* text;
        int van;
    } cases[] = {
        {"[KOVAN]\r\nKOVAN.dll\r\n[KIS]\r\n", 8}, {"[kis]\r\n", -1}, {"[KIS]]\r\n", 6}, {"\r\n[]\r\n[Unknown]\r\n[SPC]\r\n", 12},
        {"KIS\r\n", -1},                         {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstRecordedVan(c.text), c.van) << c.text;
}

// A recorded path wins and gets its closing backslash if that is lacking. Without the value, the
// proposal is on D: when that is a fixed drive and below Program Files (x86) on C: when D: is a CD
// drive or absent.
TEST(LoadPreviousInstall, ProposesAFolder) {
    const struct {
        const char* name;
        const char* registry;  // the product key's values, or "" for no key
        const char* driveD;    // machine.ini [Drives] D, or "" for no drive D:
        const char* folder;
    } cases[] = {
        {"no key, fixed D:", "", "fixed 1000000", "D:\\Talvona\\ZentraVelmora\\"},
        {"no key, D: is a CD", "", "cdrom -", "C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\"},
        {"no key, no D:", "", "", "C:\\Program Files (x86)\\Talvona\\ZentraVelmora\\"},
        {"key without backslash", "\"ZentraVelmoraPath\"=\"D:\\\\POS\"", "fixed 1000000", "D:\\POS\\"},
        {"key without the value", "\"Path\"=\"E:\\\\X\\\\\"", "fixed 1000000", "D:\\Talvona\\ZentraVelmora\\"},
    };
    for (const auto& c : cases) {
        SimPc pc;
        if (*c.registry) pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Talvona\\Velmora]\r\n" + std::string(c.registry));
        if (*c.driveD) {
            pc.Fact("Drives", "D", c.driveD);
        } else {
            // The simulated drive is a real directory below the PC's folder, so it has to go as
            // well for D: to be missing.
            std::filesystem::remove_all(pc.Folder() + "/D");
        }
        pc.Form().LoadPreviousInstall();
        EXPECT_EQ(pc.Form().SetupFolderEdit.Text, c.folder) << c.name;
        EXPECT_EQ(pc.Form().ProgramInstalledFolder, "") << c.name << ": no program of ours is there";
    }
}

// Only VelmoraPOS.exe lies in the proposed folder, so the Pos box loses its tick and the Back box
// keeps it. No product key is set, which means the folder is found through the default proposal.
TEST(LoadPreviousInstall, UnticksProgramsFoundAndPreselectsTheRecordedOperator) {
    SimPc pc;
    pc.WriteFile("D:\\Talvona\\ZentraVelmora\\VelmoraPOS.exe");
    pc.WriteFile("C:\\Windows\\SysWOW64\\VelmoraVANList.ini", "[KOVAN]\r\nKOVAN\r\n");
    TSetupMainForm& f = pc.Form();
    f.FormCreate();
    f.ProgramBackCheckBox.SetChecked(true);
    f.ProgramPosCheckBox.SetChecked(true);
    // Thirteen entries make positions 0 to 12 valid, so the 8 for KOVAN can be selected.
    f.VanModuleComboBox.Items.assign(13, "x");
    f.VanModuleCheckBox.SetChecked(true);
    f.LoadPreviousInstall();
    EXPECT_TRUE(f.ProgramBackCheckBox.Checked());
    EXPECT_FALSE(f.ProgramPosCheckBox.Checked());
    EXPECT_EQ(f.ProgramInstalledFolder, "D:\\Talvona\\ZentraVelmora\\");
    EXPECT_EQ(f.VanModuleComboBox.ItemIndex, 8);
    EXPECT_FALSE(f.VanModuleCheckBox.Checked());
}

class SourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override { pc.Fact("Folders", "Temp", "C:\\Users\\pos\\AppData\\Local\\Temp"); }
    // An empty rest gives the temporary folder itself, closing backslash included.
    std::string Temp(const std::string& rest) { return "C:\\Users\\pos\\AppData\\Local\\Temp\\" + rest; }
    SimPc pc;
};

// Number 000 holds a file that is not the setup's, so it is passed over untouched and 001 is made.
TEST_F(SourceFolderTest, CreatesTheFirstFreeNumber) {
    pc.WriteFile(Temp("7ZipSfx.000\\foreign.dat"));
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.001\\"));
    EXPECT_TRUE(pc.Exists(Temp("7ZipSfx.001")));
    EXPECT_TRUE(pc.Exists(Temp("7ZipSfx.000\\foreign.dat")));
}

// Unlike the folder with foreign.dat, one holding TalvonaSetup.ini and Velmora.exe is taken back
// under its old number.
TEST_F(SourceFolderTest, ReusesAFolderOfAnEarlierRunAfterEmptyingIt) {
    pc.WriteFile(Temp("7ZipSfx.000\\TalvonaSetup.ini"));
    pc.WriteFile(Temp("7ZipSfx.000\\Velmora.exe"));
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.000\\"));
    EXPECT_FALSE(pc.Exists(Temp("7ZipSfx.000\\Velmora.exe")));
}

// A run cut off before closing left its downloads in the folder it made: the next start takes the folder
// back, emptied, instead of passing it by for good.
TEST_F(SourceFolderTest, ACutRunsWorkingFolderIsReusedEmptied) {
    pc.Form().GetSourceFolder();
    ASSERT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.000\\"));
    pc.WriteFile(Temp("7ZipSfx.000\\mariadb-10.5.8-winx64.exe"), "a download of the cut run");
    // The second call on the same form plays the next start.
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.000\\"));
    EXPECT_FALSE(pc.Exists(Temp("7ZipSfx.000\\mariadb-10.5.8-winx64.exe")));
    EXPECT_FALSE(pc.Exists(Temp("7ZipSfx.001")));
}

// A folder whose only entries begin with a dot counts as empty, so its number is taken.
TEST_F(SourceFolderTest, ReusesAFolderHoldingOnlyDotEntries) {
    pc.WriteFile(Temp("7ZipSfx.000\\.hidden"));
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.000\\"));
}

// The folder name is matched without regard to case, and no numbered folder is made beside it.
TEST_F(SourceFolderTest, UsesTheSelfExtractionFolderItRunsFrom) {
    pc.Fact("Program", "Path", Temp("7zipsfx.003\\TalvonaSetup.exe"));
    pc.WriteFile(Temp("7zipsfx.003\\TalvonaSetup.exe"));
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7zipsfx.003\\"));
    EXPECT_FALSE(pc.Exists(Temp("7ZipSfx.000")));
}

TEST_F(SourceFolderTest, ANewWorkingFolderIsOnlyForAdministrators) {
    pc.Form().GetSourceFolder();
    EXPECT_TRUE(pc.Os().IsPrivateFolder(Temp("7ZipSfx.000")));
}

// Ownership outweighs both other reasons to take a folder: 000 holds a setup file and 003 is where
// the program runs from, yet both belong to another user. The search therefore ends at 001.
TEST_F(SourceFolderTest, AFolderAnotherUserOwnsIsNeverReused) {
    pc.Fact("Owners", Temp("7ZipSfx.000"), "pos");
    pc.Fact("Owners", Temp("7ZipSfx.003"), "pos");
    pc.Fact("Program", "Path", Temp("7ZipSfx.003\\TalvonaSetup.exe"));
    pc.WriteFile(Temp("7ZipSfx.000\\TalvonaSetup.ini"), "planted");
    pc.WriteFile(Temp("7ZipSfx.003\\TalvonaSetup.exe"));
    pc.Form().GetSourceFolder();
    EXPECT_EQ(pc.Form().SourceFolder, Temp("7ZipSfx.001\\"));
    EXPECT_EQ(pc.ReadFile(Temp("7ZipSfx.000\\TalvonaSetup.ini")), "planted") << "not emptied either";
}

TEST_F(SourceFolderTest, ClosingDeletesTheWorkingFolderButNeverTheTemporaryFolder) {
    pc.Form().GetSourceFolder();
    pc.WriteFile(Temp("7ZipSfx.000\\pkg.7z"));
    pc.Form().Close();
    EXPECT_TRUE(pc.Exists(Temp("7ZipSfx.000"))) << "a download may still be finishing inside the handler";
    pc.Form().FormDestroy();
    EXPECT_FALSE(pc.Exists(Temp("7ZipSfx.000")));
    EXPECT_TRUE(pc.Exists(Temp("")));

    // Here SourceFolder is a temporary folder itself and not a numbered one below it; the same
    // closing steps must leave it standing.
    SimPc noWorkingFolder;
    noWorkingFolder.Form().SourceFolder = "C:\\Windows\\Temp\\";
    noWorkingFolder.Form().Close();
    noWorkingFolder.Form().FormDestroy();
    EXPECT_TRUE(noWorkingFolder.Exists("C:\\Windows\\Temp"));
}

}  // namespace
}  // namespace talvona
