// A platform that writes the install record before it passes a change on to the platform it wraps:
// files placed, replaced or removed (with a copy of the old file set aside), folders, registry keys and
// values with their old values, links, controls, firewall rules, and what outside programs do. The
// install run puts it between the steps and Windows while the steps run.
#pragma once

#include <string>
#include <vector>

#include "install/install_record.h"
#include "platform/platform.h"

namespace talvona {

class RecordingPlatform : public Platform {
public:
    // ignoredFolders: folders (ending with "\") whose changes are not recorded: the working folder
    // with the downloads, the install folder's log, the aside copies.
    RecordingPlatform(Platform& inner, InstallRecord& record, std::vector<std::string> ignoredFolders);

    bool KeyExists(const RegKey& key) override { return inner_.KeyExists(key); }
    bool CreateKey(const RegKey& key) override;
    bool DeleteKey(const RegKey& key) override;
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override { return inner_.ReadValue(key, name); }
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override;
    bool DeleteValue(const RegKey& key, const std::string& name) override;
    std::vector<std::string> SubKeys(const RegKey& key) override { return inner_.SubKeys(key); }
    std::vector<std::string> ValueNames(const RegKey& key) override { return inner_.ValueNames(key); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
    bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) override;
    bool MoveFile(const std::string& source, const std::string& target, bool replace) override;
    bool DeleteFile(const std::string& path) override;
    int ShellDelete(const std::string& source) override;
    bool CreateDirectory(const std::string& path) override;
    std::vector<FileEntry> FindFiles(const std::string& pattern) override { return inner_.FindFiles(pattern); }
    std::optional<int64_t> FreeBytes(const std::string& root) override { return inner_.FreeBytes(root); }
    DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
    std::string GetSpecialFolder(SpecialFolder folder) override { return inner_.GetSpecialFolder(folder); }
    std::optional<FileVersion> GetFileVersion(const std::string& path) override { return inner_.GetFileVersion(path); }
    std::optional<std::string> ReadFileBytes(const std::string& path) override { return inner_.ReadFileBytes(path); }
    bool WriteFileBytes(const std::string& path, const std::string& bytes) override;
    bool AppendFileBytes(const std::string& path, const std::string& bytes) override { return inner_.AppendFileBytes(path, bytes); }
    std::optional<LocalTime> GetFileModified(const std::string& path) override { return inner_.GetFileModified(path); }
    bool SetFileModified(const std::string& path, const LocalTime& time) override { return inner_.SetFileModified(path, time); }
    std::optional<std::string> FullPathName(const std::string& path) override { return inner_.FullPathName(path); }
    std::string LongPathName(const std::string& path) override { return inner_.LongPathName(path); }
    bool CreatePrivateDirectory(const std::string& path) override { return inner_.CreatePrivateDirectory(path); }
    bool OwnedByAdministrators(const std::string& path) override { return inner_.OwnedByAdministrators(path); }
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show, const std::string& workingFolder) override;
    bool WaitForProcess(ProcessHandle process, int ms) override { return inner_.WaitForProcess(process, ms); }
    std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override { return inner_.ProcessExitCode(process); }
    void CloseProcess(ProcessHandle process) override { inner_.CloseProcess(process); }
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override { return inner_.FindTopWindow(windowClass, title); }
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override { return inner_.SendQueryEndSession(window, timeoutMs); }
    void Sleep(int ms) override { inner_.Sleep(ms); }
    void RegisterComLibrary(const std::string& file) override;
    void RegisterSecret(const std::string& value) override { inner_.RegisterSecret(value); }
    HttpResponse HttpHead(const std::string& url, const HttpOptions& options) override { return inner_.HttpHead(url, options); }
    HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile, const HttpProgress& progress) override { return inner_.HttpGet(url, options, bodyFile, progress); }
    std::unique_ptr<PendingHead> HttpHeadAhead(const std::string& url, const HttpOptions& options) override { return inner_.HttpHeadAhead(url, options); }
    std::optional<OsVersionReport> QueryOsVersion() override { return inner_.QueryOsVersion(); }
    std::optional<uint16_t> NativeArchitecture() override { return inner_.NativeArchitecture(); }
    uint16_t DefaultLanguage() override { return inner_.DefaultLanguage(); }
    std::string ComputerName() override { return inner_.ComputerName(); }
    std::string ProgramPath() override { return inner_.ProgramPath(); }
    std::string CommandLine() override { return inner_.CommandLine(); }
    std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
    LocalTime Now() override { return inner_.Now(); }
    std::string ToAnsi(const std::string& utf8) override { return inner_.ToAnsi(utf8); }
    std::string FromAnsi(const std::string& ansi) override { return inner_.FromAnsi(ansi); }
    uint32_t LastError() override { return inner_.LastError(); }
    void SetLastError(uint32_t code) override { inner_.SetLastError(code); }
    std::string SystemMessageText(uint32_t code) override { return inner_.SystemMessageText(code); }
    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override { return inner_.MessageBox(text, title, kind); }
    void ProcessMessages() override { inner_.ProcessMessages(); }
    std::optional<std::string> BrowseForFolder(const std::string& text) override { return inner_.BrowseForFolder(text); }
    bool ServiceManagerAvailable() override { return inner_.ServiceManagerAvailable(); }
    int QueryServiceState(const std::string& name) override { return inner_.QueryServiceState(name); }
    void DbOpen(const DbConnectionSettings& settings) override { inner_.DbOpen(settings); }
    bool DbIsOpen() override { return inner_.DbIsOpen(); }
    std::string DbDatabase() override { return inner_.DbDatabase(); }
    void DbExecute(const std::string& sql) override;
    std::optional<std::string> DbQueryValue(const std::string& sql) override { return inner_.DbQueryValue(sql); }
    void DbClose() override { inner_.DbClose(); }
    bool SaveShellLink(const std::string& linkFile, const ShellLink& link) override;
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override { return inner_.LoadShellLink(linkFile); }
    std::optional<std::string> FileSha256(const std::string& path) override { return inner_.FileSha256(path); }
    SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature, const std::string& publicKeyDer) override { return inner_.VerifyFileSignature(path, signature, publicKeyDer); }
    int AddFontResource(const std::string& fontFile) override { return inner_.AddFontResource(fontFile); }
    void BroadcastFontChange() override { inner_.BroadcastFontChange(); }
    bool RequestRestart() override { return inner_.RequestRestart(); }
    bool ClaimSetupLock() override { return inner_.ClaimSetupLock(); }
    void ReleaseSetupLock() override { inner_.ReleaseSetupLock(); }
    bool DeleteAtRestart(const std::string& path) override { return inner_.DeleteAtRestart(path); }
    bool ReachedThroughLink(const std::string& path) override { return inner_.ReachedThroughLink(path); }
    bool UnregisterComLibrary(const std::string& file) override;
    bool RemoveDirectory(const std::string& path) override;
    bool IsProtectedFile(const std::string& path) override { return inner_.IsProtectedFile(path); }
    std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) override { return inner_.RunForOutput(file, parameters); }
    std::optional<std::string> MsiProductCode(const std::string& package) override { return inner_.MsiProductCode(package); }

