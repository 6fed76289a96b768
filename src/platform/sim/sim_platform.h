// The simulated Windows PC: a folder holding machine.ini (the facts), registry.reg (the registry),
// one folder per drive and journal.log (every other effect). See docs/pc-folder.md.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/sim/ini_text.h"
#include "platform/sim/journal.h"
#include "platform/sim/operator_script.h"
#include "platform/sim/reg_store.h"
#include "platform/sim/sim_http.h"
#include "platform/sim/sim_paths.h"

namespace talvona::sim {

class SimPlatform : public Platform {
public:
    // Loads the PC folder; raises SetupError naming the file when machine.ini, registry.reg or the
    // operator script cannot be read. Arguments given here replace those of machine.ini.
    SimPlatform(const std::string& pcFolder, const std::string& operatorScriptText = "",
                const std::vector<std::string>* arguments = nullptr);

    // Writes the registry back to registry.reg, in the format and encoding it was read in.
    bool Save();

    RegStore& Registry() { return registry_; }
    Journal& GetJournal() { return journal_; }
    OperatorScript& Script() { return script_; }
    const SimPaths& Paths() const { return paths_; }
    // The PC folder on the host (where machine.ini, registry.reg and the journal lie).
    const std::string& PcFolder() const { return pc_; }
    // The host path of a Windows path on this PC.
    std::string HostPath(const std::string& windowsPath) const;
    // Makes the clock return a fixed time (tests of dates and midnight).
    void SetClock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }
    // Another program holds the file open (or lets it go).
    void SetFileInUse(const std::string& windowsPath, bool inUse);
    void SetReadOnly(const std::string& windowsPath, bool readOnly);
    // Whether CreatePrivateDirectory made the folder (only Administrators and SYSTEM may reach it).
    bool IsPrivateFolder(const std::string& path);

    // Platform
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

    uint32_t LastError() override { return lastError_; }
    void SetLastError(uint32_t code) override { lastError_ = code; }
    std::string SystemMessageText(uint32_t code) override;

    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override;
    // The window handles what is waiting: here, whatever a test has the operator do meanwhile.
    void ProcessMessages() override {
        if (messageHook_) messageHook_();
    }
    void SetMessageHook(std::function<void()> hook) { messageHook_ = std::move(hook); }
    std::optional<std::string> BrowseForFolder(const std::string& text) override;
    // Shell links are text stand-ins (src/platform/sim/sim_links.cpp).
    bool SaveShellLink(const std::string& linkFile, const ShellLink& link) override;
    std::optional<ShellLink> LoadShellLink(const std::string& linkFile) override;
    // Restart (sim_restart.cpp): the request is journaled and marked in the PC folder (restart.pending);
    // deletions at restart are kept where Windows keeps them (PendingFileRenameOperations).
    bool RequestRestart() override;
    bool DeleteAtRestart(const std::string& path) override;
    bool ClaimSetupLock() override;
    void ReleaseSetupLock() override { setupLock_.reset(); }
    bool UnregisterComLibrary(const std::string& file) override;
    bool RestartRequested() const { return restartRequested_; }
    // The next logon, when a restart is pending: Windows' deletions, then each RunOnce entry deleted and
    // run. Gives the command line of the entry that starts the setup (any program that is not a sim
    // program), and nothing when no restart was pending or no entry starts it.
    std::optional<std::string> PlayLogon();
    // Whether the last PlayLogon found a pending restart.
    bool LoggedOn() const { return loggedOn_; }
    // The setup runs as this command line (its program first) instead of machine.ini's.
    void StartAs(const std::string& commandLine);
    bool RemoveDirectory(const std::string& path) override;
    bool ReachedThroughLink(const std::string& path) override;
    // The files machine.ini [ProtectedFiles] lists are Windows' own.
    bool IsProtectedFile(const std::string& path) override;

