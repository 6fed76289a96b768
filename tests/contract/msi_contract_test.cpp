// Windows Installer packages in the platform contract: the ProductCode of a package's Property table,
// read without installing it, which the install record writes beside the package it installed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

class MsiContract : public ::testing::Test {
protected:
    void SetUp() override { env_ = MakeContractEnv(); }
    void TearDown() override { env_.reset(); }
    Platform& os() { return env_->platform(); }
    std::unique_ptr<ContractEnv> env_;
};

TEST_F(MsiContract, TheProductCodeIsReadFromThePackagesPropertyTable) {
    const std::string package = env_->InstallerPackage();
    if (package.empty()) GTEST_SKIP() << "this run has no Windows Installer package (TALVONA_TEST_MSI)";
    EXPECT_EQ(os().MsiProductCode(package), std::optional<std::string>(kContractProductCode))
        << "error " << os().LastError() << " " << os().SystemMessage(os().LastError());
    EXPECT_EQ(os().MsiProductCode(package), std::optional<std::string>(kContractProductCode)) << "a second read is the same";
}

TEST_F(MsiContract, AFileThatIsNoPackageOrNoFileGivesNothingAndAnError) {
    const std::string notAPackage = env_->Scratch() + "\\setup.msi";
    ASSERT_TRUE(os().WriteFileBytes(notAPackage, "MZ this is no installer package"));
    for (const std::string& path : {notAPackage, env_->Scratch() + "\\없는 패키지.msi"}) {
        os().SetLastError(0);
        EXPECT_FALSE(os().MsiProductCode(path)) << path;
        EXPECT_NE(os().LastError(), 0u) << path;
    }
}

}  // namespace
}  // namespace talvona::contract
