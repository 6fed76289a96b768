// The prerequisite steps under Wine, for real: the package is downloaded from the test update server
// through WinHTTP, started through the shell and waited for, and the inventory is read again from the
// registry and the drive. Our stand-in serves as the package; its twin that leaves nothing proves the
// failure message.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include "app/form_show.h"
#include "app/main_form.h"
#include "install/prerequisites.h"

namespace talvona::wine {
namespace {

const LocalTime kServerDate{2024, 11, 20, 9, 0, 0, 0};
constexpr const wchar_t* kDotNet35Key = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";
constexpr const wchar_t* kPowerShellKey = L"SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine";

struct PrerequisiteCase {
    const char* name;
    const char* standIn;  // the program served under the package's name
    bool installed;
};

class WinePrerequisiteRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        RemoveLeftovers();
    }
    void TearDown() override { RemoveLeftovers(); }
    // What a stand-in left in this prefix goes, so that each case starts without the prerequisite.
    static void RemoveLeftovers() {
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kDotNet35Key);
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPowerShellKey);
        wchar_t windows[MAX_PATH];
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        ::DeleteFileW((std::wstring(windows) + L"\\Microsoft.NET\\Framework\\v3.5\\Microsoft.Build.Tasks.v3.5.dll").c_str());
    }
    // Serves the stand-in under the package's name; false when it is not built beside this program.
    bool Serve(const std::string& package, const std::string& standIn) {
        const std::optional<std::string> program = ReadFile(ProgramFolder() + standIn);
        if (program) server_->PutCommon(package, *program, kServerDate);
        return program.has_value();
    }
    // Starts the setup for real and gives the steps a working folder of the test's own.
    void Start(TSetupMainForm& form) {
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        os_.boxes.clear();
        form.SourceFolder = folder_.Path();
    }
    // The package was fetched once through WinHTTP, so that a failure is the installer's and not the download's.
    int Downloads(const std::string& package) const {
        int downloads = 0;
        for (const std::string& line : server_->Requests()) {
            downloads += line.rfind("GET ", 0) == 0 && line.find("/" + package + " ") != std::string::npos;
        }
        return downloads;
    }
    void ExpectOutcome(bool result, bool installed, const std::string& displayName) {
        EXPECT_EQ(result, installed) << Describe(os_.boxes);
        if (installed) {
            for (const auto& box : os_.boxes) EXPECT_NE(BoxKind::Error, box.kind) << Describe(os_.boxes);
            return;
        }
        ASSERT_FALSE(os_.boxes.empty());
        EXPECT_EQ(BoxKind::Error, os_.boxes.back().kind);
        EXPECT_EQ(os_.boxes.back().text.rfind(displayName + "을(를) 설치하지 못했습니다.\r", 0), 0u) << Describe(os_.boxes);
    }

    RecordingPlatform os_;
    DriveFolder folder_;
    std::optional<TestServer> server_;
};

class WinePrerequisites : public WinePrerequisiteRun, public ::testing::WithParamInterface<PrerequisiteCase> {};

TEST_P(WinePrerequisites, DotNet35IsInstalledWhenThePackageLeavesItsKeyAndAssembly) {
    ASSERT_TRUE(Serve("dotnetfx35.exe", GetParam().standIn)) << GetParam().standIn << " is built beside this program";
    TSetupMainForm form(os_);
    Start(form);
    ASSERT_FALSE(form.DotNet35Installed) << "the prefix starts without .NET Framework 3.5";
    const bool result = form.InstallDotNetFx(3);
    ExpectOutcome(result, GetParam().installed, kDotNet35Name);
    EXPECT_EQ(form.DotNet35Installed, GetParam().installed) << "the quiet inventory after the installer";
    EXPECT_EQ(Downloads("dotnetfx35.exe"), 1);
}

// Only the failing package runs here: a package that installs PowerShell makes the step restart Windows,
// which would end every process of this prefix.
TEST_F(WinePrerequisiteRun, PowerShellThatLeavesNoEngineKeyFails) {
    // A 64-bit Windows Server 2003 as the package table sees it, with the engine edition that needs PowerShell.
    TSetupMainForm form(os_);
    Start(form);
    form.WindowsMajorVersion = 5;
    form.WindowsMinorVersion = 2;
    form.PowerShellVersion = {};
    const std::string package = PowerShellPackage(5, 2, form.Windows64bit, false);
    ASSERT_TRUE(Serve(package, "prerequisite_standin_empty.exe"));
    form.SQLEngineComboBox.Items = EngineListItems(5, 2, 2);
    form.SQLEngineComboBox.ItemIndex = static_cast<int>(form.SQLEngineComboBox.Items.size()) - 1;
    form.SQLEngineCheckBox.Enabled = true;
    form.SQLEngineCheckBox.SetChecked(true);
    ExpectOutcome(form.InstallPowerShell(), false, kPowerShellName);
    EXPECT_EQ(Downloads(package), 1);
    EXPECT_EQ(form.PowerShellVersion.major, 0) << "the quiet inventory after the installer";
    EXPECT_FALSE(form.RestartRequested);
}

INSTANTIATE_TEST_SUITE_P(, WinePrerequisites,
                         ::testing::Values(PrerequisiteCase{"LeavesWhatThePackageLeaves", "prerequisite_standin.exe", true},
                                           PrerequisiteCase{"LeavesNothing", "prerequisite_standin_empty.exe", false}),
                         [](const ::testing::TestParamInfo<PrerequisiteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona::wine
