// The POS installation under Wine, as an operator runs it: start-up, the POS program chosen, a folder on
// the Wine drive and the install button, with the real driver and program files step. Checked by what
// the run leaves: files in their category folders, the control's own registration record, the message
// boxes and the setup log in code page 949; and the uninstall that follows, checked the same way.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <iostream>

#include "app/main_form.h"
#include "platform/win32/win32_text.h"
#include "base/text.h"

namespace talvona::wine {
namespace {

const LocalTime kServerDate{2024, 11, 20, 9, 0, 0, 0};
constexpr const wchar_t* kControlKey = L"Software\\TalvonaTestControl";

// The maker's manifest for this product: the POS program with a file without category (APP), a form in
// a sub-folder of the server with a Korean name (POP) and a control, and with the kiosk package and the
// 7za.exe it is unpacked with when asked; the back office, which is not chosen; and the common files.
std::wstring Manifest(bool kiosk) {
    return std::wstring(L"[POS]\r\n"
                        L"VelmoraPOS.exe=APP\r\n"
                        L"Demon.exe\r\n"
                        L"FORM/영수증.frm=POP\r\n"
                        L"PosChart.ocx=APP\r\n") +
           (kiosk ? L"Kiosk.7z=APP\r\n7za.exe=APP\r\n" : L"") +
           L"\r\n"
           L"[BACK]\r\n"
           L"Velmora.exe=APP\r\n"
           L"\r\n"
           L"[COMMON]\r\n"
           L"Runtime/midas.dll=DLL\r\n"
           L"VelmoraUpdate.zip=Download\r\n"
           L"manual.chm=APP\r\n";
}

// Where each served file is expected below the install folder, with its bytes.
struct InstalledFile {
    const char* entry;
    const char* installed;
};
constexpr InstalledFile kInstalledFiles[] = {
    {"VelmoraPOS.exe", "VelmoraPOS.exe"},
    {"Demon.exe", "Demon.exe"},
    {"FORM/영수증.frm", "POP\\FORM\\영수증.frm"},
    {"Runtime/midas.dll", "DLL\\midas.dll"},
    {"VelmoraUpdate.zip", "Download\\VelmoraUpdate.zip"},
    {"manual.chm", "manual.chm"},
};

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

class WineInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        DeleteUserKey(kControlKey);
        install_ = folder_.Path() + "ZentraVelmora\\";
        server_->PutProduct("TalvonaSetup.ini", Cp949(Manifest(false)), kServerDate);
        for (const InstalledFile& file : kInstalledFiles) {
            server_->PutProduct(file.entry, std::string("contents of ") + file.entry, kServerDate);
        }
        server_->PutProduct("Velmora.exe", "back office", kServerDate);
        // The common folder's files of the fonts and extras steps; the font package and the remote-support
        // control are left out (a download that fails skips them), so that no other program or control runs.
        if (const std::optional<std::string> font = server_->Prepared("hmfmmuex.ttc")) server_->PutCommon("hmfmmuex.ttc", *font, kServerDate);
        server_->PutCommon("MSVCP71.dll", "runtime", kServerDate);
        server_->PutCommon("MSVCR71.dll", "runtime", kServerDate);
    }
    void TearDown() override { DeleteUserKey(kControlKey); }

    // Serves these bytes as the manifest's control.
    void ServeControl(const std::string& bytes) { server_->PutProduct("PosChart.ocx", bytes, kServerDate); }
    // Serves the control built beside this program; false when it is not there.
    bool ServeGoodControl() {
        const std::optional<std::string> control = ReadFile(ProgramFolder() + "test_control.dll");
        if (control) ServeControl(*control);
        return control.has_value();
    }

    // Starts the setup, chooses the POS program and the test's folder, and presses the install button,
    // answering Yes to the question whether to install somewhere else than the proposed folder.
    void RunInstallation(TSetupMainForm& form) {
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        os_.boxes.clear();
        form.ProgramPosCheckBox.SetChecked(true);
        form.SetupFolderEdit.Text = install_;
        os_.Answer(true);
        form.SetupButtonClick();
    }

    RecordingPlatform os_;
    DriveFolder folder_;
    std::optional<TestServer> server_;
    std::string install_;
};

