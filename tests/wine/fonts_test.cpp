// The fonts step under Wine: a small font collection of our own (scripts/make-demo-font) is fetched,
// copied into the Fonts folder, registered under the Fonts key and loaded. Wine loads a font for the
// calling process only, so the proof that it was loaded is that this process can enumerate its families.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "app/main_form.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_text.h"
#include "base/text.h"

namespace talvona::wine {
namespace {

const LocalTime kServerDate{2024, 11, 20, 9, 0, 0, 0};
constexpr const wchar_t* kFontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const wchar_t* kHumanValue = L"휴먼모음T & 휴먼엑스포 (TrueType)";
constexpr const char* kFontFile = "hmfmmuex.ttc";

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Whether this process can draw with a font family.
bool FamilyLoaded(const wchar_t* family) {
    HDC screen = ::GetDC(nullptr);
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
    bool found = false;
    ::EnumFontFamiliesExW(screen, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

// A value's text under the Fonts key, read through the 64-bit view, independently of the layer.
std::optional<std::wstring> FontsValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t data[512] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(data);
}

class WineFonts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        font_ = server_->Prepared(kFontFile);
        if (!font_) GTEST_SKIP() << "the run prepared no " << kFontFile << " (scripts/test-wine-install draws it)";
        fontsFolder_ = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::Fonts));
        Clean();
        form_.WindowsFolder = IncludeBackslash(os_.GetSpecialFolder(SpecialFolder::Windows));
        form_.SystemFolder = form_.WindowsFolder + "system32\\";
        form_.Windows64bit = true;
        form_.SourceFolder = folder_.Path() + "작업\\";
        ASSERT_TRUE(os_.CreateDirectory(ExcludeBackslash(form_.SourceFolder)));
        form_.SetupFolderEdit.Text = folder_.Path();
        form_.LogInInstallFolder();  // the step's log as inside a run: the install folder's
        form_.Config.UpdateBaseUrl = server_->BaseUrl();
        form_.ProgramPosCheckBox.SetChecked(true);
    }
    void TearDown() override {
        if (font_) Clean();
    }
    // Gives the prefix back its own fonts: the collection unloaded, its file and value removed.
    void Clean() {
        const std::wstring file = win32::Widen(fontsFolder_ + kFontFile);
        while (::RemoveFontResourceW(file.c_str())) {
        }
        ::DeleteFileW(file.c_str());
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
            ::RegDeleteValueW(key, kHumanValue);
            ::RegCloseKey(key);
        }
    }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    DriveFolder folder_;
    std::optional<TestServer> server_;
    std::optional<std::string> font_;
    std::string fontsFolder_;
};

TEST_F(WineFonts, TheCollectionIsCopiedRegisteredAndLoaded) {
    ASSERT_FALSE(FamilyLoaded(L"Talvona Demo Gothic")) << "the prefix has the font before the step";
    server_->PutCommon(kFontFile, *font_, kServerDate);

    EXPECT_TRUE(form_.InstallFont());

    EXPECT_EQ(ReadFile(fontsFolder_ + kFontFile), font_) << fontsFolder_;
    EXPECT_EQ(FontsValue(kHumanValue).value_or(L"(none)"), L"hmfmmuex.ttc");
    EXPECT_TRUE(FamilyLoaded(L"Talvona Demo Gothic"));
    EXPECT_TRUE(FamilyLoaded(L"Talvona Demo Expo")) << "both fonts of the collection";
    EXPECT_EQ(UserString(L"Control Panel\\Desktop", L"FontSmoothing").value_or(L"(none)"), L"2");
    EXPECT_EQ(UserDword(L"Control Panel\\Desktop", L"FontSmoothingType").value_or(0), 2u);
    EXPECT_TRUE(os_.boxes.empty()) << Describe(os_.boxes);
    const std::string log = ReadFile(LogFile(folder_.Path())).value_or("");
    EXPECT_NE(log.find(Cp949(L"글꼴 설치 중...")), std::string::npos) << log;
}

TEST_F(WineFonts, AFileThatHoldsNoFontIsRegisteredButNotLoaded) {
    server_->PutCommon(kFontFile, "not a font at all", kServerDate);

    EXPECT_TRUE(form_.InstallFont());

    EXPECT_EQ(FontsValue(kHumanValue).value_or(L"(none)"), L"hmfmmuex.ttc") << "the file is in the fonts folder";
    const std::string log = ReadFile(LogFile(folder_.Path())).value_or("");
    EXPECT_NE(log.find(Cp949(L"글꼴을 불러오지 못했습니다.")), std::string::npos) << log;
}

}  // namespace
}  // namespace talvona::wine
