/*
 * Keeps a text record of what an installation run changes and undoes those changes from it.
 * BeginRun writes the start line, then Append adds each change to the file and to a list in
 * memory. Complete closes the run, while Rollback hands the list backwards to UndoEntry, which
 * picks the undo by the entry's kind. CopyAside makes the copies from which replaced or removed
 * files come back. The text functions turn entries, registry keys and values into lines and back,
 * and ReadRecordText finds a run that was started but not completed.
 */
#include "install/install_record.h"

#include <cstdio>
#include <utility>

#include "services/text.h"

namespace talvona {
namespace {

struct KindName {
    RecordKind kind;
    const char* words;
};
// These words are the first field of a record line and all that ParseRecordLine has to tell the
// kind, so changing one makes lines already on disk unreadable. A kind without a row here would be
// written with an empty first field and skipped on reading.
constexpr KindName kKindNames[] = {
    {RecordKind::RunStarted, "run started"},
    {RecordKind::RunCompleted, "run completed"},
    {RecordKind::FilePlaced, "file placed"},
    {RecordKind::FileReplaced, "file replaced"},
    {RecordKind::FileRemoved, "file removed"},
    {RecordKind::FolderCreated, "folder created"},
    {RecordKind::FolderRemoved, "folder removed"},
    {RecordKind::FolderMoved, "folder moved"},
    {RecordKind::KeyCreated, "key created"},
    {RecordKind::ValueSet, "value set"},
    {RecordKind::ValueRemoved, "value removed"},
    {RecordKind::ControlRegistered, "control registered"},
    {RecordKind::ControlUnregistered, "control unregistered"},
    {RecordKind::FirewallRule, "firewall rule"},
    {RecordKind::NotUndoable, "not undoable"},
};

struct RootName {
    RegRoot root;
    const char* name;
};
// RecordKeyText may add "64" to these names and RecordKeyFromText takes it off before comparing,
// so a name here must not itself end in "64".
constexpr RootName kRootNames[] = {
    {RegRoot::LocalMachine, "HKLM"}, {RegRoot::CurrentUser, "HKCU"}, {RegRoot::Users, "HKU"}};

// A raw tab would start a new field and a raw line break a new line. The percent sign is escaped
// too, so that Unescape cannot mistake original text for a code: "5%09" becomes "5%2509". The bar
// matters only inside a multi-string value, where it separates the lines.
std::string Escape(const std::string& text, bool bar = false) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\t') out += "%09";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else if (bar && c == '|') out += "%7C";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign; a shorter or unreadable sequence is copied
        // as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::optional<uint64_t> code = ParseUnsigned(text.substr(i + 1, 2), 16, 255);
            if (code) {
                out += static_cast<char>(*code);
                // Passes the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Gives at least one field even for an empty line, which is why ParseRecordLine can read the first
// field unchecked. Empty fields keep their place, so the fields after them are not shifted.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Reads the system's last error, so it must be called before another system call can replace it.
std::string SystemText(Platform& os) { return os.SystemMessage(os.LastError()); }

// The flag tells Rollback's log function whether the text is an error. A result without text means
// there was nothing to undo, and nothing is logged.
UndoResult Done(const std::string& pattern, const std::string& what) { return {FormatText(pattern, {what}), false}; }
UndoResult Failed(Platform& os, const std::string& pattern, const std::string& what) {
    return {FormatText(pattern, {what}) + SystemText(os), true};
}

UndoResult UndoFile(Platform& os, const RecordEntry& entry) {
    if (entry.kind == RecordKind::FilePlaced) {
        // A placed file that is already gone counts as undone.
        if (!os.FileExists(entry.a)) return {};
        if (os.DeleteFile(entry.a)) return Done("되돌림: %s 파일 삭제", entry.a);
        return Failed(os, "'%s' 파일을 지우지 못했습니다.\r", entry.a);
    }
    // A replaced or removed file comes back from its aside copy, over whatever the run left there.
    if (!os.FileExists(entry.b)) return {FormatText("'%s' 파일의 보관본이 없습니다: %s", {entry.a, entry.b}), true};
    // The copy is tried only when the move fails, and the aside copy is deleted only once the copy
    // has succeeded, so a failure does not cost the last good copy.
    if (os.MoveFile(entry.b, entry.a, true) || (os.CopyFile(entry.b, entry.a, false) && os.DeleteFile(entry.b))) {
        return Done("되돌림: %s 파일 복원", entry.a);
    }
    return Failed(os, "'%s' 파일을 되돌리지 못했습니다.\r", entry.a);
}

UndoResult UndoFolder(Platform& os, const RecordEntry& entry) {
    switch (entry.kind) {
        case RecordKind::FolderCreated:
            // A folder that still holds something (the log, a file the run did not place) stays.
            if (!os.DirectoryExists(entry.a) || !os.FindFiles(IncludeBackslash(entry.a) + "*.*").empty()) return {};
            if (os.RemoveDirectory(ExcludeBackslash(entry.a))) return Done("되돌림: %s 폴더 삭제", entry.a);
            return Failed(os, "'%s' 폴더를 지우지 못했습니다.\r", entry.a);
        case RecordKind::FolderRemoved:
            // Only the folder itself comes back here. Files recorded as removed before it are
            // undone after it, when they have a folder to return to.
            if (os.DirectoryExists(entry.a) || os.CreateDirectory(ExcludeBackslash(entry.a))) {
                return Done("되돌림: %s 폴더 복원", entry.a);
            }
            return Failed(os, "'%s' 폴더를 만들지 못했습니다.\r", entry.a);
        // UndoEntry sends only the three folder kinds here, so this is FolderMoved: the folder
        // goes from b back to a, without replacing anything that stands there.
        default:
            if (os.MoveFile(ExcludeBackslash(entry.b), ExcludeBackslash(entry.a), false)) {
                return Done("되돌림: %s 폴더 복원", entry.a);
            }
            return Failed(os, "'%s' 폴더를 되돌리지 못했습니다.\r", entry.a);
    }
}

UndoResult UndoRegistry(Platform& os, const RecordEntry& entry) {
    const std::optional<RegKey> key = RecordKeyFromText(entry.a);
    if (!key) return {FormatText("기록의 레지스트리 키를 읽을 수 없습니다: %s", {entry.a}), true};
    if (entry.kind == RecordKind::KeyCreated) {
        // Only a key left empty goes: anything else in it was put there by someone else.
        if (!os.KeyExists(*key) || !os.SubKeys(*key).empty() || !os.ValueNames(*key).empty()) return {};
        if (os.DeleteKey(*key)) return Done("되돌림: %s 키 삭제", entry.a);
        return Failed(os, "'%s' 키를 지우지 못했습니다.\r", entry.a);
    }
    // ValueSet and ValueRemoved share this path: b is the value's name and c its data from before
    // the change. No old data means the value was new, so it is deleted; otherwise the old data
    // are written back.
    const std::optional<RegValue> old = RecordValueFromText(entry.c);
    const std::string what = entry.a + "\\" + entry.b;
    if (!old) {
        if (!os.ReadValue(*key, entry.b)) return {};
        if (os.DeleteValue(*key, entry.b)) return Done("되돌림: %s 값 삭제", what);
        return Failed(os, "'%s' 값을 지우지 못했습니다.\r", what);
    }
    // The key may be gone by now, so it is created again before the value is written.
    if ((os.KeyExists(*key) || os.CreateKey(*key)) && os.WriteValue(*key, entry.b, *old)) {
        return Done("되돌림: %s 값 복원", what);
    }
    return Failed(os, "'%s' 값을 되돌리지 못했습니다.\r", what);
}

UndoResult UndoControl(Platform& os, const RecordEntry& entry) {
    if (entry.kind == RecordKind::ControlRegistered) {
        // Unregistering needs the control's file. Rollback's reverse order provides it as long as
        // the file was recorded before its registration.
        if (!os.FileExists(entry.a)) return {};
        if (os.UnregisterComLibrary(entry.a)) return Done("되돌림: %s 등록 해제", entry.a);
        return Failed(os, "'%s' 등록을 해제하지 못했습니다.\r", entry.a);
    }
    // Registration reports a failure by throwing. It becomes a result here, so that one control
    // does not end Rollback's loop before the earlier entries are undone.
    try {
        os.RegisterComLibrary(entry.a);
        return Done("되돌림: %s 다시 등록", entry.a);
    } catch (const SetupError& e) {
        return {e.what(), true};
    }
}

UndoResult UndoFirewallRule(Platform& os, const RecordEntry& entry) {
    // The entry holds the parameters that added the rule, and the deleting command is derived from
    // them. Parameters of another form give an empty text, and nothing is run.
    const std::string removal = FirewallRuleRemoval(entry.a);
    if (removal.empty()) return {};
    const std::string netsh = os.GetSpecialFolder(SpecialFolder::SystemX86) + "\\netsh.exe";
    const std::optional<ProcessHandle> process = os.ShellOpen(netsh, removal, false, "");
    if (!process) return Failed(os, "방화벽 규칙을 지우지 못했습니다: %s\r", removal);
    // The wait is limited, so a netsh that hangs does not hold up the rest of the rollback.
    os.WaitForProcess(*process, 30000);
    os.CloseProcess(*process);
    return Done("되돌림: 방화벽 규칙 삭제 (%s)", removal);
}

}  // namespace

std::string FormatRecordLine(const RecordEntry& entry) {
    std::string line;
    for (const KindName& k : kKindNames) {
        if (k.kind == entry.kind) line = k.words;
    }
    // Empty fields are dropped from the end only, since one in the middle holds the place of those
    // after it. A placed file thus gives "file placed", a tab and its path.
    std::vector<std::string> fields = {entry.a, entry.b, entry.c};
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    for (const std::string& field : fields) line += "\t" + Escape(field);
    return line;
}

// Reverses FormatRecordLine: fields dropped there come back empty. A line whose first field is no
// known kind gives nullopt, and ReadRecordText passes over it.
std::optional<RecordEntry> ParseRecordLine(const std::string& line) {
    std::vector<std::string> fields = SplitTabs(line);
    for (const KindName& k : kKindNames) {
        if (fields[0] != k.words) continue;
        RecordEntry entry{k.kind, "", "", ""};
        if (fields.size() > 1) entry.a = Unescape(fields[1]);
        if (fields.size() > 2) entry.b = Unescape(fields[2]);
        if (fields.size() > 3) entry.c = Unescape(fields[3]);
        return entry;
    }
    return std::nullopt;
}

std::string RecordKeyText(const RegKey& key) {
    std::string root;
    for (const RootName& r : kRootNames) {
        if (r.root == key.root) root = r.name;
    }
    // SOFTWARE\X under the local machine gives HKLM64\SOFTWARE\X in the native 64-bit view and
    // HKLM\SOFTWARE\X otherwise.
    return root + (key.view == RegView::Native64 ? "64" : "") + "\\" + key.path;
}

std::optional<RegKey> RecordKeyFromText(const std::string& text) {
    const size_t slash = text.find('\\');
    // Something must follow the first backslash, so a bare root is refused and no undo can act on
    // a whole root.
    if (slash == std::string::npos || slash + 1 >= text.size()) return std::nullopt;
    std::string root = text.substr(0, slash);
    RegKey key;
    key.path = text.substr(slash + 1);
    if (root.size() > 2 && root.compare(root.size() - 2, 2, "64") == 0) {
        key.view = RegView::Native64;
        root.resize(root.size() - 2);
    }
    for (const RootName& r : kRootNames) {
        if (root == r.name) {
            key.root = r.root;
            return key;
        }
    }
    return std::nullopt;
}

// The type stands before the first colon, so an existing empty string ("sz:") differs from a value
// that did not exist (empty text). UndoRegistry chooses between restoring and deleting by this
// difference.
std::string RecordValueText(const std::optional<RegValue>& value) {
    if (!value) return "";
    switch (value->type) {
        case RegType::String: return "sz:" + value->text;
        case RegType::ExpandString: return "expand:" + value->text;
        case RegType::Dword: return "dword:" + std::to_string(value->number);
        case RegType::MultiString: {
            std::string text = "multi:";
            // FormatRecordLine escapes the whole field once more. A line "a|b" is "a%7Cb" here and
            // "a%257Cb" in the file; ParseRecordLine takes off the outer layer and
            // RecordValueFromText the inner one.
            for (size_t i = 0; i < value->lines.size(); ++i) text += (i ? "|" : "") + Escape(value->lines[i], true);
            return text;
        }
    }
    return "";
}

std::optional<RegValue> RecordValueFromText(const std::string& text) {
    // Only the first colon separates, so data with colons of their own, such as "sz:C:\App", stay
    // whole.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string type = text.substr(0, colon);
    const std::string payload = text.substr(colon + 1);
    if (type == "sz") return RegValue::String(payload);
    if (type == "expand") return RegValue::Expand(payload);
    if (type == "dword") {
        const std::optional<uint64_t> number = ParseUnsigned(payload, 10, UINT32_MAX);
        if (!number) return std::nullopt;
        return RegValue::Dword(static_cast<uint32_t>(*number));
    }
    if (type != "multi") return std::nullopt;
    std::vector<std::string> lines;
    // Without this test an empty payload would give one empty line instead of an empty list.
    if (!payload.empty()) {
        size_t start = 0;
        for (size_t bar = payload.find('|'); bar != std::string::npos; bar = payload.find('|', start)) {
            // Each piece is unescaped after the split; the other way round, a bar inside a line
            // would be taken for a separator.
            lines.push_back(Unescape(payload.substr(start, bar - start)));
            start = bar + 1;
        }
        lines.push_back(Unescape(payload.substr(start)));
    }
    return RegValue::Multi(lines);
}

std::string FirewallRuleRemoval(const std::string& addParameters) {
    const std::vector<std::string> args = SplitQuotedArguments(addParameters);
    auto quoted = [](const std::string& value) { return "\"" + value + "\""; };
    // netsh advfirewall firewall add rule name=.. dir=.. action=.. [program=..] [protocol=.. localport=..]
    if (args.size() >= 4 && EqualsNoCase(args[0], "advfirewall") && EqualsNoCase(args[1], "firewall") &&
        EqualsNoCase(args[2], "add") && EqualsNoCase(args[3], "rule")) {
        std::string removal = "advfirewall firewall delete rule";
        for (size_t i = 4; i < args.size(); ++i) {
            const size_t equals = args[i].find('=');
            if (equals == std::string::npos) continue;
            const std::string name = LowerAscii(args[i].substr(0, equals));
            const std::string value = args[i].substr(equals + 1);
            // Keeps the parts that pick out the rule and drops the rest, such as action, which
            // netsh's delete command does not take. For example, name=POS dir=in action=allow
            // protocol=TCP localport=80 becomes name="POS" dir=in protocol=TCP localport=80.
            if (name == "name" || name == "program") removal += " " + name + "=" + quoted(value);
            else if (name == "dir" || name == "protocol" || name == "localport") removal += " " + name + "=" + value;
        }
        return removal;
    }
    // The older command set: firewall add allowedprogram PATH NAME [MODE] | add portopening PROTOCOL PORT NAME
    if (args.size() >= 4 && EqualsNoCase(args[0], "firewall") && EqualsNoCase(args[1], "add")) {
        if (EqualsNoCase(args[2], "allowedprogram")) return "firewall delete allowedprogram " + quoted(args[3]);
        // Protocol and port are both read, hence five arguments: "firewall add portopening TCP 80
        // POS" gives "firewall delete portopening TCP 80".
        if (EqualsNoCase(args[2], "portopening") && args.size() >= 5) {
            return "firewall delete portopening " + args[3] + " " + args[4];
        }
    }
    return "";
}

RecordText ReadRecordText(const std::string& text) {
    RecordText record;
    // An offset equal to the text's size means that no run is unfinished.
    record.unfinishedOffset = text.size();
    bool open = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const std::optional<RecordEntry> entry = ParseRecordLine(line)) {
            record.entries.push_back(*entry);
            if (entry->kind == RecordKind::RunStarted) {
                open = true;
                // The offset is that of the start line's first byte: after a completed run of 100
                // bytes, the next run begins at 100. Only entries that follow the start line go
                // into the unfinished run.
                record.unfinishedOffset = start;
                record.unfinishedRun.clear();
            } else if (entry->kind == RecordKind::RunCompleted) {
                open = false;
                record.unfinishedRun.clear();
            } else if (open) {
                record.unfinishedRun.push_back(*entry);
            }
        }
        // When the last line has no line end, this passes the text's size and ends the loop.
        start = end + 1;
    }
    if (!open) record.unfinishedOffset = text.size();
    return record;
}

