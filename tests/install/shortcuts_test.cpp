// Links found again by their whole target and removed with the group folders they leave empty.
#include <gtest/gtest.h>

#include <filesystem>

#include "install/shortcuts.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The two base folders end in a backslash, so names are appended directly. The group does not and
// has two levels, so tests add the separator themselves.
const std::string kDesktop = "C:\\Users\\Public\\Desktop\\";
const std::string kPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\";
const std::string kGroup = "젠트라\\젠트라 벨모라";
const std::string kTarget = "D:\\My POS\\Velmora.exe";

class ShortcutsTest : public ::testing::Test {
protected:
    // Both programs must exist first, because MakeLinkFile makes no link to a missing target.
    void SetUp() override {
        pc.WriteFile(kTarget);
        pc.WriteFile("D:\\My POS\\VelmoraPOS.exe");
    }
    TSetupMainForm& f() { return pc.Form(); }
    // Saves a link directly through the simulated system instead of MakeLinkFile, so a test can
    // place links with any name, folder or target. The parent folder is cut from the path at the
    // last backslash and made first. The assertion inside ends only this helper, not the calling
    // test.
    void Link(const std::string& file, const std::string& target) {
        pc.MakeDir(file.substr(0, file.rfind('\\')));
        ShellLink link;
        link.target = target;
        ASSERT_TRUE(pc.Os().SaveShellLink(file, link));
    }
    SimPc pc;
};

TEST_F(ShortcutsTest, AMissingTargetMakesNothingAndCountsAsDone) {
    // The result is true although nothing was made, so callers cannot take true as proof that a
    // link exists.
    EXPECT_TRUE(f().MakeLinkFile("D:\\My POS\\Nothing.exe", "", "젠트라 벨모라 관리", kGroup, true, true));
    // Checking the upper group folder also shows that no empty folders were left behind.
    EXPECT_FALSE(pc.Exists(kPrograms + "젠트라"));
    EXPECT_FALSE(pc.Exists(kDesktop + "젠트라 벨모라 관리.lnk"));
}

TEST_F(ShortcutsTest, RemovalTakesTheLinksAndTheEmptiedGroupFoldersButNotTheProgramsFolder) {
    ASSERT_TRUE(f().MakeLinkFile(kTarget, "", "젠트라 벨모라 관리", kGroup, true, true));
    ASSERT_TRUE(f().MakeLinkFile("D:\\My POS\\VelmoraPOS.exe", "", "젠트라 벨모라 POS", kGroup, true, true));
    // The POS link still sits in the group, so this removal must leave both group levels. The
    // second removal empties the inner folder and then the outer one, and stops at the Programs
    // folder.
    f().RemoveShortcuts(kTarget, true, true);
    EXPECT_FALSE(pc.Exists(kDesktop + "젠트라 벨모라 관리.lnk"));
    EXPECT_FALSE(pc.Exists(kPrograms + kGroup + "\\젠트라 벨모라 관리.lnk"));
    EXPECT_TRUE(pc.Exists(kPrograms + kGroup + "\\젠트라 벨모라 POS.lnk"));
    f().RemoveShortcuts("D:\\My POS\\VelmoraPOS.exe", true, true);
    EXPECT_FALSE(pc.Exists(kPrograms + "젠트라"));
    EXPECT_TRUE(pc.Os().DirectoryExists(kPrograms));
    // The working directory must be the same after the removals, so a search that changes folders
    // has to return.
    EXPECT_EQ(pc.Os().CurrentDirectory(), "C:\\Setup");
}

TEST_F(ShortcutsTest, AnotherProductsLinkToAFileOfTheSameNameSurvives) {
    // These links share only the file name Velmora.exe with our target. A match on the file name
    // alone would delete them.
    Link(kPrograms + "Other\\Velmora.lnk", "E:\\Other\\Velmora.exe");
    Link(kDesktop + "Other Velmora.lnk", "E:\\Other\\Velmora.exe");
    ASSERT_TRUE(f().MakeLinkFile(kTarget, "", "젠트라 벨모라 관리", kGroup, true, true));
    f().RemoveShortcuts(kTarget, true, true);
    EXPECT_TRUE(pc.Exists(kPrograms + "Other\\Velmora.lnk"));
    EXPECT_TRUE(pc.Exists(kDesktop + "Other Velmora.lnk"));
    EXPECT_FALSE(pc.Exists(kDesktop + "젠트라 벨모라 관리.lnk"));
    EXPECT_FALSE(pc.Exists(kPrograms + kGroup + "\\젠트라 벨모라 관리.lnk"));
}

TEST_F(ShortcutsTest, TheWholeTargetMatchesWithoutRegardToCase) {
    Link(kPrograms + "Old\\old.lnk", "D:\\MY POS\\VELMORA.EXE");
    // The link's target differs from kTarget only in case and is still found. The next search has
    // the same file name in another folder and gets an empty string, the result for no match.
    EXPECT_EQ(FindShortcut(pc.Os(), kPrograms, kTarget), kPrograms + "Old\\old.lnk");
    EXPECT_EQ(FindShortcut(pc.Os(), kPrograms, "D:\\POS\\Velmora.exe"), "");
}

TEST_F(ShortcutsTest, ALinkThatDoesNotLoadIsSkipped) {
    // Folder A comes before B, so a search in name order meets the broken link first and has to go
    // on past it.
    pc.WriteFile(kPrograms + "A\\broken.lnk", "not a link");
    Link(kPrograms + "B\\good.lnk", kTarget);
    EXPECT_EQ(FindShortcut(pc.Os(), kPrograms, kTarget), kPrograms + "B\\good.lnk");
}

TEST_F(ShortcutsTest, TheSearchNeverEntersAJunction) {
    // The link points to our own target, so it would be found and deleted if the search followed
    // the junction.
    Link("E:\\Elsewhere\\ours.lnk", kTarget);
    // The parent folder has to exist before a symlink can be created in it. The host's directory
    // symlink plays the part of the junction.
    pc.MakeDir(kPrograms);
    std::filesystem::create_directory_symlink(pc.Os().HostPath("E:\\Elsewhere"), pc.Os().HostPath(kPrograms) + "/Junction");
    EXPECT_EQ(FindShortcut(pc.Os(), kPrograms, kTarget), "");
    f().RemoveShortcuts(kTarget, false, true);
    EXPECT_TRUE(pc.Exists("E:\\Elsewhere\\ours.lnk"));
}

}  // namespace
}  // namespace talvona
