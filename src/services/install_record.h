// The install record: one line for each change a run makes to the PC, written and flushed before the
// change, so that a failed or cancelled run can be undone in reverse and a later uninstall removes what
// the installations placed and nothing else.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

// The record's file name in the install folder, and the folder in it that holds the copies of files a
// run replaced or removed until the run has completed.
inline constexpr const char* kInstallRecordName = "TalvonaInstall.rec";
inline constexpr const char* kAsideFolderName = "TalvonaAside";

enum class RecordKind {
    RunStarted,          // a = the local time the run started
    RunCompleted,        // the run before this line finished; its aside copies are gone
    RunRolledBack,       // the run before this line was cut off and has been undone at a later start
    FilePlaced,          // a = file that did not exist before
    FileReplaced,        // a = file, b = the copy of the file it replaced, c = the copy's SHA-256
    FileRemoved,         // a = file, b = the copy of the file before it was removed, c = the copy's SHA-256
    FolderCreated,       // a = folder
    FolderRemoved,       // a = folder (it was empty)
    FolderMoved,         // a = folder's old path, b = its new path
    KeyCreated,          // a = key
    ValueSet,            // a = key, b = value name, c = the old value ("" when there was none)
    ValueRemoved,        // a = key, b = value name, c = the old value
    ControlRegistered,   // a = library, b = kControlKept when the library was on the PC before the run,
                         // c = the library's SHA-256 when it was registered
    ControlUnregistered, // a = library, c = the library's SHA-256 when it was unregistered
    FirewallRule,        // a = the netsh parameters that added the rule
    NotUndoable,         // a = what was done (a program installed by its own installer, SQL sent ...),
                         // b = a Windows Installer package's ProductCode when it could be read
    UninstallStarted,    // a = the local time a full removal began; the removal deletes the record when done
};

// The mark of a control the run registered again: it was on the PC before the run (registered by an
// earlier installation), so the rollback leaves it registered.
inline constexpr const char* kControlKept = "registered before";

struct RecordEntry {
    RecordKind kind = RecordKind::NotUndoable;
    std::string a, b, c;
};

// One entry as its record line (without line end): the kind's words and the fields, tab-separated,
// with '%', tab, CR and LF written as %25, %09, %0D, %0A.
std::string FormatRecordLine(const RecordEntry& entry);
// An entry from its record line; nothing for a line that is not one.
std::optional<RecordEntry> ParseRecordLine(const std::string& line);

// A registry key as the record writes it: HKLM, HKCU or HKU, "64" for the 64-bit view, "\" and the path.
std::string RecordKeyText(const RegKey& key);
std::optional<RegKey> RecordKeyFromText(const std::string& text);
// A registry value as the record writes it ("sz:", "expand:", "multi:" lines joined by "|" with "|" as
// %7C, "dword:" and "qword:" decimal, "binary:" and "hex(N):" (type number N in hex, as regedit spells
// it) the data as hex digits); the empty text stands for no value. Reading gives nothing for the empty
// text and for a text it cannot read.
std::string RecordValueText(const std::optional<RegValue>& value);
std::optional<RegValue> RecordValueFromText(const std::string& text);

// The netsh parameters that remove the rule an "add" command made; empty when the command adds none.
std::string FirewallRuleRemoval(const std::string& addParameters);

// The entries of a record file's text and the byte offset where its last unfinished run starts (the
// text's size when every run completed). Only whole lines count: a last line without its line end was
// torn by a power cut while it was written, before the change it announces was made.
struct RecordText {
    std::vector<RecordEntry> entries;         // every entry in file order, a rolled-back run's left out
    std::vector<RecordEntry> unfinishedRun;   // the entries after the last RunStarted without an end mark
    size_t unfinishedOffset = 0;
    size_t wholeSize = 0;                     // the bytes up to the end of the last whole line
    bool uninstallCut = false;                // a removal began after the last run and never ended
};
RecordText ReadRecordText(const std::string& text);

// Which entries outside an unfinished run a reader keeps (every one when empty): a record of a million
// lines is read a piece at a time, holding only what its reader needs.
using RecordKeep = std::function<bool(const RecordEntry&)>;

// Builds a RecordText from a record's lines in file order, each with the byte offset where it starts.
class RecordTextBuilder {
public:
    explicit RecordTextBuilder(RecordKeep keep = nullptr) : keep_(std::move(keep)) {}
    void AddLine(std::string line, size_t offset);
    // The text read, whole lines up to wholeSize.
    RecordText Finish(size_t wholeSize);

private:
    RecordKeep keep_;
    RecordText record_;
    bool open_ = false;
    size_t runFirst_ = 0;  // the index in entries where the open run's kept entries begin
};