TEST_F(WineInstallation, PosProgramLandsInItsFoldersRegistersItsControlAndLogsInCodePage949) {
    ASSERT_TRUE(ServeGoodControl()) << "test_control.dll is built beside this program";
    std::string workingFolder;
    {
        TSetupMainForm form(os_);
        RunInstallation(form);
        workingFolder = form.SourceFolder;
        EXPECT_TRUE(Exists(workingFolder)) << "the working folder is there while the form is";
        EXPECT_TRUE(form.Closed) << "the completion closes the window";
    }

    for (const InstalledFile& file : kInstalledFiles) {
        EXPECT_EQ(std::optional<std::string>(std::string("contents of ") + file.entry), ReadFile(install_ + file.installed))
            << file.installed;
    }
    EXPECT_EQ(ReadFile(ProgramFolder() + "test_control.dll"), ReadFile(install_ + "PosChart.ocx"));
    EXPECT_TRUE(Exists(install_ + "매뉴얼.chm")) << "the manual's Korean copy";
    EXPECT_FALSE(Exists(install_ + "Velmora.exe")) << "the back office was not chosen";
    EXPECT_FALSE(Exists(workingFolder)) << "the working folder goes with the form";

    ASSERT_FALSE(os_.boxes.empty());
    const RecordingPlatform::Box& last = os_.boxes.back();
    EXPECT_EQ(BoxKind::Information, last.kind);
    EXPECT_EQ("Talvona ZentraVelmora Setup", last.title);
    EXPECT_EQ("젠트라 벨모라 설치가 완료 되었습니다.", last.text);
    for (const auto& box : os_.boxes) EXPECT_NE(BoxKind::Error, box.kind) << Describe(os_.boxes);

    // The control registered itself from its place in the install folder.
    EXPECT_EQ(std::optional<uint32_t>(1), UserDword(kControlKey, L"Registered"));
    EXPECT_EQ(Lower(win32::Widen(install_ + "PosChart.ocx")), Lower(UserString(kControlKey, L"Path").value_or(L"")));

    const std::optional<std::string> log = ReadFile(LogFile(install_));
    ASSERT_TRUE(log.has_value()) << LogFile(install_);
    EXPECT_NE(log->find(Cp949(L"젠트라 벨모라 복사 중...\r\n")), std::string::npos) << os_.FromAnsi(*log);
    EXPECT_NE(log->find(Cp949(L"젠트라 벨모라 설치가 완료 되었습니다.\r\n")), std::string::npos) << os_.FromAnsi(*log);
    EXPECT_EQ(log->find(Utf8(L"젠트라")), std::string::npos) << "no UTF-8 in the log";
    // No error but the downloads that the test leaves out on purpose; the start-up's lines (its
    // self-update check among them) moved into the install folder's log with the run's.
    for (size_t at = log->find("Err "); at != std::string::npos; at = log->find("Err ", at + 1)) {
        const std::string line = log->substr(at, log->find('\n', at) - at);
        EXPECT_TRUE(line.find("/VistaFont_KOR.exe: HTTP 404") != std::string::npos ||
                    line.find("/ezHelpClientCotrol.ocx: HTTP 404") != std::string::npos ||
                    line.find("/SetupVersion.ini: HTTP 404") != std::string::npos)
            << os_.FromAnsi(*log);
    }
}

TEST_F(WineInstallation, KioskPackageIsUnpackedWithTheShipped7zaAndBothAreRemoved) {
    const std::optional<std::string> archive = server_->Prepared("Kiosk.7z");
    if (!archive) GTEST_SKIP() << "the run prepared no Kiosk.7z (scripts/test-wine-install packs demo/kiosk)";
    const std::optional<std::string> standIn = ReadFile(ProgramFolder() + "seven_zip_standin.exe");
    ASSERT_TRUE(standIn.has_value()) << "seven_zip_standin.exe is built beside this program";
    ASSERT_TRUE(ServeGoodControl());
    server_->PutProduct("TalvonaSetup.ini", Cp949(Manifest(true)), kServerDate);
    server_->PutProduct("Kiosk.7z", *archive, kServerDate);
    server_->PutProduct("7za.exe", *standIn, kServerDate);

    {
        TSetupMainForm form(os_);
        RunInstallation(form);
        EXPECT_TRUE(form.Closed) << Describe(os_.boxes);
    }

    EXPECT_TRUE(Exists(install_ + "VelmoraKiosk.exe"));
    EXPECT_TRUE(Exists(install_ + "Kiosk.ini"));
    EXPECT_TRUE(Exists(install_ + "VelmoraPOS.exe"));
    EXPECT_FALSE(Exists(install_ + "Kiosk.7z")) << "the package goes once unpacked";
    EXPECT_FALSE(Exists(install_ + "7za.exe")) << "and the program that unpacked it";
}

