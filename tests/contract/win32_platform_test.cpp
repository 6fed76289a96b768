// What only the Win32 layer can show: the Korean system under Wine, registry types the setup does not
// read, version resources of real files and the facts of the running process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "contract/contract_env.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_secure_failure.h"
#include "platform/win32/win32_text.h"

#include <aclapi.h>

namespace talvona {
namespace {

// The threads started in this process so far, counted by a TLS callback, which Windows calls in every new
// thread before its own code runs.
LONG volatile threadsStarted = 0;
void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ::InterlockedIncrement(&threadsStarted);
}
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK countThreadStart = CountThreadStart;

// Wine keeps its own settings under HKLM\\Software\\Wine.
bool UnderWine(Platform& os) { return os.KeyExists({RegRoot::LocalMachine, "Software\\Wine", RegView::Native64}); }

// Passes only on a system set to Korean: 1042 is 0x0412, the Korean language id, and 949 the
// Korean ANSI code page. The code page is asked of Windows directly, not through the platform
// class.
TEST(Win32Platform, KoreanSystemHasLanguage1042AndCodePage949) {
    Win32Platform os;
    EXPECT_EQ(1042, os.DefaultLanguage());
    EXPECT_EQ(949u, ::GetACP());
}

// Another program's values that are no text are read with their type and bytes, as RegSetValueEx wrote them.
TEST(Win32Platform, ValuesOfOtherTypesAreReadWithTheirTypeAndBytes) {
    auto env = contract::MakeContractEnv();
    Platform& os = env->platform();
    const RegKey key{RegRoot::CurrentUser, "Software\\" + env->ScratchKey(), RegView::Normal};
    ASSERT_TRUE(os.CreateKey(key));
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(key.path).c_str(), 0,
                                             KEY_SET_VALUE | KEY_WOW64_32KEY, &handle));
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ::RegSetValueExW(handle, L"Binary", 0, REG_BINARY, bytes, sizeof bytes);
    ::RegSetValueExW(handle, L"Qword", 0, REG_QWORD, bytes, sizeof bytes);
    ::RegSetValueExW(handle, L"ShortDword", 0, REG_DWORD, bytes, 2);
    ::RegSetValueExW(handle, L"LongDword", 0, REG_DWORD, bytes, 5);
    ::RegSetValueExW(handle, L"Nothing", 0, REG_NONE, nullptr, 0);
    ::RegCloseKey(handle);
    const std::string data(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const struct {
        const char* name;
        RegValue value;
    } cases[] = {
        {"Binary", RegValue::Binary(data)},
        {"Qword", RegValue::Qword(0x0807060504030201u)},
        {"ShortDword", RegValue::Other(REG_DWORD, data.substr(0, 2))},
        {"LongDword", RegValue::Other(REG_DWORD, data.substr(0, 5))},
        {"Nothing", RegValue::Other(REG_NONE, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RegValue> value = os.ReadValue(key, c.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(*value == c.value);
    }
}

TEST(Win32Platform, StringsStoredWithoutTerminatorReadWhole) {
    auto env = contract::MakeContractEnv();
    Platform& os = env->platform();
    const RegKey key{RegRoot::CurrentUser, "Software\\" + env->ScratchKey(), RegView::Normal};
    ASSERT_TRUE(os.CreateKey(key));
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(key.path).c_str(), 0,
                                             KEY_SET_VALUE | KEY_WOW64_32KEY, &handle));
    // Other programs write strings without the terminator, or multi-strings without the final one.
    const wchar_t text[] = L"설치";
    // The literal holds five characters: two, the separator, one, and the terminator the compiler
    // adds. Storing all five ends the last string but leaves out the second terminator that closes
    // the list. Bare stores two characters and no terminator.
    const wchar_t lines[] = L"하나\0둘";
    ::RegSetValueExW(handle, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 2 * sizeof(wchar_t));
    ::RegSetValueExW(handle, L"BareLines", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lines), 5 * sizeof(wchar_t));
    ::RegCloseKey(handle);
    EXPECT_EQ("설치", os.ReadValue(key, "Bare").value_or(RegValue{}).text);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"하나", "둘"}), os.ReadValue(key, "BareLines").value_or(RegValue{}).lines);
}

TEST(Win32Platform, SystemDllsCarryAVersion) {
    Win32Platform os;
    const std::string kernel = os.GetSpecialFolder(SpecialFolder::Windows) + "\\system32\\kernel32.dll";
    const auto version = os.GetFileVersion(kernel);
    ASSERT_TRUE(version.has_value()) << kernel;
    // The high word of ms is the major version: 0x00060001 >> 16 gives 6.
    EXPECT_GE(version->ms >> 16, 5u);
}

