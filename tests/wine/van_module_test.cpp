// The VAN module step under Wine: a package of ours holding the real test control and a registry file,
// unpacked by the 7-Zip stand-in after its listing, registered, imported and recorded, then removed again
// by the VAN-only uninstall; the setup-kind marker in the registry; a runtime found through the key
// Windows Installer writes.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "product/van_tables.h"
#include "install/van.h"
#include "platform/win32/win32_text.h"

namespace talvona::wine {
namespace {

// The last-write time given to the three files the package test serves, so the dates the server
// announces do not depend on when the test runs.
const LocalTime kServerDate{2024, 11, 20, 9, 0, 0, 0};
// Must stay equal to the key that test_control.cpp writes to, or the checks of "Registered" look
// in the wrong place.
constexpr const wchar_t* kControlKey = L"Software\\TalvonaTestControl";
constexpr const wchar_t* kImportedKey = L"Software\\TalvonaVanImport";
// Subkey names under Installer\Products. The first test works on the last one alone, the second
// creates all three.
const char* const kRuntimes[] = {"c1c4f01781cc94c4c8fb1542c0981a2a", "F942F94A19C0F79468FD2B85E5E8677B",
                                 "D20352A90C039D93DBF6126ECE614057"};

// The tests create these keys and TearDown deletes them through this one helper, so root, path and
// registry view agree.
RegKey ProductKey(const std::string& code) {
    return {RegRoot::LocalMachine, "SOFTWARE\\Classes\\Installer\\Products\\" + code, RegView::Native64};
}

// Starts each test without the keys that the control and the .reg file write. GoogleTest runs
// TearDown even when SetUp skipped the test, so the clean-up must not rely on server_ or package_
// being set.
class WineVanModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        // GTEST_SKIP returns from SetUp and keeps the test body from running, which is why the
        // body may use *package_ and server_ unchecked.
        package_ = server_->Prepared("VanTest.7z");
        if (!package_) GTEST_SKIP() << "the run prepared no VanTest.7z (scripts/test-wine-install packs it)";
        // A run that was cut short may have left "Registered" = 1 or the imported value behind,
        // and the checks would then pass without the package doing anything.
        DeleteUserKey(kControlKey);
        DeleteUserKey(kImportedKey);
        install_ = folder_.Path() + "ZentraVelmora\\";
    }
    void TearDown() override {
        DeleteUserKey(kControlKey);
        DeleteUserKey(kImportedKey);
        for (const char* code : kRuntimes) os_.DeleteKey(ProductKey(code));
    }
    RecordingPlatform os_;
    DriveFolder folder_;
    std::optional<TestServer> server_;
    std::optional<std::string> package_;
    std::string install_;
};

// Takes one product through three states: no key, a key without a name, and a key with
// ProductName. Just the last counts as installed.
TEST_F(WineVanModule, RuntimeIsFoundThroughWindowsInstallersKey) {
    const std::string code = kRuntimes[2];
    os_.DeleteKey(ProductKey(code));
    EXPECT_FALSE(IsMsiProductInstalled(os_, code, true));
    ASSERT_TRUE(os_.CreateKey(ProductKey(code)));
    EXPECT_FALSE(IsMsiProductInstalled(os_, code, true)) << "a key without ProductName";
    ASSERT_TRUE(os_.WriteValue(ProductKey(code), "ProductName", RegValue::String("Microsoft Visual C++ 2008")));
    EXPECT_TRUE(IsMsiProductInstalled(os_, code, true));
}

// Two forms run one after the other. The first installs the module, the second removes it, and the
// checks in between read the disk and registry directly rather than asking the form.
TEST_F(WineVanModule, PackageIsListedUnpackedRegisteredImportedRecordedAndRemovedAgain) {
    const std::optional<std::string> standIn = ReadFile(ProgramFolder() + "seven_zip_standin.exe");
    ASSERT_TRUE(standIn.has_value()) << "seven_zip_standin.exe is built beside this program";
    // The server is given no runtime packages, so all three runtimes are marked as present
    // beforehand.
    for (const char* code : kRuntimes) {
        ASSERT_TRUE(os_.CreateKey(ProductKey(code)));
        ASSERT_TRUE(os_.WriteValue(ProductKey(code), "ProductName", RegValue::String("runtime")));
    }
    server_->PutProduct("TalvonaSetup.ini", "[VAN]\r\nKIS=VanTest\r\n", kServerDate);
    server_->PutCommon("VanTest.7z", *package_, kServerDate);
    server_->PutCommon("7za.exe", *standIn, kServerDate);

    // Kept outside the block because the file checks need the folder after the form that supplied
    // it is gone.
    std::string system;
    {
        TSetupMainForm form(os_);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        os_.boxes.clear();
        form.SetupFolderEdit.Text = install_;
        form.VanModuleCheckBox.SetChecked(true);
        form.VanModuleComboBox.Pick(static_cast<int>(TVanType::vanKIS));
        form.VanICComboBox.ItemIndex = 0;
        // Makes sure that index 0 really selected the first reader choice before the installation
        // depends on it.
        ASSERT_EQ(form.VanICComboBox.Text(), IcReaderChoices[0]);
        system = form.SystemFolder;
        EXPECT_TRUE(form.InstallVanModule()) << Describe(os_.boxes);
    }
    EXPECT_TRUE(Exists(system + "VanTest.ocx"));
    EXPECT_TRUE(Exists(install_ + "VanTest.ocx"));
    EXPECT_EQ(std::optional<uint32_t>(1), UserDword(kControlKey, L"Registered")) << "the control registered itself";
    EXPECT_EQ(std::optional<std::wstring>(L"yes"), UserString(kImportedKey, L"Imported")) << "regedit imported the .reg file";
    const std::optional<std::string> record = ReadFile(system + "VelmoraVANList.ini");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->rfind("[VanTest]\r\n", 0), 0u) << *record;
    // The line breaks on both sides demand a whole line, so an entry such as "OldVanTest.ocx"
    // would not satisfy the check.
    EXPECT_NE(record->find("\r\nVanTest.ocx\r\n"), std::string::npos) << *record;
    EXPECT_NE(record->find("\r\nVanTest.reg\r\n"), std::string::npos) << *record;
    const std::optional<RegValue> marker =
        os_.ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Audio"}, "ORV");
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(0xFFFFFFFFu, marker->number);
    // TearDown does not remove this marker, so it is deleted here.
    os_.DeleteValue({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Audio"}, "ORV");

    // The VAN-only removal that a later module change runs takes the module away again.
    {
        // A new form carries nothing over from the first, so the removal has to work from what the
        // installation left behind; the same folder must be entered again.
        TSetupMainForm form(os_);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        form.SetupFolderEdit.Text = install_;
        EXPECT_TRUE(form.Uninstall(true)) << Describe(os_.boxes);
    }
    EXPECT_FALSE(Exists(system + "VanTest.ocx"));
    EXPECT_FALSE(Exists(install_ + "VanTest.ocx"));
    // An expected 0, not a missing value, shows that DllUnregisterServer ran: skipping it would
    // leave the 1 from the installation.
    EXPECT_EQ(std::optional<uint32_t>(0), UserDword(kControlKey, L"Registered")) << "regsvr32 /u unregistered the control";
    EXPECT_FALSE(Exists(system + "VelmoraVANList.ini"));
}

}  // namespace
}  // namespace talvona::wine