struct BrokenControl {
    const char* name;
    const char* library;   // built beside this program; empty: the served bytes are text
    bool registerCalled;   // the library's DllRegisterServer ran (and recorded its path)
};
void PrintTo(const BrokenControl& c, std::ostream* out) { *out << c.name; }

class WineBrokenControl : public WineInstallation, public ::testing::WithParamInterface<BrokenControl> {};

TEST_P(WineBrokenControl, EndsTheRunThroughTheDriversErrorBox) {
    const BrokenControl& c = GetParam();
    std::optional<std::string> bytes = std::string("not a library, only text\r\n");
    if (*c.library != '\0') bytes = ReadFile(ProgramFolder() + c.library);
    ASSERT_TRUE(bytes.has_value()) << c.library << " is built beside this program";
    ServeControl(*bytes);

    const size_t fallbackMark = ReadFile(FallbackLogFile()).value_or("").size();
    TSetupMainForm form(os_);
    RunInstallation(form);

    ASSERT_FALSE(os_.boxes.empty());
    const RecordingPlatform::Box& last = os_.boxes.back();
    EXPECT_EQ(BoxKind::Error, last.kind) << Describe(os_.boxes);
    EXPECT_EQ("Talvona Setup", last.title);
    EXPECT_NE(last.text.find(install_ + "PosChart.ocx"), std::string::npos) << last.text;
    for (const auto& box : os_.boxes) {
        EXPECT_EQ(box.text.find("설치가 완료"), std::string::npos) << Describe(os_.boxes);
    }
    EXPECT_FALSE(form.Closed);
    EXPECT_FALSE(form.ProgramPosCheckBox.Checked()) << "a failed program is taken off the options";
    EXPECT_FALSE(Exists(install_ + "VelmoraPOS.exe")) << "the failed run takes back the files it placed";
    // Never registered; the rollback may have asked a control whose registration failed to unregister.
    EXPECT_NE(std::optional<uint32_t>(1), UserDword(kControlKey, L"Registered"));
    EXPECT_EQ(c.registerCalled, UserString(kControlKey, L"Path").has_value());

    // The run put back in full took its log out of the install folder it had made: the fallback's.
    const std::string log = RunLog(install_, fallbackMark);
    // The driver logs the error that ended the run; the rollback's lines follow it.
    bool errorLogged = false;
    for (size_t start = 0; start < log.size() && !errorLogged;) {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        errorLogged = line.rfind("Err ", 0) == 0 && line.find("<SetupButtonClick ") != std::string::npos;
        start = end + 1;
    }
    EXPECT_TRUE(errorLogged) << os_.FromAnsi(log);
}

