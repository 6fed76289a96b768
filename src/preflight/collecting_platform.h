// A platform that passes every call on and remembers what the setup read of the PC: registry keys and
// values, files and folders, file versions, services, windows, drives. Put under the dry run, it collects
// the facts a preflight needed, which WriteCollectedPc writes out as a simulated PC folder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace talvona {

// What was read, by kind; paths and keys as the setup named them.
struct CollectedFacts {
    std::map<std::string, RegKey> keys;  // every key seen to exist, by its id
    std::map<std::string, std::pair<RegKey, std::map<std::string, RegValue>>> values;  // id → key, name → value
    std::set<std::string> folders;
    std::map<std::string, std::string> files;       // path → the bytes kept (empty: existence only)
    std::map<std::string, FileVersion> versions;
    std::map<std::string, std::pair<uint64_t, std::string>> digests;  // path → size and SHA-256 the run compared
    std::map<std::string, ShellLink> links;         // links read back, written in the simulation's form
    std::map<std::string, int> services;            // name → state (0: none)
    std::set<std::string> windows;                  // "class|title" of a window that was found
    std::set<std::string> protectedFiles;
    std::set<std::string> drives;                   // "C:\" ...
    bool serviceManagerUnavailable = false;
};

class CollectingPlatform : public ForwardingPlatform {
public:
    // ignored: folders and files (full paths) whose reads are not facts of the PC (the collect folder,
    // the report and its scratch file).
    CollectingPlatform(Platform& inner, std::vector<std::string> ignored);
    const CollectedFacts& Facts() const { return facts_; }

    bool KeyExists(const RegKey& key) override;
    bool CreateKey(const RegKey& key) override { return inner_.CreateKey(key); }
    bool DeleteKey(const RegKey& key) override { return inner_.DeleteKey(key); }
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override;
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override { return inner_.WriteValue(key, name, value); }
    bool DeleteValue(const RegKey& key, const std::string& name) override { return inner_.DeleteValue(key, name); }
    std::vector<std::string> SubKeys(const RegKey& key) override;
    std::vector<std::string> ValueNames(const RegKey& key) override;
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool CopyFile(const std::string& s, const std::string& t, bool f) override { return inner_.CopyFile(s, t, f); }
    bool MoveFile(const std::string& s, const std::string& t, bool r) override { return inner_.MoveFile(s, t, r); }
    bool DeleteFile(const std::string& path) override { return inner_.DeleteFile(path); }
    int ShellDelete(const std::string& source) override { return inner_.ShellDelete(source); }
    bool CreateDirectory(const std::string& path) override { return inner_.CreateDirectory(path); }
    std::vector<FileEntry> FindFiles(const std::string& pattern) override;
    std::optional<int64_t> FreeBytes(const std::string& root) override;
    DriveType GetDriveType(const std::string& root) override;
    std::optional<FileVersion> GetFileVersion(const std::string& path) override;
    std::optional<std::string> ReadFileBytes(const std::string& path) override;
    std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) override;
    bool TruncateFile(const std::string& path, uint64_t size) override { return inner_.TruncateFile(path, size); }
    std::optional<HeldFile> HoldFile(const std::string& path) override { return inner_.HoldFile(path); }
    bool AppendHeldFile(HeldFile file, const std::string& bytes) override { return inner_.AppendHeldFile(file, bytes); }
    bool TruncateHeldFile(HeldFile file, uint64_t size) override { return inner_.TruncateHeldFile(file, size); }
    void ReleaseFile(HeldFile file) override { inner_.ReleaseFile(file); }
    bool WriteFileBytes(const std::string& path, const std::string& bytes) override { return inner_.WriteFileBytes(path, bytes); }
    bool AppendFileBytes(const std::string& path, const std::string& bytes) override { return inner_.AppendFileBytes(path, bytes); }
    std::optional<LocalTime> GetFileModified(const std::string& path) override;
    bool SetFileModified(const std::string& path, const LocalTime& time) override { return inner_.SetFileModified(path, time); }
    bool CreatePrivateDirectory(const std::string& path) override { return inner_.CreatePrivateDirectory(path); }
    std::optional<ProcessHandle> ShellOpen(const std::string& f, const std::string& p, bool s, const std::string& w) override { return inner_.ShellOpen(f, p, s, w); }
    void CloseProcess(ProcessHandle process) override { inner_.CloseProcess(process); }
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override;
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override { return inner_.SendQueryEndSession(window, timeoutMs); }
    void RegisterComLibrary(const std::string& file) override { inner_.RegisterComLibrary(file); }
    HttpResponse HttpGet(const std::string& url, const HttpOptions& o, const std::string& b, const HttpProgress& p) override { return inner_.HttpGet(url, o, b, p); }
    bool MessageBox(const std::string& t, const std::string& c, BoxKind k) override { return inner_.MessageBox(t, c, k); }
    std::optional<std::string> BrowseForFolder(const std::string& text) override { return inner_.BrowseForFolder(text); }
    bool ServiceManagerAvailable() override;
    int QueryServiceState(const std::string& name) override;
    void DbOpen(const DbConnectionSettings& settings) override { inner_.DbOpen(settings); }
    void DbExecute(const std::string& sql) override { inner_.DbExecute(sql); }
    std::optional<std::string> DbQueryValue(const std::string& sql) override { return inner_.DbQueryValue(sql); }
    void DbClose() override { inner_.DbClose(); }
    bool SaveShellLink(const std::string& f, const ShellLink& l) override { return inner_.SaveShellLink(f, l); }
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override;
    std::optional<std::string> FileSha256(const std::string& path) override;
    int AddFontResource(const std::string& fontFile) override { return inner_.AddFontResource(fontFile); }
    void BroadcastFontChange() override { inner_.BroadcastFontChange(); }
    bool RequestRestart() override { return inner_.RequestRestart(); }
    bool DeleteAtRestart(const std::string& path) override { return inner_.DeleteAtRestart(path); }
    bool ClaimSetupLock() override { return inner_.ClaimSetupLock(); }
    void ReleaseSetupLock() override { inner_.ReleaseSetupLock(); }
    bool UnregisterComLibrary(const std::string& file) override { return inner_.UnregisterComLibrary(file); }
    bool RemoveDirectory(const std::string& path) override { return inner_.RemoveDirectory(path); }
    bool IsProtectedFile(const std::string& path) override;
    std::optional<std::string> RunForOutput(const std::string& f, const std::string& p) override { return inner_.RunForOutput(f, p); }

private:
    bool Ignored(const std::string& path) const;
    void NoteKey(const RegKey& key);
    void NoteFolder(const std::string& path);
    void NoteFile(const std::string& path, bool keepBytes);
    void NoteDrive(const std::string& path);
    std::vector<std::string> ignored_;
    CollectedFacts facts_;
};

// Whether a file's bytes may leave the PC in a collected folder: not the store's data (Config.ini, its
// backup, databases), not the deployment settings (passwords), nothing large; only the small text files
// the setup decides by (preset and answer files, the installed-VAN record). Every other file the setup
// saw is collected empty: its existence is a fact, its content is not needed.
bool CollectableContent(const std::string& path, size_t size);

// Writes the facts as a simulated PC folder (machine.ini, registry.reg, the drives' files) into folder
// (a full path on os, which must not exist yet). The facts of the PC itself (Windows, folders, drives)
// are read from os. An empty result means done; else what failed.
std::string WriteCollectedPc(Platform& os, const CollectedFacts& facts, const std::string& folder);

}  // namespace talvona
