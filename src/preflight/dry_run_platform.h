// A platform that records instead of acting: the setup's own steps run over it for a preflight. Every
// reading call goes to the PC; every changing call (files, folders, registry, programs, registrations,
// fonts, restarts, SQL statements) is noted as a prediction and answered as a success, and what the run
// wrote is kept in an overlay so that its later reads see it. Nothing on the PC changes, apart from a
// scratch file in the temporary folder that holds a fetched manifest for a moment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace talvona {

// One effect the run would have that is neither a file nor a registry value.
struct PredictedAction {
    enum class Kind { Program, ControlRegistered, ControlUnregistered, Font, WindowClosed, Sql, Download, DeleteAtRestart };
    Kind kind = Kind::Program;
    std::string subject;  // the program, library, font file, window, URL
    std::string detail;   // parameters (secrets masked), the size of a download
    bool shown = true;    // a program started in a window of its own
};

// A message box the run would show (or, unattended, log as a box).
struct PredictedBox {
    std::string kind;  // "MsgBox", "ErrBox", "AskBox"
    std::string step;
    std::string text;
};

// A file the run would leave different from how it found it.
struct PredictedFile {
    enum class Change { Placed, Replaced, Removed };
    std::string path;
    Change change = Change::Placed;
    int64_t size = 0;
    bool contentKnown = true;  // false for a package that was not downloaded, and what is copied from it
};

// A registry value the run would leave different; no value after the change means it is removed.
struct PredictedValue {
    RegKey key;
    std::string name;
    std::optional<RegValue> before, after;
};

// A key as regedit shows it on the PC: its root's full name and path; where the setup's own view of
// HKLM\SOFTWARE is redirected (the 32-bit setup on 64-bit Windows) that view is SOFTWARE\WOW6432Node,
// the 64-bit view the plain path.
std::string RegKeyName(const RegKey& key, bool softwareRedirected);

class DryRunPlatform : public ForwardingPlatform {
public:
    // commandLine: what the setup is to see as its own command line. scratchFile: a full path where a
    // manifest fetched from the server may stay for a moment (in the temporary folder), deleted at once.
    DryRunPlatform(Platform& inner, std::string commandLine, std::string scratchFile);

    // Puts a file into the overlay as if it were on the PC (the answers of a preflight without a file).
    void AddVirtualFile(const std::string& path, const std::string& bytes);

    // ---- what the run would do ----------------------------------------------------------------------
    std::vector<PredictedFile> FileChanges();
    std::vector<std::string> FoldersCreated();
    std::vector<std::string> FoldersRemoved();
    std::vector<PredictedValue> ValueChanges();
    std::vector<std::string> KeysCreated();
    std::vector<std::string> KeysRemoved();
    const std::vector<PredictedAction>& Actions() const { return actions_; }
    const std::vector<PredictedBox>& Boxes() const { return boxes_; }
    bool RestartPredicted() const { return restart_; }
    // Whether this setup's own view of HKLM\SOFTWARE is WOW6432Node: the 32-bit setup on 64-bit Windows.
    bool SoftwareRedirected();

