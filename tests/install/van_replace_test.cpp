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
        EXPECT_EQ(pc.ReadFile(kRecord), "[KIS]\r\nKIS.dll\r\nD:\\POS\\KIS.dll\r\n");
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
    EXPECT_EQ(pc.ReadFile(kRecord), "[NICE]\r\nNVCAT.dll\r\nD:\\POS\\NVCAT.dll\r\n");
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

// The store's files in the install folder survive a VAN swap byte for byte, whatever the old record lists
// and whatever the new package holds; the install folder loses only what the old record says was placed.
struct StoreSwapCase {
    const char* name;
    const char* record;                   // the old module's record
    std::vector<const char*> gone;        // install-folder files the swap removes
    std::vector<const char*> stays;       // install-folder files of the old module it leaves
    bool storeNamesLogged;
};

class StoreSwapTest : public testing::VanModuleTest, public ::testing::WithParamInterface<StoreSwapCase> {};

TEST_P(StoreSwapTest, TheStoresFilesStayByteForByte) {
    const StoreSwapCase& c = GetParam();
    const std::map<std::string, std::string> store = {
        {"Config.ini", "[공통]\r\n매장코드=0005\r\n"}, {"_config_.bak", "[공통]\r\n매장코드=0004\r\n"},
        {"Data\\Store.mdf", "database"}, {"Data\\Store_log.ldf", "log"}};
    server.PutCommon("NICE.7z", Archive({{"NVCAT.dll", "nice"}, {"Config.ini", "[POS]\r\n"}, {"Data/Store.mdf", "empty"}}));
    TSetupMainForm& f = Boot();
    for (const auto& [name, bytes] : store) pc.WriteFile(kFolder + name, bytes);
    for (const char* name : {"KIS.dll", "Other.dll"}) pc.WriteFile(std::string(kFolder) + name, "old module");
    pc.WriteFile("D:\\Shop\\Sales.db", "another program's");
    pc.WriteFile(kRecord, c.record);
    Choose(f, TVanType::vanNICE, 0);
    ASSERT_TRUE(f.InstallVanModule());

    for (const auto& [name, bytes] : store) EXPECT_EQ(pc.ReadFile(kFolder + name), bytes) << name;
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Sales.db"), "another program's");
    for (const char* name : c.gone) EXPECT_FALSE(pc.Exists(kFolder + std::string(name))) << name;
    for (const char* name : c.stays) EXPECT_TRUE(pc.Exists(kFolder + std::string(name))) << name;
    EXPECT_EQ(pc.ReadFile(std::string(kFolder) + "NVCAT.dll"), "nice");
    const std::string record = pc.ReadFile(kRecord);
    EXPECT_NE(record.find("\r\nD:\\POS\\NVCAT.dll\r\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("D:\\POS\\Config.ini"), std::string::npos) << "the store's names are not recorded as placed";
    EXPECT_EQ(record.find("D:\\POS\\Data"), std::string::npos) << record;
    const std::string log = pc.SetupLog(kFolder);
    EXPECT_EQ(log.find("매장 파일이어서 지우지 않았습니다") != std::string::npos, c.storeNamesLogged) << log;
    EXPECT_NE(log.find("매장 파일 이름(Config.ini)이어서 설치 폴더에 풀지 않습니다"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Records, StoreSwapTest,
    ::testing::Values(
        StoreSwapCase{"OldRecordOfNames", "[KIS]\r\nKIS.dll\r\nConfig.ini\r\n_config_.bak\r\nStore.mdf\r\n", {"KIS.dll"}, {"Other.dll"}, true},
        StoreSwapCase{"RecordOfPlacements",
                      "[KIS]\r\nKIS.dll\r\nD:\\POS\\KIS.dll\r\nD:\\POS\\Config.ini\r\nD:\\POS\\_config_.bak\r\n"
                      "D:\\POS\\Data\\Store.mdf\r\nD:\\Shop\\Sales.db\r\nD:\\POS\\..\\Shop\\Sales.db\r\n",
                      {"KIS.dll"}, {"Other.dll"}, true},
        StoreSwapCase{"PlacementsLeaveWhatTheyDoNotName", "[KIS]\r\nKIS.dll\r\nD:\\POS\\Other.dll\r\n", {"Other.dll"}, {"KIS.dll"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
