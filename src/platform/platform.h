// The one seam between the setup's logic and Windows. The simulated PC (Linux) and the Win32 layer
// implement it; nothing outside src/platform/ touches the host's files, registry or windows directly.
// Strings are UTF-8; paths are Windows paths with backslashes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/system_message.h"

namespace talvona {

// The error that a Windows operation "raises"; caught exactly where the logic expects an error.
class SetupError : public std::runtime_error {
public:
    explicit SetupError(const std::string& message) : std::runtime_error(message) {}
};

// ---- registry ---------------------------------------------------------------------------------------

enum class RegRoot { LocalMachine, CurrentUser, Users };

// Normal is the view a 32-bit process has (WOW6432Node on 64-bit Windows); Native64 is the 64-bit view.
enum class RegView { Normal, Native64 };

// Binary is REG_BINARY, Qword REG_QWORD; Other is any value the other forms do not hold: a type number
// without a form of its own (REG_NONE, REG_LINK, ...) or data that does not fit its type's form (a REG_DWORD
// that is not four bytes long), kept with its raw data so that it can be written back exactly.
enum class RegType { String, ExpandString, MultiString, Dword, Binary, Qword, Other };

struct RegKey {
    RegRoot root = RegRoot::LocalMachine;
    std::string path;  // without leading or trailing backslash, e.g. SOFTWARE\Talvona\Velmora
    RegView view = RegView::Normal;
};

struct RegValue {
    RegType type = RegType::String;
    std::string text;                // String and ExpandString
    std::vector<std::string> lines;  // MultiString
    uint32_t number = 0;             // Dword
    uint64_t quad = 0;               // Qword
    std::string bytes;               // Binary and Other: the data as the registry holds it
    uint32_t otherType = 0;          // Other: the registry's type number

    static RegValue String(std::string s) { RegValue v; v.text = std::move(s); return v; }
    static RegValue Expand(std::string s) { RegValue v; v.type = RegType::ExpandString; v.text = std::move(s); return v; }
    static RegValue Multi(std::vector<std::string> l) { RegValue v; v.type = RegType::MultiString; v.lines = std::move(l); return v; }
    static RegValue Dword(uint32_t n) { RegValue v; v.type = RegType::Dword; v.number = n; return v; }
    static RegValue Binary(std::string data) { RegValue v; v.type = RegType::Binary; v.bytes = std::move(data); return v; }
    static RegValue Qword(uint64_t n) { RegValue v; v.type = RegType::Qword; v.quad = n; return v; }
    static RegValue Other(uint32_t typeNumber, std::string data) {
        RegValue v;
        v.type = RegType::Other;
        v.otherType = typeNumber;
        v.bytes = std::move(data);
        return v;
    }

    bool operator==(const RegValue&) const = default;
};

// ---- files -------------------------------------------------------------------------------------------

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };

enum class SpecialFolder { Windows, SystemX86, ProgramFiles, CommonDesktop, CommonPrograms, Fonts, Temp,
                           // The native Program Files (the 64-bit one on 64-bit Windows), ProgramData
                           // (CSIDL_COMMON_APPDATA), the folder of all user profiles, and this user's profile.
                           ProgramFilesNative, CommonAppData, Profiles, Profile };

struct FileEntry {
    std::string name;  // without folder
    bool directory = false;
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    uint64_t size = 0;
    bool reparsePoint = false;  // a junction or symbolic link: a search never descends into it
};

// The properties of a shell link (.lnk) file that the setup writes and reads back.
struct ShellLink {
    std::string target;         // full path of the file the link starts
    std::string arguments;
    std::string workingFolder;  // without trailing backslash
    std::string description;
    std::string iconFile;       // empty: the target's own icon
    int iconIndex = 0;
};

// The fixed file version of a version resource: ms = major << 16 | minor, ls = release << 16 | build.
struct FileVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

// ---- system facts --------------------------------------------------------------------------------------