    // ---- the platform -----------------------------------------------------------------------------
    bool KeyExists(const RegKey& key) override;
    bool CreateKey(const RegKey& key) override;
    bool DeleteKey(const RegKey& key) override;
    std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) override;
    bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) override;
    bool DeleteValue(const RegKey& key, const std::string& name) override;
    std::vector<std::string> SubKeys(const RegKey& key) override;
    std::vector<std::string> ValueNames(const RegKey& key) override;

    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) override;
    bool MoveFile(const std::string& source, const std::string& target, bool replace) override;
    bool DeleteFile(const std::string& path) override;
    int ShellDelete(const std::string& source) override;
    bool CreateDirectory(const std::string& path) override;
    std::vector<FileEntry> FindFiles(const std::string& pattern) override;
    std::optional<int64_t> FreeBytes(const std::string& root) override;
    std::optional<FileVersion> GetFileVersion(const std::string& path) override;
    std::optional<std::string> ReadFileBytes(const std::string& path) override;
    std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) override;
    bool TruncateFile(const std::string& path, uint64_t size) override;
    std::optional<HeldFile> HoldFile(const std::string& path) override;
    bool AppendHeldFile(HeldFile file, const std::string& bytes) override;
    bool TruncateHeldFile(HeldFile file, uint64_t size) override;
    void ReleaseFile(HeldFile file) override;
    bool WriteFileBytes(const std::string& path, const std::string& bytes) override;
    bool AppendFileBytes(const std::string& path, const std::string& bytes) override;
    std::optional<LocalTime> GetFileModified(const std::string& path) override;
    bool SetFileModified(const std::string& path, const LocalTime& time) override;
    bool CreatePrivateDirectory(const std::string& path) override { return CreateDirectory(path); }
    bool OwnedByAdministrators(const std::string& path) override;

    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                           const std::string& workingFolder) override;
    bool WaitForProcess(ProcessHandle, int) override { return true; }
    // An outside program's exit code cannot be known before it runs: success is assumed.
    std::optional<uint32_t> ProcessExitCode(ProcessHandle) override { return 0u; }
    void CloseProcess(ProcessHandle) override {}
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override {
        return inner_.FindTopWindow(windowClass, title);
    }
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override;
    // Waiting changes nothing; a preflight does not wait.
    void Sleep(int) override {}
    void RegisterComLibrary(const std::string& file) override;
    void RegisterSecret(const std::string& value) override;
    HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                         const HttpProgress& progress) override;
    std::string CommandLine() override { return commandLine_; }
    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override;
    void ProcessMessages() override {}
    std::optional<std::string> BrowseForFolder(const std::string&) override { return std::nullopt; }
    // The SQL Server is not reached: a connection is a prediction, and what it would answer is unknown.
    void DbOpen(const DbConnectionSettings& settings) override;
    bool DbIsOpen() override { return !dbDatabase_.empty(); }
    std::string DbDatabase() override { return dbDatabase_; }
    void DbExecute(const std::string& sql) override;
    std::optional<std::string> DbQueryValue(const std::string&) override { return std::nullopt; }
    void DbClose() override { dbDatabase_.clear(); }
    bool SaveShellLink(const std::string& linkFile, const ShellLink& link) override;
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override;
    std::optional<std::string> FileSha256(const std::string& path) override;
    SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature,
                                       const std::string& publicKeyDer) override;
    int AddFontResource(const std::string& fontFile) override;
    void BroadcastFontChange() override {}
    bool RequestRestart() override;
    // A preflight changes nothing, so it may run beside a setup.
    bool ClaimSetupLock() override { return true; }
    void ReleaseSetupLock() override {}
    bool DeleteAtRestart(const std::string& path) override;
    bool UnregisterComLibrary(const std::string& file) override;
    bool RemoveDirectory(const std::string& path) override;
    std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) override;

private:
    struct OverlayFile {
        std::string path;  // as the run first named it
        bool exists = false;
        std::string bytes;
        bool placeholder = false;  // a package that was not downloaded: only its size is known
        int64_t size = 0;
        std::string url;           // where a placeholder would have come from
        std::optional<LocalTime> modified;
        std::optional<ShellLink> link;
        bool supplied = false;     // given by the preflight itself (the default answers), no change of the run
        // For a copy of one PC file over another: whether their SHA-256 digests are the same. A collected
        // PC holds such files empty, with their digests, so its replay tells a replacement by these too.
        std::optional<bool> sameAsTarget;
    };
    struct OverlayFolder {
        std::string path;
        bool exists = false;
    };
    struct OverlayKey {
        RegKey key;
        bool exists = false;
    };
    struct OverlayValue {
        RegKey key;
        std::string name;
        std::optional<RegValue> value;
    };

    OverlayFile* Overlaid(const std::string& path);
    // Whether a folder above the path was removed in the run (and not made again).
    bool UnderRemovedFolder(const std::string& path);
    // The file's state as the run would see it: the overlay's, else the PC's; nothing when absent.
    std::optional<OverlayFile> Current(const std::string& path);
    bool ParentReady(const std::string& path);
    void PutFile(const std::string& path, OverlayFile file);
    void RemoveFile(const std::string& path);
    void RemoveTree(const std::string& folder);
    std::string KeyId(const RegKey& key) const;
    void MarkKey(const RegKey& key, bool exists);
    void NoteBoxes(const std::string& path, const std::string& bytes);
    // Runs what needs a real file (a signature check) on a scratch copy of an overlay file's bytes.
    template <typename Result, typename Action>
    Result WithScratchCopy(const std::string& bytes, Result failure, Action action);
    std::string Masked(std::string text) const;

    std::string commandLine_;
    std::string scratchFile_;
    std::map<std::string, OverlayFile> files_;
    std::map<HeldFile, std::string> held_;  // the files "held": their paths
    HeldFile nextHeld_ = 1;
    std::map<std::string, OverlayFolder> folders_;
    std::map<std::string, OverlayKey> keys_;
    std::map<std::string, OverlayValue> values_;
    std::vector<PredictedAction> actions_;
    std::vector<PredictedBox> boxes_;
    std::vector<std::string> secrets_;
    bool restart_ = false;
    std::string dbDatabase_;
    ProcessHandle nextProcess_ = 0x70000;
};

}  // namespace talvona
