// Registration with Windows under Wine: real shell links made, read back and removed by their target,
// and the uninstall entry as Wine's own uninstaller lists it. Wine's netsh keeps no rules, so only how
// it is started is checked here; the rule texts are proved on the simulated PC.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_text.h"
#include "base/text.h"

namespace talvona::wine {
namespace {

constexpr const char* kGroup = "젠트라 시험\\바로가기 그룹";

class WineRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        form_.WindowsFolder = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::Windows));
        form_.SystemFolder = form_.WindowsFolder + "system32\\";
        form_.WindowsMajorVersion = 10;
        install_ = folder_.Path() + "설치 폴더\\";
        ASSERT_TRUE(os_.CreateDirectory(ExcludeBackslash(install_)));
        form_.SetupFolderEdit.Text = install_;
        form_.LogInInstallFolder();  // the step's log as inside a run: the install folder's
    }
    void Touch(const std::string& path) { ASSERT_TRUE(os_.WriteFileBytes(path, "program")); }
    std::string Desktop() { return IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::CommonDesktop)); }
    std::string Programs() { return IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::CommonPrograms)); }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    DriveFolder folder_;
    std::string install_;
};

TEST_F(WineRegistration, ALinkIsMadeReadBackAndRemovedByItsTarget) {
    const std::string target = install_ + "Velmora.exe";
    Touch(target);
    ASSERT_TRUE(form_.MakeLinkFile(target, "/uninstall \"D:\\My POS\\\"", "시험 관리", kGroup, true, true)) << Describe(os_.boxes);
    for (const std::string& file : {Desktop() + "시험 관리.lnk", Programs() + kGroup + "\\시험 관리.lnk"}) {
        const std::optional<ShellLink> link = os_.LoadShellLink(file);
        ASSERT_TRUE(link) << file;
        EXPECT_TRUE(EqualsNoCase(link->target, target)) << link->target;
        EXPECT_EQ(link->arguments, "/uninstall \"D:\\My POS\\\"");
        EXPECT_TRUE(EqualsNoCase(link->workingFolder, ExcludeBackslash(install_))) << link->workingFolder;
        EXPECT_EQ(link->description, "젠트라 시험 관리 프로그램");
        EXPECT_TRUE(EqualsNoCase(link->iconFile, target)) << link->iconFile;
    }
    // Another product's link to a file of the same name stays.
    const std::string other = folder_.Path() + "다른 제품\\Velmora.exe";
    ASSERT_TRUE(os_.CreateDirectory(folder_.Path() + "다른 제품"));
    Touch(other);
    ASSERT_TRUE(form_.MakeLinkFile(other, "", "다른 제품", "젠트라 시험 다른", false, true));

    form_.RemoveShortcuts(UpperAscii(target), true, true);
    EXPECT_FALSE(os_.FileExists(Desktop() + "시험 관리.lnk"));
    EXPECT_FALSE(os_.DirectoryExists(Programs() + "젠트라 시험"));
    EXPECT_TRUE(os_.FileExists(Programs() + "젠트라 시험 다른\\다른 제품.lnk"));
    form_.RemoveShortcuts(other, false, true);
    EXPECT_FALSE(os_.DirectoryExists(Programs() + "젠트라 시험 다른"));
    EXPECT_TRUE(os_.DirectoryExists(ExcludeBackslash(Programs())));
}

// Runs a program of the Wine prefix with its output in a file, and gives that output.
std::string ProgramOutput(const std::wstring& commandLine, const std::string& outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = ::CreateFileW(win32::Widen(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return "";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 60000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(out);
    return ReadFile(outputFile).value_or("");
}

TEST_F(WineRegistration, TheEntryIsListedByTheUninstallerAndNetshRunsByItsFullPath) {
    Touch(install_ + "VelmoraPOS.exe");
    form_.ProgramPosCheckBox.SetChecked(true);
    ASSERT_TRUE(form_.InstallConfig()) << Describe(os_.boxes);
    EXPECT_TRUE(os_.boxes.empty()) << Describe(os_.boxes);

    const std::string uninstaller = form_.SystemFolder + "uninstaller.exe";
    const std::string listing = ProgramOutput(win32::Widen("\"" + uninstaller + "\" --list"), folder_.Path() + "list.txt");
    EXPECT_NE(listing.find("ZentraVelmora"), std::string::npos) << listing;
    EXPECT_TRUE(listing.find(Utf8(L"젠트라 벨모라")) != std::string::npos ||
                listing.find(Cp949(L"젠트라 벨모라")) != std::string::npos)
        << listing;

    // netsh was started from the system folder and waited for (the log tells its end).
    const std::optional<std::string> log = ReadFile(LogFile(install_));
    ASSERT_TRUE(log);
    const std::string netshDone = Cp949(L"실행 완료: ") + os_.ToAnsi(form_.WindowsFolder + "System32\\netsh.exe advfirewall firewall add rule");
    EXPECT_NE(log->find(netshDone), std::string::npos) << *log;

    // The prefix's own state goes back: the entry, the product values, the links and the copy.
    const std::string group = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::CommonPrograms)) + "젠트라";
    form_.RemoveShortcuts(install_ + "VelmoraPOS.exe", true, true);
    form_.RemoveShortcuts(form_.WindowsFolder + "TalvonaSetup.exe", false, true);
    EXPECT_FALSE(os_.DirectoryExists(group));
    os_.DeleteKey({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"});
    os_.DeleteKey({RegRoot::LocalMachine, "SOFTWARE\\Talvona"});
    os_.DeleteFile(form_.WindowsFolder + "TalvonaSetup.exe");
}

}  // namespace
}  // namespace talvona::wine
