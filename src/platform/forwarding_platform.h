// A platform that passes every read of the PC on to another one. The platforms that stand between the
// setup and Windows (the install record's recorder, the preflight's dry run and its fact collector) derive
// from it: what they do not look at or change reaches the platform below unchanged, and each call that
// changes the PC stays a decision every one of them makes, since this base leaves those undefined.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    bool KeyExists(const RegKey& key) override { return inner_.KeyExists(key); }
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override { return inner_.ReadValue(key, name); }
    std::vector<std::string> SubKeys(const RegKey& key) override { return inner_.SubKeys(key); }
    std::vector<std::string> ValueNames(const RegKey& key) override { return inner_.ValueNames(key); }
    bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
    bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
    std::vector<FileEntry> FindFiles(const std::string& pattern) override { return inner_.FindFiles(pattern); }
    std::optional<int64_t> FreeBytes(const std::string& root) override { return inner_.FreeBytes(root); }
    DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
    std::string GetSpecialFolder(SpecialFolder folder) override { return inner_.GetSpecialFolder(folder); }
    std::optional<FileVersion> GetFileVersion(const std::string& path) override { return inner_.GetFileVersion(path); }
    std::optional<std::string> ReadFileBytes(const std::string& path) override { return inner_.ReadFileBytes(path); }
    std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) override {
        return inner_.ReadFileChunk(path, offset, length);
    }
    std::optional<LocalTime> GetFileModified(const std::string& path) override { return inner_.GetFileModified(path); }
    std::optional<std::string> FullPathName(const std::string& path) override { return inner_.FullPathName(path); }
    std::string LongPathName(const std::string& path) override { return inner_.LongPathName(path); }
    bool OwnedByAdministrators(const std::string& path) override { return inner_.OwnedByAdministrators(path); }
    bool WaitForProcess(ProcessHandle process, int ms) override { return inner_.WaitForProcess(process, ms); }
    std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override { return inner_.ProcessExitCode(process); }
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override { return inner_.FindTopWindow(windowClass, title); }
    void Sleep(int ms) override { inner_.Sleep(ms); }
    void RegisterSecret(const std::string& value) override { inner_.RegisterSecret(value); }
    HttpResponse HttpHead(const std::string& url, const HttpOptions& options) override { return inner_.HttpHead(url, options); }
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
    void ProcessMessages() override { inner_.ProcessMessages(); }
    bool ServiceManagerAvailable() override { return inner_.ServiceManagerAvailable(); }
    int QueryServiceState(const std::string& name) override { return inner_.QueryServiceState(name); }
    bool DbIsOpen() override { return inner_.DbIsOpen(); }
    std::string DbDatabase() override { return inner_.DbDatabase(); }
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override { return inner_.LoadShellLink(linkFile); }
    std::optional<std::string> FileSha256(const std::string& path) override { return inner_.FileSha256(path); }
    SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature, const std::string& publicKeyDer) override { return inner_.VerifyFileSignature(path, signature, publicKeyDer); }
    bool ReachedThroughLink(const std::string& path) override { return inner_.ReachedThroughLink(path); }
    bool IsProtectedFile(const std::string& path) override { return inner_.IsProtectedFile(path); }
    std::optional<std::string> MsiProductCode(const std::string& package) override { return inner_.MsiProductCode(package); }

protected:
    Platform& inner_;
};

}  // namespace talvona