bool StoreDataPath(const std::string& installFolder, const std::string& path) {
    if (installFolder.empty()) return false;
    // The closing backslash keeps a neighbour out: with the folder C:\App, the path C:\App2\data
    // does not match.
    const std::string folder = LowerAscii(IncludeBackslash(installFolder));
    const std::string lower = LowerAscii(path);
    if (lower.compare(0, folder.size(), folder) != 0) return false;
    const std::string inner = lower.substr(folder.size());
    // The two folders match by themselves or with a backslash after them, so "data\x.db" is store
    // data and "database.txt" is not.
    return inner == "config.ini" || inner == "_config_.bak" || inner == "data" || inner.rfind("data\\", 0) == 0 ||
           inner == "backup" || inner.rfind("backup\\", 0) == 0;
}

InstallRecord::InstallRecord(Platform& os, std::string recordFile, std::string asideFolder, std::string installFolder)
    : os_(os), recordFile_(std::move(recordFile)), asideFolder_(std::move(asideFolder)),
      installFolder_(std::move(installFolder)) {}

std::string InstallRecord::LowerKey(const std::string& text) { return LowerAscii(text); }

bool InstallRecord::BeginRun() {
    // Rollback puts these bytes back, so they must be read before the start line is appended.
    before_ = os_.FileExists(recordFile_) ? os_.ReadFileBytes(recordFile_) : std::nullopt;
    const LocalTime t = os_.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string text = FormatRecordLine({RecordKind::RunStarted, stamp, "", ""}) + "\r\n";
    // A record cut short by a power cut gets its line end before the new run's first line.
    if (before_ && !before_->empty() && before_->back() != '\n') text = "\r\n" + text;
    return os_.AppendFileBytes(recordFile_, text);
}