// What the extended version query reports to this process (it may be a compatibility version).
struct OsVersionReport {
    uint32_t platformId = 2;  // 2 = the NT family
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t servicePackMajor = 0;
    uint32_t suiteMask = 0;
    uint32_t productType = 1;  // 1 = workstation
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// ---- processes, windows and HTTP -------------------------------------------------------------------------

// A started program: an opaque handle, 0 when the shell started nothing that can be waited for.
using ProcessHandle = uint64_t;
// A file the setup holds open for appending (HoldFile): an opaque handle.
using HeldFile = uint64_t;
// A top-level window: an opaque handle, 0 for none.
using WindowHandle = uint64_t;

struct HttpOptions {
    int connectTimeoutMs = 1000;
    int readTimeoutMs = 1000;
    bool followRedirects = true;
    // GET only: the body file already holds this many bytes of the file; the rest is asked for with a
    // Range request, guarded by ifRange (a Last-Modified date as the server sent it), so that a server
    // whose file changed, or that ignores Range, answers with the whole file, which replaces them.
    int64_t resumeFrom = 0;
    std::string ifRange;
};

// Why an https:// server's certificate was refused, so that the dealer is told what to fix; None for
// every other outcome.
enum class CertificateProblem {
    None,
    UntrustedIssuer,  // its issuer is not among the PC's trusted roots (a self-signed one included)
    WrongHost,        // it was made for another host name than the URL's
    OutsideDates,     // expired or not yet valid by the PC's clock
};

// What a HEAD or GET came back with. status is 0 when no response arrived (error says why).
struct HttpResponse {
    int status = 0;
    int64_t contentLength = -1;                // -1 when the server did not announce it; a resumed
                                               // body gives the whole file's length
    std::optional<LocalTime> lastModified;     // the Last-Modified header as local time
    std::string lastModifiedText;              // the Last-Modified header as sent
    std::string location;                      // the Location header of a redirect, as sent
    int64_t received = 0;                      // bytes the body file holds (GET), a resumed start included
    int64_t resumedFrom = 0;                   // where the body continued a resumed file; 0 when whole
    bool cancelled = false;                    // the progress callback asked to stop
    std::string error;                         // empty on a complete exchange
    CertificateProblem certificate = CertificateProblem::None;  // set, with error, when no TLS connection
                                                                // came about for the certificate's sake
    bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Called as body bytes arrive with the count so far, and at least about once a second while none arrive
// (the count unchanged, 0 before the first), so that the window is served and a cancel answered during a
// stall; returning false stops the transfer.
using HttpProgress = std::function<bool(int64_t received)>;

// A HEAD under way beside a GET (Platform::HttpHeadAhead). Dropped without Wait, it is abandoned: its
// answer is never used.
class PendingHead {
public:
    virtual ~PendingHead() = default;
    // The response, once it has come; the window is served while it is awaited. Called at most once.
    virtual HttpResponse Wait() = 0;
};

// ---- database ----------------------------------------------------------------------------------------

// How the SQL Server connection is opened: Windows authentication, no prompt.
struct DbConnectionSettings {
    std::string server;    // the computer's name reaches the default instance
    std::string database;  // e.g. master
    int loginTimeoutSeconds = 2;
};

// ---- signatures ----------------------------------------------------------------------------------------
// What checking a detached signature of a file found.
enum class SignatureCheck {
    Valid,        // made over the file's bytes with the key's private half
    Mismatch,     // the file, the signature or the key differs from what was signed
    Unreadable,   // the file cannot be read (last error set)
    KeyUnusable,  // the public key is not an RSA SubjectPublicKeyInfo the system can import
};

// ---- message boxes ---------------------------------------------------------------------------------------

enum class BoxKind { Information, Error, Question };

// Windows error codes the setup meets by name.
namespace winerr {
constexpr uint32_t Success = 0;
constexpr uint32_t FileNotFound = 2;
constexpr uint32_t PathNotFound = 3;
constexpr uint32_t AccessDenied = 5;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t InvalidDrive = 15;
constexpr uint32_t SharingViolation = 32;
constexpr uint32_t DiskFull = 112;
constexpr uint32_t NetUnexpected = 59;
constexpr uint32_t AlreadyExists = 183;
constexpr uint32_t FileExists = 80;
constexpr uint32_t DirNotEmpty = 145;
constexpr uint32_t InvalidName = 123;
constexpr uint32_t InvalidData = 13;
}  // namespace winerr

class Platform {
public:
    virtual ~Platform() = default;