    std::optional<LocalTime> GetFileModified(const std::string& path) override;
    bool SetFileModified(const std::string& path, const LocalTime& time) override;
    std::optional<std::string> FullPathName(const std::string& path) override;
    std::string LongPathName(const std::string& path) override;
    bool CreatePrivateDirectory(const std::string& path) override;
    bool OwnedByAdministrators(const std::string& path) override;
    std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                           const std::string& workingFolder) override;
    bool WaitForProcess(ProcessHandle, int) override { return true; }
    std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override;
    void CloseProcess(ProcessHandle) override {}
    WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) override;
    bool SendQueryEndSession(WindowHandle window, int timeoutMs) override;
    void Sleep(int ms) override { sleptMs_ += ms; }
    void RegisterComLibrary(const std::string& file) override;
    void RegisterSecret(const std::string& value) override;
    HttpResponse HttpHead(const std::string& url, const HttpOptions& options) override;
    HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                         const HttpProgress& progress) override;
    std::unique_ptr<PendingHead> HttpHeadAhead(const std::string& url, const HttpOptions& options) override;

    bool Is64Bit() const;
    // Whether a program started by this name runs as a 32-bit one on 64-bit Windows: SysWOW64's, and
    // System32's, since WoW64 gives the 32-bit setup SysWOW64's program at that path.
    bool Runs32BitOn64(const std::string& file);
    int AnsiCodePage() const;
    // Services the PC has (machine.ini [Services], and those that sim programs add), by name.
    void SetService(const std::string& name, const std::string& state);
    std::string ServiceState(const std::string& name) const;
    // The operator script's "during" line that the running download has reached, consumed: the operator
    // acts on it while the setup processes its messages.
    std::optional<OperatorLine> TakeDueTransferAction();
    // The time the setup has spent sleeping (the simulation does not really wait).
    int64_t SleptMs() const { return sleptMs_; }

private:
    std::optional<std::string> Canon(const std::string& path);  // sets last error on a bad path
    std::string RegPath(const RegKey& key) const;
    std::string Fact(const std::string& section, const std::string& key, const std::string& fallback) const;
    bool InUse(const std::string& canonical) const;
    bool Held(const std::string& canonical) const;
    bool AnyInUseBelow(const std::string& canonical) const;
    bool Fail(uint32_t code);
    bool CheckWritableTarget(const std::string& canonical);
    // The same for a caller that has already found the target's host path, so that the name is not looked
    // up again in its folder.
    bool CheckWritableTarget(const std::string& canonical, const std::string& host);
    void LoadMachine();
    // machine.ini's number; a SetupError naming the file, the line and the setting when it is malformed.
    uint64_t FactNumber(const std::string& section, const std::string& key, uint64_t fallback, int base,
                        uint64_t maximum) const;
    SetupError FactError(const std::string& section, const std::string& key, const std::string& problem) const;
    // Checks every number of machine.ini, so that a malformed one stops the run at start.
    void CheckFacts() const;
    // Hands the PC's trusted-roots.pem, when it has one, to both libcurl handles; throws for a file
    // without a whole certificate, naming it and the line.
    void TrustRoots();
    // The system programs a Windows installation holds, as (folder, name), and their files on the PC.
    std::vector<std::pair<std::string, std::string>> SystemPrograms();
    void PlaceSystemPrograms();
    bool IsSystemProgram(const std::string& path);
    // The file a started program's name reaches: a path as it is, a bare name by the search order.
    std::string ResolveProgram(const std::string& file);

    std::string pc_;
    IniText machine_;
    SimPaths paths_;
    RegStore registry_;
    Journal journal_;
    OperatorScript script_;
    std::string commandLine_;
    std::set<std::string> privateFolders_;  // lower-case canonical paths made by CreatePrivateDirectory
    std::set<std::string> inUse_;      // lower-case canonical paths
    std::map<HeldFile, std::string> held_;  // files held for appending: their lower-case canonical paths
    HeldFile nextHeld_ = 1;
    std::set<std::string> readOnly_;   // lower-case canonical paths
    bool registryUtf16_ = true;
    std::string registryHeader_ = "Windows Registry Editor Version 5.00";
    uint32_t lastError_ = 0;
    std::function<LocalTime()> clock_;
    std::map<std::string, std::string> services_;  // lower-case name -> state
    struct OpenWindow {
        std::string windowClass, title, behaviour;  // behaviour: closes, stays, hangs
        bool open = true;
    };
    std::vector<OpenWindow> windows_;
    int64_t sleptMs_ = 0;
    bool restartRequested_ = false;
    // The open lock file of the PC folder while this setup holds the setup lock (a lock of the host's).
    std::shared_ptr<int> setupLock_;
    bool loggedOn_ = false;
    std::string startedAs_;  // the program path of StartAs, empty for machine.ini's
    int WindowsMajor() const;
    std::function<void()> messageHook_;
    ProcessHandle nextProcess_ = 1;
    std::map<ProcessHandle, uint32_t> exitCodes_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    CurlConnection curl_;       // kept for the run: one connection for every request to the server
    CurlConnection aheadCurl_;  // kept for the run too: the second connection, for the HEADs sent ahead
    std::string transferFile_;  // the file a running download fills, without ".part"
    int64_t transferred_ = 0;