INSTANTIATE_TEST_SUITE_P(Controls, WineBrokenControl,
                         ::testing::Values(BrokenControl{"RegistrationFails", "test_control_failing.dll", true},
                                           BrokenControl{"NotALibrary", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run that updates the programs and fails at the engine: its installer exits with an error and
// leaves no service. The run's rollback puts the first run's programs back: the replaced files are the
// old version again, the file the second run added is gone, and the uninstall entry is as before.
TEST_F(WineInstallation, AFailedEngineStepPutsTheEarlierProgramsBack) {
    ASSERT_TRUE(ServeGoodControl()) << "test_control.dll is built beside this program";
    {
        TSetupMainForm form(os_);
        RunInstallation(form);
        ASSERT_TRUE(form.Closed) << Describe(os_.boxes);
    }
    const RegKey entry{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"};
    auto entryValues = [this, &entry] {
        std::string values;
        for (const std::string& name : os_.ValueNames(entry)) {
            const std::optional<RegValue> value = os_.ReadValue(entry, name);
            values += name + "=" + (value ? value->text + std::to_string(value->number) : "") + "\n";
        }
        return values;
    };
    const std::string entryBefore = entryValues();
    ASSERT_FALSE(entryBefore.empty()) << "the first run wrote the uninstall entry";

    // The next version of the programs, one more file, and an engine package that is no installer package.
    const LocalTime nextDate{2024, 12, 1, 9, 0, 0, 0};
    std::wstring manifest = Manifest(false);
    manifest.insert(manifest.find(L"PosChart.ocx=APP"), L"VelmoraNew.dll=APP\r\n");
    server_->PutProduct("TalvonaSetup.ini", Cp949(manifest), nextDate);
    for (const InstalledFile& file : kInstalledFiles) server_->PutProduct(file.entry, std::string("version 2 of ") + file.entry, nextDate);
    server_->PutProduct("VelmoraNew.dll", "added by version 2", nextDate);
    for (const char* package : {"mariadb-10.5.8-win64.msi", "mariadb-10.5.8-win32.msi", "mariadb-10.1.13-win64.msi",
                                "mariadb-10.1.13-win32.msi"}) {
        server_->PutCommon(package, "not a Windows Installer package", nextDate);
    }
    os_.boxes.clear();
    {
        TSetupMainForm form(os_);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Config.DbRootPassword = "wineRoot9";
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        ASSERT_EQ(form.MariaDBInstalled, -1) << "the prefix has no engine service";
        os_.boxes.clear();
        form.ProgramPosCheckBox.SetChecked(true);
        form.SQLEngineCheckBox.SetChecked(true);
        form.SetupFolderEdit.Text = install_;
        form.SetupButtonClick();
        EXPECT_FALSE(form.Closed);
    }

    EXPECT_EQ(2, server_->Count("GET", "VelmoraPOS.exe")) << "the second run fetched and placed version 2";
    EXPECT_EQ(1, server_->Count("GET", "VelmoraNew.dll"));
    ASSERT_FALSE(os_.boxes.empty());
    EXPECT_EQ(BoxKind::Error, os_.boxes.back().kind) << Describe(os_.boxes);
    EXPECT_EQ(os_.boxes.back().text.rfind("로컬DB을(를) 설치하지 못했습니다.\r", 0), 0u) << Describe(os_.boxes);
    for (const InstalledFile& file : kInstalledFiles) {
        EXPECT_EQ(std::optional<std::string>(std::string("contents of ") + file.entry), ReadFile(install_ + file.installed))
            << file.installed << " is the first run's version again";
    }
    EXPECT_FALSE(Exists(install_ + "VelmoraNew.dll")) << "the file the failed run added is gone";
    EXPECT_FALSE(Exists(install_ + "TalvonaAside")) << "no copies are left aside";
    EXPECT_EQ(entryBefore, entryValues()) << "the uninstall entry is as the first run left it";
    EXPECT_EQ(std::optional<uint32_t>(1), UserDword(kControlKey, L"Registered")) << "the first run's control is still registered";

    const std::string log = os_.FromAnsi(ReadFile(LogFile(install_)).value_or(""));
    EXPECT_NE(log.find("설치하지 못했습니다. 설치 전 상태로 되돌립니다."), std::string::npos) << log;
    EXPECT_NE(log.find("되돌릴 수 없어 설치된 채로 둡니다: Windows Installer 패키지 설치"), std::string::npos) << log;
    EXPECT_NE(log.find("설치 전 상태로 되돌렸습니다."), std::string::npos) << log;
    EXPECT_EQ(log.find("(cancelled)"), std::string::npos) << "a failure is not a cancel";
}

// A real uninstall after the real installation: the program files, the links, the uninstall entry, the
// product values and the registered control go; a file held open is left to the clean-up batch and its
// RunOnce value; a folder holding a database and the target of a link inside the folder survive.
TEST_F(WineInstallation, TheUninstallRemovesWhatTheInstallationPutThereAndNothingElse) {
    ASSERT_TRUE(ServeGoodControl()) << "test_control.dll is built beside this program";
    // scripts/test-wine-install prepares this folder with a host link "Shared" to another folder: Wine
    // makes no junctions or symbolic links itself, and its MoveFile would move the link's target.
    const std::string linkTarget = "C:\\TalvonaWineTests\\uninstall-target\\sales.csv";
    const bool linked = Exists(linkTarget) && Exists("C:\\TalvonaWineTests\\uninstall-install\\Shared");
    if (linked) install_ = "C:\\TalvonaWineTests\\uninstall-install\\";
    {
        TSetupMainForm form(os_);
        RunInstallation(form);
    }
    ASSERT_EQ(std::optional<uint32_t>(1), UserDword(kControlKey, L"Registered")) << Describe(os_.boxes);
    const RegKey entry{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora"};
    const RegKey product{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};
    const RegKey runOnce{RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};
    ASSERT_TRUE(os_.KeyExists(entry));
    ASSERT_TRUE(os_.ReadValue(product, "ZentraVelmoraPath"));
    os_.CreateKey(runOnce);

    ASSERT_TRUE(os_.CreateDirectory(install_ + "Data"));
    ASSERT_TRUE(os_.WriteFileBytes(install_ + "Data\\Store.mdf", "store database"));
    // A file of the store's that the installation did not place stays; one it placed and that a program
    // holds open is left to the clean-up batch.
    ASSERT_TRUE(os_.WriteFileBytes(install_ + "StoreNotes.txt", "the store's own file"));
    const HANDLE held = ::CreateFileW(win32::Widen(install_ + "Demon.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    os_.boxes.clear();
    {
        TSetupMainForm form(os_);
        form.WindowsFolder = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::Windows));
        form.SystemFolder = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::SystemX86));
        form.ProgramFilesFolder = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::ProgramFiles));
        form.WindowsMajorVersion = 10;
        form.UninstallMode = true;
        form.UninstallFolder = install_;
        EXPECT_TRUE(form.Uninstall(false));
    }
    ::CloseHandle(held);

    EXPECT_FALSE(Exists(install_ + "VelmoraPOS.exe"));
    EXPECT_FALSE(Exists(install_ + "PosChart.ocx"));
    EXPECT_FALSE(Exists(install_ + "POP"));
    EXPECT_FALSE(Exists(install_ + "Log"));
    EXPECT_EQ(std::optional<std::string>("store database"), ReadFile(install_ + "Data\\Store.mdf"));
    EXPECT_EQ(std::optional<std::string>("the store's own file"), ReadFile(install_ + "StoreNotes.txt"));
    EXPECT_EQ(std::optional<uint32_t>(0), UserDword(kControlKey, L"Registered")) << "regsvr32 /u ran the control's unregistration";
    EXPECT_FALSE(os_.KeyExists(entry));
    EXPECT_FALSE(os_.ReadValue(product, "ZentraVelmoraPath"));
    EXPECT_FALSE(os_.ReadValue(product, "Path"));
    const std::string desktop = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::CommonDesktop));
    EXPECT_FALSE(Exists(desktop + "젠트라 벨모라 POS.lnk"));
    if (linked) {
        EXPECT_EQ(std::optional<std::string>("receipts"), ReadFile(linkTarget)) << "the link's target is not ours";
    } else {
        std::cout << "[   NOTE   ] no host link to move into the folder: run through scripts/test-wine-install\n";
    }

    const std::string batch = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::Windows)) + "TalvonaDel.bat";
    const std::optional<std::string> batchBytes = ReadFile(batch);
    ASSERT_TRUE(batchBytes) << Describe(os_.boxes);
    EXPECT_NE(batchBytes->find(Cp949(win32::Widen("del \"" + install_ + "Demon.exe\"\r\n"))), std::string::npos) << *batchBytes;
    EXPECT_NE(batchBytes->find("del \"" + batch + "\"\r\n"), std::string::npos) << *batchBytes;
    const std::optional<RegValue> runOnceValue = os_.ReadValue(runOnce, "TalvonaDel.bat");
    ASSERT_TRUE(runOnceValue);
    EXPECT_EQ("\"" + batch + "\"", runOnceValue->text);
    ASSERT_EQ(3u, os_.boxes.size()) << Describe(os_.boxes);
    EXPECT_NE(os_.boxes[0].text.find("일부 파일이 삭제되지 않았습니다"), std::string::npos);
    EXPECT_NE(os_.boxes[1].text.find(install_ + " 폴더를 확인하십시오."), std::string::npos) << os_.boxes[1].text;
    // The last box names the removal's log, which is kept out of the removed folder.
    EXPECT_EQ(os_.boxes[2].text.rfind("젠트라 벨모라 프로그램 제거가 완료되었습니다.\r제거 기록: ", 0), 0u) << os_.boxes[2].text;
    const std::string log = os_.boxes[2].text.substr(os_.boxes[2].text.find(": ") + 2);
    EXPECT_NE(log.find("\\TalvonaSetup\\Log\\Setup_"), std::string::npos) << log;
    EXPECT_TRUE(Exists(log)) << log;
    // The next logon of this prefix must not run the batch of a test.
    os_.DeleteValue(runOnce, "TalvonaDel.bat");
    os_.DeleteFile(batch);
}

}  // namespace
}  // namespace talvona::wine
