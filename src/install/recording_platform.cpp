/*
 * Puts an undo entry into the install record before a change reaches the wrapped platform, and
 * refuses the change when the entry cannot be written. The overridden calls go through the
 * Before... helpers, which look at the present state in inner_, append what an undo needs and
 * return false to stop the call. The order is fixed: once the change is made, the old file, value
 * or missing key can no longer be seen. For outside programs the changes are worked out beforehand
 * from the command line, the .reg file or the archive's listing. The helpers share record_, whose
 * Seen keys ("file ", "folder ", "key ", "value ") keep a later change from being entered over the
 * first state.
 */
#include "install/recording_platform.h"

#include <utility>

#include "base/path_rules.h"
#include "base/text.h"
#include "base/windows_text.h"

namespace talvona {
namespace {

// The failure a change is refused with when the record cannot say how to undo it.
constexpr const char* kRecordFailure = "설치 기록을 쓸 수 없어 변경하지 않았습니다: %s";

// Ties a root as a .reg file spells it to the root the record uses; prefix goes in front of the
// rest of the path.
struct RegRootName {
    const char* name;
    RegRoot root;
    const char* prefix;
};
// HKEY_CLASSES_ROOT is a merged view in Windows and not a store of its own, so its keys are
// recorded under the machine's Classes key: "HKEY_CLASSES_ROOT\.abc" becomes LocalMachine with
// "SOFTWARE\Classes\.abc".
constexpr RegRootName kRegFileRoots[] = {
    {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine, ""},
    {"HKEY_CURRENT_USER", RegRoot::CurrentUser, ""},
    {"HKEY_USERS", RegRoot::Users, ""},
    {"HKEY_CLASSES_ROOT", RegRoot::LocalMachine, "SOFTWARE\\Classes\\"},
};

// A key line of a .reg file, in the view the regedit that imports it writes.
std::optional<RegKey> KeyOfRegFileLine(const std::string& name, RegView view) {
    for (const RegRootName& r : kRegFileRoots) {
        const std::string root = r.name;
        if (!EqualsNoCase(name.substr(0, root.size()), root)) continue;
        // A root needs a backslash and at least one more character after it. A bare "HKEY_USERS"
        // or "HKEY_USERS\" names no key below the root and gives nothing.
        if (name.size() <= root.size() + 1 || name[root.size()] != '\\') return std::nullopt;
        return RegKey{r.root, r.prefix + name.substr(root.size() + 1), view};
    }
    return std::nullopt;
}

// The value name at the start of a .reg value line ("name"=... or @=...); nothing for other lines.
std::optional<std::string> ValueNameOfRegFileLine(const std::string& line) {
    // The default value has an empty name, which is a result of its own and differs from nullopt,
    // "not a value line".
    if (line.rfind("@=", 0) == 0) return std::string();
    if (line.empty() || line[0] != '"') return std::nullopt;
    std::string name;
    for (size_t i = 1; i < line.size(); ++i) {
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // name: "a\"b"=... gives a"b. The closing quote counts only with "=" right after it.
        if (line[i] == '\\' && i + 1 < line.size()) name += line[++i];
        else if (line[i] == '"') return (i + 1 < line.size() && line[i + 1] == '=') ? std::optional(name) : std::nullopt;
        else name += line[i];
    }
    return std::nullopt;
}


}  // namespace

RecordingPlatform::RecordingPlatform(Platform& inner, InstallRecord& record, std::vector<std::string> ignoredFolders)
    : ForwardingPlatform(inner), record_(record), ignoredFolders_(std::move(ignoredFolders)) {}

// Tells whether changes to a path go unrecorded. An empty folder in the list is passed over and so
// ignores nothing; StoreDataPath adds paths judged against the record's install folder.
bool RecordingPlatform::Ignored(const std::string& path) const {
    for (const std::string& folder : ignoredFolders_) {
        if (!folder.empty() && FolderWithin(path, folder)) return true;
    }
    return StoreDataPath(record_.InstallFolder(), path);
}

std::string RecordingPlatform::LibrarySha256(const std::string& library) {
    // A library that cannot be read now is recorded without one: the undo then leaves it as it is.
    return inner_.FileSha256(library).value_or("");
}

bool RecordingPlatform::Append(RecordKind kind, const std::string& a, const std::string& b, const std::string& c) {
    if (record_.Append({kind, a, b, c})) return true;
    const uint32_t error = inner_.LastError();
    // Callers hand the last error on, and ShellDelete returns it as its result, where 0 would read
    // as success. A failed append therefore leaves a nonzero error behind, AccessDenied if there
    // was none.
    inner_.SetLastError(error == winerr::Success ? winerr::AccessDenied : error);
    return false;
}

// The first write decides the entry: no file there gives FilePlaced, an existing one is copied
// aside first and entered with the copy's path and hash. Without the Seen test, a second write
// would set aside the run's own file as if it were the old one.
bool RecordingPlatform::BeforeFileWrite(const std::string& path) {
    if (Ignored(path) || record_.Seen("file " + path)) return true;
    if (!inner_.FileExists(path)) return Append(RecordKind::FilePlaced, path);
    const std::optional<InstallRecord::AsideCopy> aside = record_.CopyAside(path);
    return aside && Append(RecordKind::FileReplaced, path, aside->path, aside->sha256);
}

// A folder is passed to BeforeTreeRemove, which calls back here for what it holds. A path with
// nothing there needs no entry, and a file already seen keeps its first one.
bool RecordingPlatform::BeforeFileRemove(const std::string& path) {
    if (Ignored(path)) return true;
    if (inner_.DirectoryExists(path)) return BeforeTreeRemove(path);
    if (!inner_.FileExists(path) || record_.Seen("file " + path)) return true;
    const std::optional<InstallRecord::AsideCopy> aside = record_.CopyAside(path);
    return aside && Append(RecordKind::FileRemoved, path, aside->path, aside->sha256);
}

// The folder's own entry follows those of its content, so an undo in reverse order has the folder
// back before the files go into it. Entries made before a failure stay in the record, though the
// removal is then refused.
bool RecordingPlatform::BeforeTreeRemove(const std::string& folder) {
    const std::string inside = IncludeBackslash(folder);
    for (const FileEntry& entry : inner_.FindFiles(inside + "*.*")) {
        // A junction is removed as itself; what it points to is not the run's to record.
        if (entry.reparsePoint) continue;
        if (!BeforeFileRemove(inside + entry.name)) return false;
    }
    if (Ignored(folder) || record_.Seen("folder " + folder)) return true;
    return Append(RecordKind::FolderRemoved, ExcludeBackslash(folder));
}

// Climbs until it meets a key that exists, then enters the missing ones on the way back. With only
// SOFTWARE present, SOFTWARE\A\B gives SOFTWARE\A first and then SOFTWARE\A\B.
bool RecordingPlatform::BeforeKeyCreate(const RegKey& key) {
    if (inner_.KeyExists(key)) return true;
    const size_t slash = key.path.rfind('\\');
    if (slash != std::string::npos && !BeforeKeyCreate({key.root, key.path.substr(0, slash), key.view})) return false;
    // Entries precede the creation, so a key can be in the record and still not exist; KeyExists
    // alone would enter it twice.
    if (record_.Seen("key " + RecordKeyText(key))) return true;
    return Append(RecordKind::KeyCreated, RecordKeyText(key));
}

bool RecordingPlatform::BeforeValueChange(const RegKey& key, const std::string& name) {
    if (!BeforeKeyCreate(key)) return false;
    const std::string text = RecordKeyText(key);
    // The value from before the first change is the one to restore; a later reading would return
    // what the run itself wrote.
    if (record_.Seen("value " + text + "\\" + name)) return true;
    // The old value of any type is recorded with its type and data, so that the undo writes it back exactly.
    const std::optional<RegValue> old = inner_.ReadValue(key, name);
    // A value there that cannot be read (access refused) is not "absent": undone as such it would be
    // deleted. It is named as a change that cannot be undone, and left as it is.
    if (!old && HasValueNamed(key, name)) {
        return Append(RecordKind::NotUndoable, FormatText("레지스트리 값 %s\\%s: 읽을 수 없는 값을 바꿈", {text, name}));
    }
    return Append(RecordKind::ValueSet, text, name, RecordValueText(old));
}

bool RecordingPlatform::HasValueNamed(const RegKey& key, const std::string& name) {
    for (const std::string& present : inner_.ValueNames(key)) {
        if (EqualsNoCase(present, name)) return true;
    }
    return false;
}

// Walks the key's values and then its subkeys, entering each old value through BeforeValueChange
// before the deletion takes them away together. A key that does not exist needs nothing.
bool RecordingPlatform::BeforeKeyRemove(const RegKey& key) {
    if (!inner_.KeyExists(key)) return true;
    for (const std::string& name : inner_.ValueNames(key)) {
        if (!BeforeValueChange(key, name)) return false;
    }
    for (const std::string& sub : inner_.SubKeys(key)) {
        if (!BeforeKeyRemove({key.root, key.path + "\\" + sub, key.view})) return false;
    }
    return true;
}

RegView RecordingPlatform::RegeditView(const std::string& regedit) {
    // The Windows folder's regedit is the system's native one: on 64-bit Windows it writes the 64-bit
    // view. One in a system folder is this process's kind: for the 32-bit setup on 64-bit Windows,
    // System32 is redirected to SysWOW64, whose regedit writes the 32-bit view.
    const std::string windows = inner_.GetSpecialFolder(SpecialFolder::Windows);
    return EqualsNoCase(IncludeBackslash(ExtractFilePath(regedit)), IncludeBackslash(windows)) ? RegView::Native64
                                                                                                : RegView::Normal;
}

// Reads the .reg file the way the import will, before regedit starts, so the entries show the
// registry as it was. Key lines set the current key, and value lines below are recorded against
// it.
bool RecordingPlatform::BeforeRegistryImport(const std::string& regFile, RegView view) {
    std::optional<std::string> bytes = inner_.ReadFileBytes(regFile);
    if (!bytes) return true;  // regedit will fail on it the same way
    const std::string text = DecodeWindowsText(*bytes, [this](const std::string& ansi) { return inner_.FromAnsi(ansi); });
    std::optional<RegKey> key;
    for (std::string line : SplitLines(text)) {
        line = Trim(line);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const bool removal = line[1] == '-';
            // Cuts off the brackets, and the minus sign of a removal: "[-HKEY_USERS\A]" has 15
            // characters, so substr(2, 12) leaves "HKEY_USERS\A". The size test above keeps the
            // length from going below zero.
            key = KeyOfRegFileLine(line.substr(removal ? 2 : 1, line.size() - (removal ? 3 : 2)), view);
            if (key && !(removal ? BeforeKeyRemove(*key) : BeforeKeyCreate(*key))) return false;
            // Value lines after a removal belong to no key until the next key line.
            if (removal) key.reset();
            continue;
        }
        const std::optional<std::string> name = ValueNameOfRegFileLine(line);
        // A line that deletes a value ("name"=-) yields its name too, so its old data is recorded
        // as well.
        if (key && name && !BeforeValueChange(*key, *name)) return false;
    }
    return true;
}