// The file comes first: an entry that could not be written is not in the list either, and Rollback
// will not undo its change. The caller learns this from the false result.
bool InstallRecord::Append(const RecordEntry& entry) {
    if (!os_.AppendFileBytes(recordFile_, FormatRecordLine(entry) + "\r\n")) return false;
    run_.push_back(entry);
    return true;
}

std::optional<std::string> InstallRecord::CopyAside(const std::string& file) {
    const std::string folder = ExcludeBackslash(asideFolder_);
    if (!os_.DirectoryExists(folder) && !os_.CreateDirectory(folder)) return std::nullopt;
    // The running number keeps files of the same name from different folders apart, as in 1_a.dll
    // and 2_a.dll. The aside folder's path must end with a backslash, because the name is simply
    // appended.
    const std::string aside = asideFolder_ + std::to_string(++asideCount_) + "_" + ExtractFileName(file);
    if (!os_.CopyFile(file, aside, false)) return std::nullopt;
    return aside;
}

void InstallRecord::Rollback(const std::function<void(const std::string&, bool)>& log) {
    // Newest first, so that files leave a created folder before the folder's own entry asks
    // whether it is empty. A failed undo is logged and the loop goes on.
    for (auto it = run_.rbegin(); it != run_.rend(); ++it) {
        const UndoResult result = UndoEntry(os_, *it);
        if (!result.text.empty()) log(result.text, result.error);
    }
    run_.clear();
    seen_.clear();
    // The record returns to its state before the run, or goes away if there was none.
    if (before_) os_.WriteFileBytes(recordFile_, *before_);
    else os_.DeleteFile(recordFile_);
    RemoveAsideFolder();
}