TEST(Win32Platform, FactsOfTheRunningProcess) {
    Win32Platform os;
    const std::string program = os.ProgramPath();
    EXPECT_TRUE(os.FileExists(program)) << program;
    // Ties the test to the name of its executable: renaming the test program needs a change here.
    EXPECT_NE(std::string::npos, program.find("contract_tests_win")) << program;
    EXPECT_TRUE(os.DirectoryExists(os.CurrentDirectory()));
    EXPECT_FALSE(os.ComputerName().empty());
    // __argc counts the program's own name and Arguments() does not: started with one switch, 2 -
    // 1 = 1.
    EXPECT_EQ(static_cast<size_t>(__argc - 1), os.Arguments().size());

    const auto version = os.QueryOsVersion();
    ASSERT_TRUE(version.has_value());
    // 2 is VER_PLATFORM_WIN32_NT, the NT family of Windows.
    EXPECT_EQ(2u, version->platformId);
    EXPECT_GE(version->major, 5u);

    const LocalTime now = os.Now();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

// The folder's own DACL as Windows keeps it: protected, exactly Administrators and SYSTEM with full
// control handed down to files and subfolders, and nothing inherited from the temporary folder.
TEST(Win32Platform, PrivateFolderHasAProtectedDaclOfAdministratorsAndSystem) {
    auto env = contract::MakeContractEnv();
    Platform& os = env->platform();
    if (UnderWine(os)) {
        GTEST_SKIP() << "Wine 8 keeps no access list of its own for a file or folder: it reads one back "
                        "from the Unix mode bits (SYSTEM, the user, Everyone), whatever was set";
    }
    const std::string folder = env->Scratch() + "\\비공개";
    ASSERT_TRUE(os.CreatePrivateDirectory(folder)) << os.LastError();

    std::wstring wide = win32::Widen(folder);
    // After the call dacl points into the block that descriptor owns, so only descriptor is freed,
    // and only after the last entry has been looked at.
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              ::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                      nullptr, &descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    // A null DACL grants everyone full access and would crash the count below, so the test must
    // stop here.
    ASSERT_NE(nullptr, dacl);
    ASSERT_EQ(2u, dacl->AceCount);

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    PSID system = nullptr;
    // Builds S-1-5-32-544, the Administrators group, from two sub-authorities; SYSTEM below is
    // S-1-5-18 and has one.
    ASSERT_TRUE(::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                           0, 0, &admins));
    ASSERT_TRUE(::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
    // With exactly two entries, both flags can only end up true if each account has one entry,
    // which leaves no room for a third account.
    bool sawAdmins = false;
    bool sawSystem = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(0, ace->Header.AceFlags & INHERITED_ACE);
        // INHERIT_ONLY_ACE is in the mask so that it must be clear: 0x1 | 0x2 = 0x3 passes, while
        // 0xB would hand the rights down without applying them to the folder itself.
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                  ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE));
        // Every bit of full access must be present. An entry still holding the unmapped
        // GENERIC_ALL bit would give 0 here.
        EXPECT_EQ(static_cast<DWORD>(FILE_ALL_ACCESS), ace->Mask & FILE_ALL_ACCESS);
        // The SID lies inside the entry, starting at this field, so the pointer is borrowed and
        // not freed.
        PSID sid = &ace->SidStart;
        sawAdmins = sawAdmins || ::EqualSid(sid, admins);
        sawSystem = sawSystem || ::EqualSid(sid, system);
    }
    EXPECT_TRUE(sawAdmins);
    EXPECT_TRUE(sawSystem);
    ::FreeSid(admins);
    ::FreeSid(system);
    ::LocalFree(descriptor);
}

// An 8.3 name (a setup started through a short %TEMP% path) comes back long.
TEST(Win32Platform, LongPathNameExpandsShortNames) {
    auto env = contract::MakeContractEnv();
    Platform& os = env->platform();
    const std::string folder = env->Scratch() + "\\Long Folder Name";
    ASSERT_TRUE(os.CreateDirectory(folder));
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(win32::Widen(folder).c_str(), shortPath, MAX_PATH);
    // On success the length leaves out the terminator; a buffer that is too small returns the size
    // needed, which is MAX_PATH or more, and 0 means failure.
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::string shortFolder = win32::Narrow(shortPath, length);
    if (shortFolder == folder) GTEST_SKIP() << "this volume makes no 8.3 names";
    // Both sides go through LongPathName because the scratch path may itself contain a short name.
    // The missing file is added after expansion on the left and before it on the right, so its
    // name must come through unchanged.
    EXPECT_EQ(os.LongPathName(folder) + "\\없음.txt", os.LongPathName(shortFolder + "\\없음.txt")) << shortFolder;
}

// A failed exchange names the WinHTTP call, its code and a text for it, and leaves the URL to the caller.
TEST(Win32Platform, HttpFailureNamesTheCallTheCodeAndItsText) {
    auto env = contract::MakeContractEnv();
    std::string whyNot;
    const std::unique_ptr<contract::ContractServer> server = env->OpenServer(whyNot);
    if (!server) GTEST_SKIP() << whyNot;
    const std::string url = server->ClosedPortUrl();
    const HttpResponse head = env->platform().HttpHead(url, HttpOptions{});
    EXPECT_EQ(0, head.status);
    EXPECT_EQ(0u, head.error.rfind("WinHttp", 0)) << head.error;
    EXPECT_NE(std::string::npos, head.error.find(" failed with error 120")) << head.error;
    EXPECT_NE(std::string::npos, head.error.find(" (")) << head.error;
    EXPECT_EQ(')', head.error.empty() ? ' ' : head.error.back()) << head.error;
    EXPECT_EQ(std::string::npos, head.error.find(url)) << head.error;
}