    // Registry. Every call sets the last error on failure. DeleteKey removes the key with its subkeys.
    virtual bool KeyExists(const RegKey& key) = 0;
    virtual bool CreateKey(const RegKey& key) = 0;
    virtual bool DeleteKey(const RegKey& key) = 0;
    virtual std::optional<RegValue> ReadValue(const RegKey& key, const std::string& name) = 0;
    virtual bool WriteValue(const RegKey& key, const std::string& name, const RegValue& value) = 0;
    virtual bool DeleteValue(const RegKey& key, const std::string& name) = 0;
    virtual std::vector<std::string> SubKeys(const RegKey& key) = 0;    // in the registry's order
    virtual std::vector<std::string> ValueNames(const RegKey& key) = 0;  // in the registry's order

    // Files and folders.
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool DirectoryExists(const std::string& path) = 0;
    // Copies one file; with failIfExists false an existing target is overwritten.
    virtual bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) = 0;
    // Moves or renames a file or folder; an existing target file is replaced when replace is true.
    virtual bool MoveFile(const std::string& source, const std::string& target, bool replace) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // The shell's FO_DELETE of one source (a path, or a folder followed by \*.*); returns the shell's code.
    virtual int ShellDelete(const std::string& source) = 0;
    virtual bool CreateDirectory(const std::string& path) = 0;  // one level
    // The entries of a folder matching a wildcard pattern (folder\*.*), without "." and "..".
    virtual std::vector<FileEntry> FindFiles(const std::string& pattern) = 0;
    // Bytes available to the caller on the volume of the root folder; nothing when the system cannot tell.
    virtual std::optional<int64_t> FreeBytes(const std::string& root) = 0;
    virtual DriveType GetDriveType(const std::string& root) = 0;
    virtual std::string GetSpecialFolder(SpecialFolder folder) = 0;  // without trailing backslash
    virtual std::optional<FileVersion> GetFileVersion(const std::string& path) = 0;
    virtual std::optional<std::string> ReadFileBytes(const std::string& path) = 0;
    virtual bool WriteFileBytes(const std::string& path, const std::string& bytes) = 0;
    // Appends to a file, creating it; the file is closed again before the call returns. All or nothing:
    // bytes that do not all fit (a full drive) leave the file as it was.
    virtual bool AppendFileBytes(const std::string& path, const std::string& bytes) = 0;
    // Up to length bytes of a file from offset: fewer at its end, none past it; nothing (last error set)
    // when the file cannot be read. For files read a piece at a time.
    virtual std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) = 0;
    // Cuts a file to its first size bytes (no longer than it is); false (last error set) when it cannot.
    virtual bool TruncateFile(const std::string& path, uint64_t size) = 0;
    // Opens a file for appending, creating it, and holds it until ReleaseFile without sharing it for
    // writing or deleting: meanwhile nothing else may write, move or delete it, while readers may read it.
    // Nothing (last error set) when it cannot be opened so.
    virtual std::optional<HeldFile> HoldFile(const std::string& path) = 0;
    // Appends to a held file; all or nothing, as AppendFileBytes.
    virtual bool AppendHeldFile(HeldFile file, const std::string& bytes) = 0;
    // Cuts a held file to its first size bytes (no longer than it is).
    virtual bool TruncateHeldFile(HeldFile file, uint64_t size) = 0;
    virtual void ReleaseFile(HeldFile file) = 0;
    // The last-write time of a file as local time.
    virtual std::optional<LocalTime> GetFileModified(const std::string& path) = 0;
    virtual bool SetFileModified(const std::string& path, const LocalTime& time) = 0;
    // The absolute form of a path as GetFullPathName gives it: relative to the current folder, "." and
    // ".." resolved, "/" read as "\"; nothing (last error set) for a path Windows cannot resolve.
    virtual std::optional<std::string> FullPathName(const std::string& path) = 0;
    // A full path with every component that exists in its long form (8.3 short names expanded, the
    // names' own case); components that do not exist are kept as given.
    virtual std::string LongPathName(const std::string& path) = 0;
    // Creates one folder that only Administrators and SYSTEM can reach: a protected DACL granting them
    // full control, with no inherited entries. Fails (last error set) when the folder exists.
    virtual bool CreatePrivateDirectory(const std::string& path) = 0;
    // Whether the owner of a file or folder is the Administrators group or SYSTEM.
    virtual bool OwnedByAdministrators(const std::string& path) = 0;