private:
    bool Ignored(const std::string& path) const;
    // Records the state of a file before it is written; false (last error set) when it cannot be.
    bool BeforeFileWrite(const std::string& path);
    // Records a file, or a folder tree (children first), before it is removed.
    bool BeforeFileRemove(const std::string& path);
    bool BeforeTreeRemove(const std::string& folder);
    // Records the keys of a path that do not exist yet, outermost first.
    bool BeforeKeyCreate(const RegKey& key);
    bool BeforeValueChange(const RegKey& key, const std::string& name);
    // Whether the key holds a value of that name, whatever its kind.
    bool HasValueNamed(const RegKey& key, const std::string& name);
    bool BeforeKeyRemove(const RegKey& key);
    bool BeforeProgram(const std::string& file, const std::string& parameters);
    // Whether this run placed the file where there was none: a control it registers is then its own.
    bool PlacedByRun(const std::string& file) const;
    bool BeforeRegistryImport(const std::string& regFile, RegView view);
    RegView RegeditView(const std::string& regedit);
    bool BeforeUnpack(const std::string& sevenZip, const std::string& parameters);
    bool Append(RecordKind kind, const std::string& a, const std::string& b = "", const std::string& c = "");
    Platform& inner_;
    InstallRecord& record_;
    std::vector<std::string> ignoredFolders_;
};

}  // namespace talvona