// The HEADs and GETs of a run are served by the worker threads kept for their server: once the first
// file has been fetched, the next ones start no thread, whether a HEAD waits for its answer, goes ahead
// beside a running GET (on a second worker) or follows it.
TEST(Win32Platform, RequestsAfterTheFirstStartNoThread) {
    auto env = contract::MakeContractEnv();
    std::string whyNot;
    const std::unique_ptr<contract::ContractServer> server = env->OpenServer(whyNot);
    if (!server) GTEST_SKIP() << whyNot;
    const std::string folder = server->BaseUrl() + "/" + server->Folder() + "/";
    const LocalTime modified{2021, 3, 4, 14, 5, 7, 0};
    server->Put(server->Folder() + "/held.bin", std::string(300 * 1024, 'h'), modified);
    server->Put(server->Folder() + "/next.bin", "n", modified);
    // The GET's answer is held back a little, so that the HEAD sent ahead always meets it running.
    server->SetFaults("{\"/" + server->Folder() + "/held.bin\": {\"delay\": 0.15, \"on\": \"GET\"}}");
    Platform& os = env->platform();
    const std::string file = env->Scratch() + "\\held.bin";
    const auto fetchOne = [&] {
        std::unique_ptr<PendingHead> ahead;
        EXPECT_TRUE(os.HttpHead(folder + "held.bin", HttpOptions{}).Ok());
        const HttpResponse get = os.HttpGet(folder + "held.bin", HttpOptions{}, file, [&](int64_t) {
            if (!ahead) ahead = os.HttpHeadAhead(folder + "next.bin", HttpOptions{});
            return true;
        });
        EXPECT_TRUE(get.Ok()) << get.error;
        ASSERT_TRUE(ahead != nullptr);
        EXPECT_TRUE(ahead->Wait().Ok());
        // Asked for after the GET, it goes out when awaited.
        EXPECT_TRUE(os.HttpHeadAhead(folder + "next.bin", HttpOptions{})->Wait().Ok());
    };
    fetchOne();
    const LONG started = threadsStarted;
    for (int i = 0; i < 10; ++i) fetchOne();
    server->SetFaults("{}");
    EXPECT_EQ(started, threadsStarted) << "threads started by ten more files";
}

#ifdef _WIN64
// Windows names a refused certificate only in the secure-failure flags of 12175, which Wine's WinHTTP
// never sends: the reading of code and flags, as Windows gives them.
TEST(Win32Platform, ASecureFailureIsReadAsTheCertificateProblemItNames) {
    const struct {
        DWORD code, flags;
        CertificateProblem problem;
    } cases[] = {
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, CertificateProblem::UntrustedIssuer},
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, CertificateProblem::WrongHost},
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, CertificateProblem::OutsideDates},
        // A wrong clock makes every certificate fail: the date is what the dealer is told first.
        {ERROR_WINHTTP_SECURE_FAILURE,
         WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
         CertificateProblem::OutsideDates},
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
         CertificateProblem::UntrustedIssuer},
        {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, CertificateProblem::WrongHost},
        {ERROR_WINHTTP_SECURE_INVALID_CA, 0, CertificateProblem::UntrustedIssuer},
        {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, 0, CertificateProblem::WrongHost},
        {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, 0, CertificateProblem::OutsideDates},
        // No TLS version in common, a revoked certificate: no problem the dealer's line names.
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, CertificateProblem::None},
        {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, CertificateProblem::None},
        // Flags left from a secure failure say nothing of a later time-out.
        {ERROR_WINHTTP_TIMEOUT, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, CertificateProblem::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.problem, win32::SecureFailureProblem(c.code, c.flags)) << c.code << " " << win32::SecureFailureFlagsText(c.flags);
    }
    EXPECT_EQ("0x00000018 (INVALID_CA CERT_CN_INVALID)",
              win32::SecureFailureFlagsText(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID));
}

TEST(Win32Platform, TheTwinSeesTheFoldersOfThe32BitSetup) {
    Win32Platform os;
    ASSERT_EQ(std::optional<uint16_t>(PROCESSOR_ARCHITECTURE_AMD64), os.NativeArchitecture());
    const std::string programFiles = os.GetSpecialFolder(SpecialFolder::ProgramFiles);
    EXPECT_NE(std::string::npos, programFiles.find("(x86)")) << programFiles;
    std::string system = os.GetSpecialFolder(SpecialFolder::SystemX86);
    std::transform(system.begin(), system.end(), system.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(std::string::npos, system.find("\\syswow64")) << system;
}
#endif

}  // namespace
}  // namespace talvona