void InstallRecord::Complete() {
    // The completion line is written before the aside copies go, so that a stop in between leaves
    // a completed run with spare copies, not an unfinished one without them.
    os_.AppendFileBytes(recordFile_, FormatRecordLine({RecordKind::RunCompleted, "", "", ""}) + "\r\n");
    for (const RecordEntry& entry : run_) {
        if ((entry.kind == RecordKind::FileReplaced || entry.kind == RecordKind::FileRemoved) && os_.FileExists(entry.b)) {
            os_.DeleteFile(entry.b);
        }
    }
    RemoveAsideFolder();
}

void InstallRecord::RemoveAsideFolder() {
    const std::string folder = ExcludeBackslash(asideFolder_);
    // Copies that are still there, for instance after a failed undo, keep the folder.
    if (os_.DirectoryExists(folder) && os_.FindFiles(asideFolder_ + "*.*").empty()) os_.RemoveDirectory(folder);
}

UndoResult UndoEntry(Platform& os, const RecordEntry& entry) {
    switch (entry.kind) {
        case RecordKind::FilePlaced:
        case RecordKind::FileReplaced:
        case RecordKind::FileRemoved: return UndoFile(os, entry);
        case RecordKind::FolderCreated:
        case RecordKind::FolderRemoved:
        case RecordKind::FolderMoved: return UndoFolder(os, entry);
        case RecordKind::KeyCreated:
        case RecordKind::ValueSet:
        case RecordKind::ValueRemoved: return UndoRegistry(os, entry);
        case RecordKind::ControlRegistered:
        case RecordKind::ControlUnregistered: return UndoControl(os, entry);
        case RecordKind::FirewallRule: return UndoFirewallRule(os, entry);
        case RecordKind::NotUndoable: return {FormatText("되돌릴 수 없어 설치된 채로 둡니다: %s", {entry.a}), false};
        // The start and completion lines changed nothing on the PC, so they give an empty result.
        default: return {};
    }
}

}  // namespace talvona