// Foresees what 7-Zip will write by listing the archive first. Commands other than x (with paths)
// and e (without) pass with no entry.
bool RecordingPlatform::BeforeUnpack(const std::string& sevenZip, const std::string& parameters) {
    const std::vector<std::string> args = SplitQuotedArguments(parameters);
    if (args.empty() || !(EqualsNoCase(args[0], "x") || EqualsNoCase(args[0], "e"))) return true;
    const bool flat = EqualsNoCase(args[0], "e");
    std::string folder, archive;
    for (size_t i = 1; i < args.size(); ++i) {
        // The folder is joined to its switch: "-oC:\App" gives "C:\App\". The first argument after
        // the command that is not a switch is taken as the archive.
        if (args[i].rfind("-o", 0) == 0) folder = IncludeBackslash(args[i].substr(2));
        else if (archive.empty() && !args[i].empty() && args[i][0] != '-') archive = args[i];
    }
    if (archive.empty()) return true;
    if (folder.empty()) folder = IncludeBackslash(inner_.CurrentDirectory());
    // The archive's own listing says which files the unpacking is about to write.
    const std::optional<std::string> listing = inner_.RunForOutput(sevenZip, "l -slt \"" + archive + "\"");
    // Without a listing the unpacking still goes ahead, but is entered as a change that cannot be
    // undone.
    if (!listing) return Append(RecordKind::NotUndoable, FormatText("압축 해제: %s → %s", {archive, folder}));
    bool inEntries = false, directory = false;
    std::string path;
    // Records the entry gathered so far; path is empty before the first one. For "bin\a.dll" and
    // the folder C:\App\, x gives C:\App\bin\a.dll and e gives C:\App\a.dll.
    auto flush = [&]() {
        if (path.empty()) return true;
        const std::string target = folder + (flat ? ExtractFileName(path) : path);
        if (directory) {
            if (flat || inner_.DirectoryExists(target)) return true;
            // Its parents come first, so that the reverse order removes the deepest folder first.
            const size_t slash = path.rfind('\\');
            if (slash != std::string::npos && !inner_.DirectoryExists(folder + path.substr(0, slash))) {
                const std::string parent = folder + path.substr(0, slash);
                if (!record_.Seen("folder " + parent) && !Append(RecordKind::FolderCreated, parent)) return false;
            }
            return record_.Seen("folder " + target) || Append(RecordKind::FolderCreated, target);
        }
        return BeforeFileWrite(target);
    };
    for (const std::string& raw : SplitLines(inner_.FromAnsi(*listing))) {
        const std::string line = Trim(raw);
        // The part above the dashes describes the archive itself and has a "Path = " line of its
        // own, which must not be taken for a file to unpack.
        if (line.rfind("----------", 0) == 0) {
            inEntries = true;
            continue;
        }
        if (!inEntries) continue;
        if (line.rfind("Path = ", 0) == 0) {
            // An entry's attributes come after its path, so whether it is a folder is known only
            // when the next path arrives. The last entry has no successor, hence the flush after
            // the loop.
            if (!flush()) return false;
            path = line.substr(7);
            directory = false;
        } else if (line.rfind("Attributes = D", 0) == 0 || line == "Folder = +") {
            directory = true;
        }
    }
    return flush();
}