    // Processes and windows.
    // The shell's "open" of a file with parameters, shown or hidden, in a working folder (empty: this
    // process's current folder); nothing (last error set) when the shell refuses. A program is started
    // and the call returns at once.
    virtual std::optional<ProcessHandle> ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                   const std::string& workingFolder) = 0;
    // Waits up to ms for the process to end; true when it has ended.
    virtual bool WaitForProcess(ProcessHandle process, int ms) = 0;
    // The exit code of a process that has ended; nothing while it runs or when the system cannot tell.
    virtual std::optional<uint32_t> ProcessExitCode(ProcessHandle process) = 0;
    virtual void CloseProcess(ProcessHandle process) = 0;
    // A top-level window with this class and title (an empty one is not compared), or 0.
    virtual WindowHandle FindTopWindow(const std::string& windowClass, const std::string& title) = 0;
    // Sends WM_QUERYENDSESSION and waits at most timeoutMs for it to be handled; false on time-out.
    virtual bool SendQueryEndSession(WindowHandle window, int timeoutMs) = 0;
    virtual void Sleep(int ms) = 0;

    // Registers an ActiveX control in process: loads the library and calls its DllRegisterServer. Raises
    // SetupError when the library cannot be loaded, lacks the entry or the call returns a failure.
    virtual void RegisterComLibrary(const std::string& file) = 0;
    // A value (a password) that no record the platform keeps (journal, trace) may show in the clear.
    virtual void RegisterSecret(const std::string& value) = 0;

    // HTTP. HEAD asks for the headers only; GET streams the body into bodyFile (created or emptied).
    virtual HttpResponse HttpHead(const std::string& url, const HttpOptions& options) = 0;
    virtual HttpResponse HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                 const HttpProgress& progress) = 0;
    // Sends a HEAD on a second kept-alive connection of the run and returns at once, so that it travels
    // while a GET (called from its progress) goes on over the first. One at a time; no redirect is followed.
    virtual std::unique_ptr<PendingHead> HttpHeadAhead(const std::string& url, const HttpOptions& options) = 0;

    // System facts.
    virtual std::optional<OsVersionReport> QueryOsVersion() = 0;
    virtual std::optional<uint16_t> NativeArchitecture() = 0;  // nothing when GetNativeSystemInfo is missing
    virtual uint16_t DefaultLanguage() = 0;
    virtual std::string ComputerName() = 0;
    virtual std::string ProgramPath() = 0;
    // The command line as Windows hands it to the program, the program's own name first.
    virtual std::string CommandLine() = 0;
    // The setup's arguments, without the program itself, split by the setup's own rule.
    std::vector<std::string> Arguments() { return SplitSetupArguments(CommandLine()); }
    virtual std::string CurrentDirectory() = 0;
    virtual LocalTime Now() = 0;

    // Text in the system's ANSI code page (949 on Korean Windows).
    virtual std::string ToAnsi(const std::string& utf8) = 0;
    virtual std::string FromAnsi(const std::string& ansi) = 0;

    // Windows' last error and the system's message text for a code.
    virtual uint32_t LastError() = 0;
    virtual void SetLastError(uint32_t code) = 0;
    // The system's own text for a code, its inserts ("%1") left as they are; empty for an unknown code.
    virtual std::string SystemMessageText(uint32_t code) = 0;
    // The text as a message shows it: nothing for success, the inserts filled with subject (the file
    // the error is about), or without one the sentences that need them left out.
    std::string SystemMessage(uint32_t code, const std::string& subject = {}) {
        if (code == winerr::Success) return {};
        const std::string text = SystemMessageText(code);
        const std::string shown = FillMessageInserts(text, subject);
        return shown.empty() && !text.empty() ? "시스템 오류 코드 " + std::to_string(code) : shown;
    }

    // A modal message box owned by the main window; true when a question is answered Yes.
    virtual bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) = 0;
    // Lets the window handle what is waiting for it, so that long waits keep it alive.
    virtual void ProcessMessages() = 0;
    // The system's folder browser owned by the main window (new dialog style, file-system folders only,
    // the desktop as root) with the text above the tree; the chosen folder without trailing backslash,
    // or nothing on cancel.
    virtual std::optional<std::string> BrowseForFolder(const std::string& text) = 0;

    // Services. Whether the service control manager can be reached with connect access.
    virtual bool ServiceManagerAvailable() = 0;
    // The current state of a named service (1 stopped .. 7 paused), 0 when the manager or the service
    // cannot be opened or its status cannot be queried.
    virtual int QueryServiceState(const std::string& name) = 0;

    // The SQL Server connection (one per platform). DbOpen connects to the default instance on a server
    // with Windows authentication; it and the statements raise SetupError with the driver's text.
    virtual void DbOpen(const DbConnectionSettings& settings) = 0;
    virtual bool DbIsOpen() = 0;
    // The database the open connection is on; empty when closed.
    virtual std::string DbDatabase() = 0;
    // Runs a statement (or a batch) to its end; every result set is consumed.
    virtual void DbExecute(const std::string& sql) = 0;
    // The first column of the first row as text; nothing when there is no row.
    virtual std::optional<std::string> DbQueryValue(const std::string& sql) = 0;
    // Closes the connection; a closed one stays closed.
    virtual void DbClose() = 0;

    // Shell links. SaveShellLink writes (or replaces) a link file and reports whether it was saved;
    // LoadShellLink reads one back, nothing when the file is not a link that loads.
    virtual bool SaveShellLink(const std::string& linkFile, const ShellLink& link) = 0;
    virtual std::optional<ShellLink> LoadShellLink(const std::string& linkFile) = 0;

    // Signatures. The SHA-256 digest of a file's bytes as 64 lower-case hex digits; nothing (last error
    // set) when the file cannot be read. The file is read in pieces, so a package of any size fits.
    virtual std::optional<std::string> FileSha256(const std::string& path) = 0;
    // Whether signature (the big-endian bytes openssl writes) is an RSA PKCS#1 v1.5 signature over the
    // SHA-256 digest of the file's bytes, by the private half of publicKeyDer (a DER SubjectPublicKeyInfo).
    virtual SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signature,
                                               const std::string& publicKeyDer) = 0;
    // Fonts. Loads the fonts of a font file (a full path) into the running session, as AddFontResource
    // does; the number of fonts added, 0 (last error set) when the file holds none.
    virtual int AddFontResource(const std::string& fontFile) = 0;
    // Tells every top-level window that the fonts changed (WM_FONTCHANGE, posted without waiting).
    virtual void BroadcastFontChange() = 0;
    // Restart. Enables the shutdown privilege in this process's token and asks Windows to log everybody
    // off and restart, without forcing programs to close; false when the privilege or the request is refused.
    virtual bool RequestRestart() = 0;
    // Asks Windows to delete a file, or an empty folder, when it next starts (a running program's own file).
    virtual bool DeleteAtRestart(const std::string& path) = 0;
    // One setup at a time on the PC: takes the machine-wide lock of the setup, held until the process
    // ends; false when another setup holds it.
    virtual bool ClaimSetupLock() = 0;
    // Gives the lock up at the end of the run (a lock not held is left alone).
    virtual void ReleaseSetupLock() = 0;
    // Loads a library, calls its DllUnregisterServer when it has one and unloads it; false (last error set)
    // when it cannot be loaded or the call reports a failure. A library without the entry counts as done.
    virtual bool UnregisterComLibrary(const std::string& file) = 0;
    // Removes one empty folder, or a junction or symbolic link itself (never what it points to).
    virtual bool RemoveDirectory(const std::string& path) = 0;
    // Whether the path itself or a folder above it (below its drive or share root) is a junction, symbolic
    // link or mount point: what the path reaches then lies somewhere its name does not say.
    virtual bool ReachedThroughLink(const std::string& path) = 0;
    // Whether Windows protects the file as one of its own (SfcIsFileProtected); false when it cannot tell.
    virtual bool IsProtectedFile(const std::string& path) = 0;
    // Runs a program (a full path) hidden, without a shell, waits for its end and gives what it wrote
    // to its standard output; nothing (last error set) when it cannot be started.
    virtual std::optional<std::string> RunForOutput(const std::string& file, const std::string& parameters) = 0;
    // The ProductCode of a Windows Installer package (the value of its Property table's row), read without
    // installing anything; nothing (last error set) when the package cannot be opened or has no ProductCode.
    virtual std::optional<std::string> MsiProductCode(const std::string& package) = 0;
};

}  // namespace talvona
