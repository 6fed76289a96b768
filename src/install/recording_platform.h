// A platform that writes the install record before it passes a change on to the platform it wraps:
// files placed, replaced or removed (with a copy of the old file set aside), folders, registry keys and
// values with their old values, links, controls, firewall rules, and what outside programs do. The
// install run puts it between the steps and Windows while the steps run.
#pragma once

#include <string>
#include <vector>

#include "services/install_record.h"
#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace talvona {

class RecordingPlatform : public ForwardingPlatform {
public:
    // ignoredFolders: folders (ending with "\") whose changes are not recorded: the working folder
    // with the downloads, the install folder's log, the aside copies.
    RecordingPlatform(Platform& inner, InstallRecord& record, std::vector<std::string> ignoredFolders);

    bool CreateKey(const RegKey& key) override;
    bool DeleteKey(const RegKey& key) override;
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override;
    bool DeleteValue(const RegKey& key, const std::string& name) override;
    bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) override;
    bool MoveFile(const std::string& source, const std::string& target, bool replace) override;
    bool DeleteFile(const std::string& path) override;
    int ShellDelete(const std::string& source) override;
    bool CreateDirectory(const std::string& path) override;
    bool WriteFileBytes(const std::string& path, const std::string& bytes) override;
    bool AppendFileBytes(const std::string& path, const std::string& bytes) override { return inner_.AppendFileBytes(path, bytes); }
    bool TruncateFile(const std::string& path, uint64_t size) override {
        return BeforeFileWrite(path) && inner_.TruncateFile(path, size);
    }
    // Only the install record itself is held, through the platform beneath: a file held here is
    // recorded as any file written.
    std::optional<HeldFile> HoldFile(const std::string& path) override {
        if (!BeforeFileWrite(path)) return std::nullopt;
        return inner_.HoldFile(path);
    }
    bool AppendHeldFile(HeldFile file, const std::string& bytes) override { return inner_.AppendHeldFile(file, bytes); }
    bool TruncateHeldFile(HeldFile file, uint64_t size) override { return inner_.TruncateHeldFile(file, size); }
    void ReleaseFile(HeldFile file) override { inner_.ReleaseFile(file); }
    bool SetFileModified(const std::string& path, const LocalTime& time) override { return inner_.SetFileModified(path, time); }
    bool CreatePrivateDirectory(const std::string& path) override { return inner_.CreatePrivateDirectory(path); }
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show, const std::string& workingFolder) override;
    void CloseProcess(ProcessHandle process) override { inner_.CloseProcess(process); }
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override { return inner_.SendQueryEndSession(window, timeoutMs); }
    void RegisterComLibrary(const std::string& file) override;
    HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile, const HttpProgress& progress) override { return inner_.HttpGet(url, options, bodyFile, progress); }
    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override { return inner_.MessageBox(text, title, kind); }
    std::optional<std::string> BrowseForFolder(const std::string& text) override { return inner_.BrowseForFolder(text); }
    void DbOpen(const DbConnectionSettings& settings) override { inner_.DbOpen(settings); }
    void DbExecute(const std::string& sql) override;
    std::optional<std::string> DbQueryValue(const std::string& sql) override { return inner_.DbQueryValue(sql); }
    void DbClose() override { inner_.DbClose(); }
    bool SaveShellLink(const std::string& linkFile, const ShellLink& link) override;
    int AddFontResource(const std::string& fontFile) override { return inner_.AddFontResource(fontFile); }
    void BroadcastFontChange() override { inner_.BroadcastFontChange(); }
    bool RequestRestart() override { return inner_.RequestRestart(); }
    bool ClaimSetupLock() override { return inner_.ClaimSetupLock(); }
    void ReleaseSetupLock() override { inner_.ReleaseSetupLock(); }
    bool DeleteAtRestart(const std::string& path) override { return inner_.DeleteAtRestart(path); }
    bool UnregisterComLibrary(const std::string& file) override;
    bool RemoveDirectory(const std::string& path) override;
    std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) override { return inner_.RunForOutput(file, parameters); }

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
    // The library's SHA-256 as it is registered or unregistered now ("" when it cannot be read).
    std::string LibrarySha256(const std::string& library);
    bool BeforeRegistryImport(const std::string& regFile, RegView view);
    RegView RegeditView(const std::string& regedit);
    bool BeforeUnpack(const std::string& sevenZip, const std::string& parameters);
    bool Append(RecordKind kind, const std::string& a, const std::string& b = "", const std::string& c = "");
    InstallRecord& record_;
    std::vector<std::string> ignoredFolders_;
};

}  // namespace talvona