// The log and box text of a record file that cannot be written, with the system's reason for the last
// error.
std::string RecordUnwritable(Platform& os, const std::string& recordFile);

// The local time as the record's first lines give it: "2026-12-01 10:00:00".
std::string RecordTimeStamp(Platform& os);

// Whether a text is a ProductCode: a GUID in braces, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (Windows
// Installer writes the hex digits upper-case; a package that does not is still named).
bool IsProductCode(const std::string& text);
// What a not-undoable entry says it left installed, with the ProductCode when it has a valid one.
std::string NotUndoableText(const RecordEntry& entry);

// Whether a path is the store's own data in the install folder, which a run never records or undoes:
// Config.ini, its backup and the database folders.
bool StoreDataPath(const std::string& installFolder, const std::string& path);

// The record of one run, kept in the record file (appended entry by entry) and in memory. Writes go
// through the platform given, which must not itself record.
class InstallRecord {
public:
    // recordFile: the record's full path; asideFolder: where copies of replaced files go (ends with "\").
    InstallRecord(Platform& os, std::string recordFile, std::string asideFolder, std::string installFolder);
    ~InstallRecord();
    InstallRecord(const InstallRecord&) = delete;
    InstallRecord& operator=(const InstallRecord&) = delete;

    // Appends the run's first line and holds the record open, so that nothing else may write, move or
    // delete it until the run has ended; false with the reason (for the log and the box) when the record
    // cannot be read or written.
    bool BeginRun(std::string& problem);
    // Appends an entry and flushes it to the file; false (last error set) when it cannot be written.
    bool Append(const RecordEntry& entry);
    // A copy of a file in the aside folder, with the SHA-256 the undo checks before it puts the copy back;
    // nothing (last error set) when it cannot be made.
    struct AsideCopy {
        std::string path, sha256;
    };
    std::optional<AsideCopy> CopyAside(const std::string& file);
    // Whether the run has already recorded the state before a change to this path or value.
    bool Seen(const std::string& what) { return !seen_.insert(LowerKey(what)).second; }

    const std::vector<RecordEntry>& RunEntries() const { return run_; }
    const std::string& InstallFolder() const { return installFolder_; }

    // Undoes the run's entries in reverse, reports every step through log (text, error) and gives the
    // record file back its bytes from before the run (or removes it when the run began it); the aside
    // folder goes when it is empty.
    void Rollback(const std::function<void(const std::string&, bool)>& log);
    // Marks the run completed and removes the aside copies; a run that recorded no change leaves the
    // record with its bytes from before the run (or none).
    void Complete();

private:
    static std::string LowerKey(const std::string& text);
    void RemoveAsideFolder();
    Platform& os_;
    std::string recordFile_, asideFolder_, installFolder_;
    std::optional<uint64_t> beforeSize_;  // the record's whole lines before this run; nothing when it began it
    std::optional<HeldFile> held_;        // the record, held while the run goes on
    void Release();
    // Gives the record back its bytes from before the run (or removes it when the run began it).
    void GiveBackRecord();
    std::vector<RecordEntry> run_;
    std::set<std::string> seen_;
    int asideCount_ = 0;
};

// The largest record file read: far beyond what any run writes (a run of every step writes some hundred
// lines), so that a record grown by accident or on purpose cannot take the setup's memory.
inline constexpr uint64_t kMaxRecordBytes = 64ULL * 1024 * 1024;
// A record file read a piece at a time, keeping the entries keep asks for; nothing when it is missing,
// cannot be read or is larger than kMaxRecordBytes, the last two with a log line in problem.
std::optional<RecordText> ReadRecordFile(Platform& os, const std::string& path, std::string& problem,
                                         const RecordKeep& keep = nullptr);

// Undoes one entry through os; the text to log, and whether it reports a failure. A file comes back only
// from asideFolder (with its backslash), from a copy whose SHA-256 is the one recorded when it was set
// aside; a control is (un)registered only while its SHA-256 is the one recorded.
struct UndoResult {
    std::string text;
    bool error = false;
};
UndoResult UndoEntry(Platform& os, const RecordEntry& entry, const std::string& asideFolder);

}  // namespace talvona
