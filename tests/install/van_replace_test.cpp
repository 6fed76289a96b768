// Replacing one operator's VAN module by another's: the old module goes from both folders, and a module
// still in use stays installed and recorded.
#include "install/van_fixture.h"

namespace talvona {
namespace {

using testing::Archive;
using testing::kFolder;
using testing::kRecord;
using testing::kSystem;

class VanReplaceTest : public testing::VanModuleTest {
protected:
    // Installs KIS, then makes the options editable again and chooses NICE, as a second run would.
    TSetupMainForm& InstallKisThenChooseNice() {
        server.PutCommon("KIS.7z", Archive({{"KIS.dll", "kis"}}));
        server.PutCommon("NICE.7z", Archive({{"NVCAT.dll", "nice"}}));
        TSetupMainForm& f = Boot();
        Choose(f, TVanType::vanKIS, 0);
        EXPECT_TRUE(f.InstallVanModule());
        EXPECT_EQ(pc.ReadFile(kRecord), "[KIS]\r\nKIS.dll\r\n");
        for (TControl* control : std::initializer_list<TControl*>{&f.VanModuleCheckBox, &f.VanModuleComboBox, &f.VanICComboBox}) {
            control->Enabled = true;
        }
        Choose(f, TVanType::vanNICE, 0);
        return f;
    }
};

TEST_F(VanReplaceTest, TheOldModuleGoesFromBothFoldersAndTheRecordNamesTheNewOne) {
    TSetupMainForm& f = InstallKisThenChooseNice();
    ASSERT_TRUE(f.InstallVanModule());
    for (const std::string folder : {kSystem, kFolder}) {
        EXPECT_FALSE(pc.Exists(folder + "KIS.dll")) << folder;
        EXPECT_TRUE(pc.Exists(folder + "NVCAT.dll")) << folder;
    }
    EXPECT_EQ(pc.ReadFile(kRecord), "[NICE]\r\nNVCAT.dll\r\n");
}

TEST_F(VanReplaceTest, AnOldModuleInUseStaysInstalledAndRecorded) {
    TSetupMainForm& f = InstallKisThenChooseNice();
    pc.Os().SetFileInUse(std::string(kSystem) + "KIS.dll", true);
    EXPECT_FALSE(f.InstallVanModule());
    EXPECT_TRUE(pc.Exists(std::string(kSystem) + "KIS.dll"));
    EXPECT_FALSE(pc.Exists(std::string(kSystem) + "NVCAT.dll"));
    EXPECT_EQ(pc.ReadFile(kRecord), "[KIS]\r\nKIS.dll\r\n");
    EXPECT_TRUE(Journaled("box", "기존 VAN 모듈이 사용 중이어서"));
}

}  // namespace
}  // namespace talvona