// A file that was there before has a FileReplaced entry and does not count, so its control is
// recorded with kControlKept.
bool RecordingPlatform::PlacedByRun(const std::string& file) const {
    for (const RecordEntry& entry : record_.RunEntries()) {
        if (entry.kind == RecordKind::FilePlaced && EqualsNoCase(entry.a, file)) return true;
    }
    return false;
}

// Chooses the entry by the program's file name, in lower case. Programs with no branch of their
// own are entered as not undoable, so that the record still names them.
bool RecordingPlatform::BeforeProgram(const std::string& file, const std::string& parameters) {
    const std::string name = LowerAscii(ExtractFileName(file));
    if (name == "netsh.exe" || name == "netsh") {
        // Only parameters from which FirewallRuleRemoval can derive a removal are recorded; other
        // netsh calls run without an entry.
        return FirewallRuleRemoval(parameters).empty() || Append(RecordKind::FirewallRule, parameters);
    }
    if (name == "regsvr32.exe") {
        bool unregister = false;
        std::string library;
        // Arguments starting with "/" are switches; the last other one is taken as the library.
        for (const std::string& arg : SplitProgramArguments(parameters)) {
            if (EqualsNoCase(arg, "/u")) unregister = true;
            else if (!arg.empty() && arg[0] != '/') library = arg;
        }
        if (library.empty() || Ignored(library)) return true;
        if (unregister) return Append(RecordKind::ControlUnregistered, library, "", LibrarySha256(library));
        return Append(RecordKind::ControlRegistered, library, PlacedByRun(library) ? "" : kControlKept,
                      LibrarySha256(library));
    }
    if (name == "regedit.exe") {
        const std::vector<std::string> args = SplitProgramArguments(parameters);
        // The .reg file is expected as the last argument, after switches such as /s.
        return args.empty() || BeforeRegistryImport(args.back(), RegeditView(file));
    }
    if (name == "7za.exe") return BeforeUnpack(file, parameters);
    if (name == "msiexec.exe") {
        // The properties may carry a password: the record names the package only.
        const std::vector<std::string> args = SplitQuotedArguments(parameters);
        std::string package;
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (EqualsNoCase(args[i], "/i")) package = args[i + 1];
        }
        // The package's ProductCode names what it installs, for the uninstall and for whoever reads the record.
        const std::optional<std::string> productCode = package.empty() ? std::nullopt : inner_.MsiProductCode(package);
        return Append(RecordKind::NotUndoable, FormatText("Windows Installer 패키지 설치: %s", {package}),
                      productCode && IsProductCode(*productCode) ? *productCode : "");
    }
    return Append(RecordKind::NotUndoable, FormatText("프로그램 실행: %s", {file}));
}

