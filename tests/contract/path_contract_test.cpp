// Path forms and access rights of the platform contract: what the setup relies on when it compares a
// path from the command line or a record file with a folder it knows, and when it makes its own
// working folder that no ordinary user can reach. Runs natively against the simulated PC and under Wine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

class PathContract : public ::testing::Test {
protected:
    void SetUp() override { env_ = MakeContractEnv(); }
    Platform& os() { return env_->platform(); }
    std::string At(const std::string& relative) { return env_->Scratch() + "\\" + relative; }
    // A path relative to this process's current folder, as GetFullPathName joins it.
    std::string InCurrentFolder(const std::string& relative) {
        std::string folder = os().CurrentDirectory();
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        return folder + relative;
    }
    bool UnderWine() { return os().KeyExists({RegRoot::LocalMachine, "Software\\Wine", RegView::Native64}); }
    std::unique_ptr<ContractEnv> env_;
};

TEST_F(PathContract, FullPathNameResolvesDotsSlashesAndRelativePaths) {
    struct Case {
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\.", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\Windows\\.", "C:\\Windows"},
        {"C:\\Windows\\System32\\..\\Fonts", "C:\\Windows\\Fonts"},
        {"C:\\..\\Windows", "C:\\Windows"},
        {"C:/Talvona/Setup/x.ini", "C:\\Talvona\\Setup\\x.ini"},
        {"C:\\없는 폴더\\.\\설치.ini", "C:\\없는 폴더\\설치.ini"},
        {"setup\\x.ini", InCurrentFolder("setup\\x.ini")},
        {".\\x.ini", InCurrentFolder("x.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(std::optional<std::string>(c.expected), os().FullPathName(c.path));
    }
}

// Existing components come back as the disk spells them; from the first one that does not exist on,
// the path is kept as given, trailing backslash included.
TEST_F(PathContract, LongPathNameSpellsExistingPartsAsOnDiskAndKeepsTheMissingTail) {
    ASSERT_TRUE(os().CreateDirectory(At("Mixed Case")));
    ASSERT_TRUE(os().WriteFileBytes(At("Mixed Case\\Setup.INI"), "x"));
    const std::string scratch = os().LongPathName(env_->Scratch());
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {At("mixed case\\setup.ini"), scratch + "\\Mixed Case\\Setup.INI"},
        {At("MIXED CASE\\없음\\deeper.txt"), scratch + "\\Mixed Case\\없음\\deeper.txt"},
        {At("mixed case\\new folder\\"), scratch + "\\Mixed Case\\new folder\\"},
        {At("mixed case\\"), scratch + "\\Mixed Case\\"},
        {At("missing\\Mixed Case"), scratch + "\\missing\\Mixed Case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, os().LongPathName(c.path));
    }
    EXPECT_EQ("Q:\\없음\\x.txt", os().LongPathName("Q:\\없음\\x.txt"));
}

TEST_F(PathContract, PrivateFolderIsMadeOnceAndOwnedByAdministrators) {
    os().SetLastError(0);
    ASSERT_TRUE(os().CreatePrivateDirectory(At("작업"))) << os().LastError();
    EXPECT_TRUE(os().DirectoryExists(At("작업")));
    EXPECT_TRUE(os().OwnedByAdministrators(At("작업"))) << os().LastError();
    // The setup itself, an administrator, can still work inside it.
    EXPECT_TRUE(os().WriteFileBytes(At("작업\\setup.ini"), "[Setup]\r\n"));
    EXPECT_TRUE(os().CreateDirectory(At("작업\\Sub")));

    os().SetLastError(0);
    EXPECT_FALSE(os().CreatePrivateDirectory(At("작업")));
    EXPECT_EQ(winerr::AlreadyExists, os().LastError());
    EXPECT_FALSE(os().CreatePrivateDirectory(At("없음\\작업")));
    EXPECT_EQ(winerr::PathNotFound, os().LastError());
}

}  // namespace
}  // namespace talvona::contract
