// The platform on real Windows, through the wide-character Win32 API. Built for i686 (the release, which
// must start on Windows XP SP3: anything newer is reached through GetProcAddress) and for x86-64 (the
// twin that runs under wine64 and sees the registry and folders as the 32-bit setup does).
#pragma once

// Windows' A/W macros would rename CopyFile, MessageBox and the rest while platform.h is read, and the
// overrides below would then match nothing: Windows headers must come after this one.
#if defined(CopyFile) || defined(MessageBox) || defined(CreateDirectory)
#error "include platform/win32/win32_platform.h before <windows.h>, <shlobj.h> or any other Windows header"
#endif

#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/win32/win32_api.h"

namespace talvona {

namespace win32 {
class HttpConnections;
}

class Win32Platform : public Platform {
public:
    Win32Platform() = default;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // The window that owns message boxes; null (the default) leaves them without owner.
    void SetOwnerWindow(HWND owner) { owner_ = owner; }
    // Called whenever the platform lets the window run (after ProcessMessages, before a message box), so
    // that the window can show what the setup changed meanwhile; empty for none.
    void SetRefreshHook(std::function<void()> hook) { refreshHook_ = std::move(hook); }

    // Registry (win32_registry.cpp).
    bool KeyExists(const RegKey& key) override;
    bool CreateKey(const RegKey& key) override;
    bool DeleteKey(const RegKey& key) override;
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override;
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override;
    bool DeleteValue(const RegKey& key, const std::string& name) override;
    std::vector<std::string> SubKeys(const RegKey& key) override;
    std::vector<std::string> ValueNames(const RegKey& key) override;

    // Files and folders (win32_files.cpp).
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) override;
    bool MoveFile(const std::string& source, const std::string& target, bool replace) override;
    bool DeleteFile(const std::string& path) override;
    int ShellDelete(const std::string& source) override;
    bool CreateDirectory(const std::string& path) override;
    std::vector<FileEntry> FindFiles(const std::string& pattern) override;
    std::optional<int64_t> FreeBytes(const std::string& root) override;
    DriveType GetDriveType(const std::string& root) override;
    std::string GetSpecialFolder(SpecialFolder folder) override;
    std::optional<FileVersion> GetFileVersion(const std::string& path) override;
    std::optional<std::string> ReadFileBytes(const std::string& path) override;
    bool WriteFileBytes(const std::string& path, const std::string& bytes) override;
    bool AppendFileBytes(const std::string& path, const std::string& bytes) override;
    std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) override;
    bool TruncateFile(const std::string& path, uint64_t size) override;
    std::optional<HeldFile> HoldFile(const std::string& path) override;
    bool AppendHeldFile(HeldFile file, const std::string& bytes) override;
    bool TruncateHeldFile(HeldFile file, uint64_t size) override;
    void ReleaseFile(HeldFile file) override;

    // System facts, text, errors and message boxes (win32_platform.cpp).
    std::optional<OsVersionReport> QueryOsVersion() override;
    std::optional<uint16_t> NativeArchitecture() override;
    uint16_t DefaultLanguage() override;
    std::string ComputerName() override;
    std::string ProgramPath() override;
    std::string CommandLine() override;
    std::string CurrentDirectory() override;
    LocalTime Now() override;

    std::string ToAnsi(const std::string& utf8) override;
    std::string FromAnsi(const std::string& ansi) override;

    uint32_t LastError() override;
    void SetLastError(uint32_t code) override;
    std::string SystemMessageText(uint32_t code) override;

    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override;
    void ProcessMessages() override;
    std::optional<std::string> BrowseForFolder(const std::string& text) override;

    std::optional<LocalTime> GetFileModified(const std::string& path) override;
    bool SetFileModified(const std::string& path, const LocalTime& time) override;
    // Path forms and access rights (win32_paths.cpp).
    std::optional<std::string> FullPathName(const std::string& path) override;
    std::string LongPathName(const std::string& path) override;
    bool CreatePrivateDirectory(const std::string& path) override;
    bool OwnedByAdministrators(const std::string& path) override;
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                           const std::string& workingFolder) override;
    bool WaitForProcess(ProcessHandle process, int ms) override;
    std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override;
    void CloseProcess(ProcessHandle process) override;
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override;
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override;
    void Sleep(int ms) override;
    void RegisterComLibrary(const std::string& file) override;
    // Shell links (win32_links.cpp).
    bool SaveShellLink(const std::string& linkFile, const ShellLink& link) override;
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override;
    // Restart (win32_restart.cpp).
    bool RequestRestart() override;
    bool DeleteAtRestart(const std::string& path) override;
    bool ClaimSetupLock() override;
    void ReleaseSetupLock() override;
    bool UnregisterComLibrary(const std::string& file) override;
    bool RemoveDirectory(const std::string& path) override;
    bool ReachedThroughLink(const std::string& path) override;
    bool IsProtectedFile(const std::string& path) override;
    void RegisterSecret(const std::string&) override {}
    HttpResponse HttpHead(const std::string& url, const HttpOptions& options) override;
    HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                         const HttpProgress& progress) override;
    std::unique_ptr<PendingHead> HttpHeadAhead(const std::string& url, const HttpOptions& options) override;

private:
    // WinHTTP's session and connections, kept for the run (win32_http.cpp).
    win32::HttpConnections& HttpConnections();
    HWND owner_ = nullptr;
    std::function<void()> refreshHook_;
    std::shared_ptr<win32::HttpConnections> http_;

public:
    // Closes the SQL Server connection, if one is open.
    ~Win32Platform() override;
    // Services through the service control manager (win32_services.cpp).
    bool ServiceManagerAvailable() override;
    int QueryServiceState(const std::string& name) override;
    // The SQL Server connection through ODBC, odbc32.dll loaded from the system folder (win32_odbc.cpp).
    void DbOpen(const DbConnectionSettings& settings) override;
    bool DbIsOpen() override { return dbConnection_ != nullptr; }
    std::string DbDatabase() override { return dbConnection_ != nullptr ? dbDatabase_ : ""; }
    void DbExecute(const std::string& sql) override;
    std::optional<std::string> DbQueryValue(const std::string& sql) override;
    void DbClose() override;
    // Digests and signature checks through CryptoAPI, crypt32.dll loaded from the system folder (win32_crypto.cpp).
    std::optional<std::string> FileSha256(const std::string& path) override;
    SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature,
                                       const std::string& publicKeyDer) override;
    // Fonts (win32_fonts.cpp).
    int AddFontResource(const std::string& fontFile) override;
    void BroadcastFontChange() override;

    // A program's standard output through a pipe (win32_capture.cpp).
    std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) override;
    // A package's ProductCode through msi.dll, loaded from the system folder (win32_msi.cpp).
    std::optional<std::string> MsiProductCode(const std::string& package) override;

private:
    // Runs a statement to its end; with value, the first column of the first row is kept there.
    void DbRun(const std::string& sql, std::optional<std::string>* value);
    void* dbEnvironment_ = nullptr;  // SQLHENV
    void* dbConnection_ = nullptr;   // SQLHDBC, null while closed
    std::string dbDatabase_;
    HANDLE setupLock_ = nullptr;  // the setup's named mutex once claimed (win32_setup_lock.cpp)
};

}  // namespace talvona