// ---- recorded changes ---------------------------------------------------------------------------------

bool RecordingPlatform::CreateKey(const RegKey& key) { return BeforeKeyCreate(key) && inner_.CreateKey(key); }

bool RecordingPlatform::DeleteKey(const RegKey& key) { return BeforeKeyRemove(key) && inner_.DeleteKey(key); }

bool RecordingPlatform::WriteValue(const RegKey& key, const std::string& name, const RegValue& value) {
    return BeforeValueChange(key, name) && inner_.WriteValue(key, name, value);
}

bool RecordingPlatform::DeleteValue(const RegKey& key, const std::string& name) {
    // Without the KeyExists test, BeforeValueChange would enter a missing key as created, although
    // a deletion creates none.
    if (inner_.KeyExists(key) && inner_.ReadValue(key, name) && !BeforeValueChange(key, name)) return false;
    return inner_.DeleteValue(key, name);
}

bool RecordingPlatform::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    // This copy is bound to fail and changes nothing, so it goes on without an entry or an aside
    // copy. MoveFile does the same for a target it may not replace.
    if (failIfExists && inner_.FileExists(target)) return inner_.CopyFile(source, target, failIfExists);
    return BeforeFileWrite(target) && inner_.CopyFile(source, target, failIfExists);
}

bool RecordingPlatform::MoveFile(const std::string& source, const std::string& target, bool replace) {
    if (inner_.DirectoryExists(source)) {
        if (Ignored(source) && Ignored(target)) return inner_.MoveFile(source, target, replace);
        // A moved folder takes one entry with both paths, as its content stays unchanged. It is
        // left out only if both ends are ignored; a move across that border is recorded.
        if (!Append(RecordKind::FolderMoved, ExcludeBackslash(source), ExcludeBackslash(target))) return false;
        return inner_.MoveFile(source, target, replace);
    }
    if (!replace && inner_.FileExists(target)) return inner_.MoveFile(source, target, replace);
    // For the record a moved file is a removal at the source and a write at the target, and both
    // must be entered before the move.
    return BeforeFileRemove(source) && BeforeFileWrite(target) && inner_.MoveFile(source, target, replace);
}