public:
    // Services (sim_services.cpp): adds a service from its machine.ini text "state [polls] [| display
    // name]", with a display name in its service key (HKLM\SYSTEM\CurrentControlSet\Services) when it has none.
    void AddService(const std::string& name, const std::string& definition);
    bool ServiceManagerAvailable() override;
    int QueryServiceState(const std::string& name) override;

    // The simulated SQL Server of machine.ini [SqlServer] (sim_sql.cpp).
    void DbOpen(const DbConnectionSettings& settings) override;
    bool DbIsOpen() override { return dbOpen_; }
    std::string DbDatabase() override { return dbOpen_ ? dbDatabase_ : ""; }
    void DbExecute(const std::string& sql) override;
    std::optional<std::string> DbQueryValue(const std::string& sql) override;
    void DbClose() override;
    // Digests and signature checks through OpenSSL (sim_crypto.cpp).
    std::optional<std::string> FileSha256(const std::string& path) override;
    SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature,
                                       const std::string& publicKeyDer) override;

    // Fonts loaded into the session and the font-change broadcast, journaled (sim_fonts.cpp).
    int AddFontResource(const std::string& fontFile) override;
    void BroadcastFontChange() override;

    // 7za.exe's listing as the program wrote it; other programs run and write nothing (sim_windows.cpp).
    std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) override;
    // A sim package's "property ProductCode ..." line (sim_programs.cpp).
    std::optional<std::string> MsiProductCode(const std::string& package) override;

private:
    // Runs one statement against the simulated server: journals it, raises its configured failure or the
    // server's own refusal, and gives the value a query returns (nothing for NULL or no row).
    std::optional<std::string> RunStatement(const std::string& sql);
    // What the statement does to the server's databases; raises the server's message when it refuses.
    std::optional<std::string> ApplyStatement(const std::string& sql);
    std::map<std::string, int> pendingPolls_;  // lower-case name -> polls left before running, -1 for ever
    bool dbOpen_ = false;
    std::string dbDatabase_;
    // The attached databases (lower-cased names), first read from [SqlServer] Databases.
    std::set<std::string> sqlDatabases_;
    bool sqlDatabasesLoaded_ = false;
};

// The Korean system message for a Windows error code, empty for a code the table lacks.
std::string KoreanSystemMessage(uint32_t code);

// "6.1.7601" as its numbers; nothing unless it has minParts to maxParts numbers of 32 bits.
std::optional<std::vector<uint32_t>> ParseDottedNumbers(const std::string& text, size_t minParts, size_t maxParts);

}  // namespace talvona::sim