bool RecordingPlatform::DeleteFile(const std::string& path) { return BeforeFileRemove(path) && inner_.DeleteFile(path); }

int RecordingPlatform::ShellDelete(const std::string& source) {
    std::string path = source;
    const std::string all = "\\*.*";
    // "C:\App\*.*" has 10 characters, and 10 - 4 + 1 = 7 keeps "C:\App\" with its backslash.
    // Without this form the path goes to BeforeFileRemove, which enters the folder too.
    if (path.size() > all.size() && path.compare(path.size() - all.size(), all.size(), all) == 0) {
        // The folder's content goes, the folder itself stays.
        const std::string folder = path.substr(0, path.size() - all.size() + 1);
        for (const FileEntry& entry : inner_.FindFiles(folder + "*.*")) {
            if (!entry.reparsePoint && !BeforeFileRemove(folder + entry.name)) return static_cast<int>(inner_.LastError());
        }
        return inner_.ShellDelete(source);
    }
    if (!BeforeFileRemove(path)) return static_cast<int>(inner_.LastError());
    return inner_.ShellDelete(source);
}

bool RecordingPlatform::CreateDirectory(const std::string& path) {
    // A folder already there gets no entry, as an undo would otherwise take it for the run's own.
    if (!inner_.DirectoryExists(path) && !Ignored(path) && !record_.Seen("folder " + ExcludeBackslash(path)) &&
        !Append(RecordKind::FolderCreated, ExcludeBackslash(path))) {
        return false;
    }
    return inner_.CreateDirectory(path);
}

bool RecordingPlatform::RemoveDirectory(const std::string& path) {
    if (inner_.DirectoryExists(path) && !Ignored(path) && !Append(RecordKind::FolderRemoved, ExcludeBackslash(path))) {
        return false;
    }
    return inner_.RemoveDirectory(path);
}

bool RecordingPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    return BeforeFileWrite(path) && inner_.WriteFileBytes(path, bytes);
}

bool RecordingPlatform::SaveShellLink(const std::string& linkFile, const ShellLink& link) {
    return BeforeFileWrite(linkFile) && inner_.SaveShellLink(linkFile, link);
}

std::optional<ProcessHandle> RecordingPlatform::ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                          const std::string& workingFolder) {
    // The entries are complete before the program starts; if one cannot be written, the program is
    // not started and the caller gets no process.
    if (!BeforeProgram(file, parameters)) return std::nullopt;
    return inner_.ShellOpen(file, parameters, show, workingFolder);
}

void RecordingPlatform::RegisterComLibrary(const std::string& file) {
    if (!Ignored(file) && !record_.Seen("control " + file) &&
        !Append(RecordKind::ControlRegistered, file, PlacedByRun(file) ? "" : kControlKept, LibrarySha256(file))) {
        // There is no result to return here, so the refusal is thrown; the library is then not
        // registered.
        throw SetupError(FormatText(kRecordFailure, {file}));
    }
    inner_.RegisterComLibrary(file);
}

bool RecordingPlatform::UnregisterComLibrary(const std::string& file) {
    if (!Ignored(file) && inner_.FileExists(file) &&
        !Append(RecordKind::ControlUnregistered, file, "", LibrarySha256(file))) {
        return false;
    }
    return inner_.UnregisterComLibrary(file);
}

void RecordingPlatform::DbExecute(const std::string& sql) {
    // The statements may carry a password: the record says only that the server was changed.
    if (!record_.Seen("database") && !Append(RecordKind::NotUndoable, "데이터베이스 서버에 SQL 문 실행")) {
        throw SetupError(FormatText(kRecordFailure, {"SQL"}));
    }
    inner_.DbExecute(sql);
}

}  // namespace talvona
