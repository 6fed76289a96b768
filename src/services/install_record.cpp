// The install record's lines and the record of one run: written before each change, read back for a
// rollback or an uninstall.
#include "services/install_record.h"
#include "product/product.h"

#include <cstdio>
#include <utility>

#include "base/text.h"

namespace talvona {
namespace {

struct KindName {
    RecordKind kind;
    const char* words;
};
constexpr KindName kKindNames[] = {
    {RecordKind::RunStarted, "run started"},
    {RecordKind::RunCompleted, "run completed"},
    {RecordKind::RunRolledBack, "run rolled back"},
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
    {RecordKind::UninstallStarted, "uninstall started"},
};

struct RootName {
    RegRoot root;
    const char* name;
};
constexpr RootName kRootNames[] = {
    {RegRoot::LocalMachine, "HKLM"}, {RegRoot::CurrentUser, "HKCU"}, {RegRoot::Users, "HKU"}};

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
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::optional<uint64_t> code = ParseUnsigned(text.substr(i + 1, 2), 16, 255);
            if (code) {
                out += static_cast<char>(*code);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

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

}  // namespace

std::string FormatRecordLine(const RecordEntry& entry) {
    std::string line;
    for (const KindName& k : kKindNames) {
        if (k.kind == entry.kind) line = k.words;
    }
    std::vector<std::string> fields = {entry.a, entry.b, entry.c};
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    for (const std::string& field : fields) line += "\t" + Escape(field);
    return line;
}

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
    return root + (key.view == RegView::Native64 ? "64" : "") + "\\" + key.path;
}

std::optional<RegKey> RecordKeyFromText(const std::string& text) {
    const size_t slash = text.find('\\');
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

std::string RecordValueText(const std::optional<RegValue>& value) {
    if (!value) return "";
    switch (value->type) {
        case RegType::String: return "sz:" + value->text;
        case RegType::ExpandString: return "expand:" + value->text;
        case RegType::Dword: return "dword:" + std::to_string(value->number);
        case RegType::Qword: return "qword:" + std::to_string(value->quad);
        case RegType::Binary: return "binary:" + HexText(value->bytes);
        case RegType::Other: {
            char type[16];
            std::snprintf(type, sizeof type, "hex(%x):", value->otherType);
            return type + HexText(value->bytes);
        }
        case RegType::MultiString: {
            std::string text = "multi:";
            for (size_t i = 0; i < value->lines.size(); ++i) text += (i ? "|" : "") + Escape(value->lines[i], true);
            return text;
        }
    }
    return "";
}

std::optional<RegValue> RecordValueFromText(const std::string& text) {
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
    if (type == "qword") {
        const std::optional<uint64_t> number = ParseUnsigned(payload, 10);
        if (!number) return std::nullopt;
        return RegValue::Qword(*number);
    }
    if (type == "binary" || (type.size() > 5 && type.rfind("hex(", 0) == 0 && type.back() == ')')) {
        const std::optional<std::string> bytes = BytesOfHex(payload);
        if (!bytes) return std::nullopt;
        if (type == "binary") return RegValue::Binary(*bytes);
        const std::optional<uint64_t> number = ParseUnsigned(type.substr(4, type.size() - 5), 16, UINT32_MAX);
        if (!number) return std::nullopt;
        return RegValue::Other(static_cast<uint32_t>(*number), *bytes);
    }
    if (type != "multi") return std::nullopt;
    std::vector<std::string> lines;
    if (!payload.empty()) {
        size_t start = 0;
        for (size_t bar = payload.find('|'); bar != std::string::npos; bar = payload.find('|', start)) {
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
            if (name == "name" || name == "program") removal += " " + name + "=" + quoted(value);
            else if (name == "dir" || name == "protocol" || name == "localport") removal += " " + name + "=" + value;
        }
        return removal;
    }
    // The older command set: firewall add allowedprogram PATH NAME [MODE] | add portopening PROTOCOL PORT NAME
    if (args.size() >= 4 && EqualsNoCase(args[0], "firewall") && EqualsNoCase(args[1], "add")) {
        if (EqualsNoCase(args[2], "allowedprogram")) return "firewall delete allowedprogram " + quoted(args[3]);
        if (EqualsNoCase(args[2], "portopening") && args.size() >= 5) {
            return "firewall delete portopening " + args[3] + " " + args[4];
        }
    }
    return "";
}

void RecordTextBuilder::AddLine(std::string line, size_t offset) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<RecordEntry> entry = ParseRecordLine(line);
    if (!entry) return;
    if (entry->kind == RecordKind::UninstallStarted) {
        // The removal takes what an open run placed as well: nothing is left to undo.
        record_.uninstallCut = true;
        open_ = false;
        record_.unfinishedRun.clear();
        return;
    }
    if (entry->kind == RecordKind::RunStarted) {
        record_.uninstallCut = false;
        open_ = true;
        record_.unfinishedOffset = offset;
        record_.unfinishedRun.clear();
        runFirst_ = record_.entries.size();
    } else if (entry->kind == RecordKind::RunRolledBack && open_) {
        // What the run did was undone: its lines name nothing the PC holds any more.
        record_.entries.resize(runFirst_);
        open_ = false;
        record_.unfinishedRun.clear();
    } else if (entry->kind == RecordKind::RunCompleted) {
        open_ = false;
        record_.unfinishedRun.clear();
    } else if (open_) {
        record_.unfinishedRun.push_back(*entry);
    }
    if (entry->kind != RecordKind::RunRolledBack && (!keep_ || keep_(*entry))) record_.entries.push_back(*entry);
}

RecordText RecordTextBuilder::Finish(size_t wholeSize) {
    record_.wholeSize = wholeSize;
    if (!open_) record_.unfinishedOffset = wholeSize;
    return std::move(record_);
}

RecordText ReadRecordText(const std::string& text) {
    RecordTextBuilder builder;
    const size_t wholeSize = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    for (size_t start = 0; start < wholeSize;) {
        const size_t end = text.find('\n', start);
        builder.AddLine(text.substr(start, end - start), start);
        start = end + 1;
    }
    return builder.Finish(wholeSize);
}

std::optional<RecordText> ReadRecordFile(Platform& os, const std::string& path, std::string& problem,
                                         const RecordKeep& keep) {
    problem.clear();
    const std::vector<FileEntry> found = os.FindFiles(path);
    if (found.size() != 1 || found[0].directory) return std::nullopt;
    if (found[0].size > kMaxRecordBytes) {
        problem = FormatText("설치 기록 '%s'이(가) 너무 커서(%s바이트, 최대 %s바이트) 읽지 않습니다.",
                             {path, std::to_string(found[0].size), std::to_string(kMaxRecordBytes)});
        return std::nullopt;
    }
    constexpr size_t kChunk = 64 * 1024;
    RecordTextBuilder builder(keep);
    std::string pending;     // the start of a line whose end is in a later piece
    size_t pendingAt = 0;    // its offset in the file
    bool overlong = false;   // the pending line is longer than any record writes: it is no line of one
    for (uint64_t offset = 0; offset <= kMaxRecordBytes;) {
        const std::optional<std::string> piece = os.ReadFileChunk(path, offset, kChunk);
        if (!piece) {
            problem = FormatText("설치 기록 '%s'을(를) 읽지 못했습니다.\r", {path}) + os.SystemMessage(os.LastError());
            return std::nullopt;
        }
        if (piece->empty()) break;
        size_t start = 0;
        for (size_t end = piece->find('\n'); end != std::string::npos; end = piece->find('\n', start)) {
            pending.append(*piece, start, end - start);
            if (!overlong) builder.AddLine(std::move(pending), pendingAt);
            pending.clear();
            overlong = false;
            start = end + 1;
            pendingAt = static_cast<size_t>(offset) + start;
        }
        // Nor are its bytes held on to.
        if (pending.size() + (piece->size() - start) > kChunk) {
            overlong = true;
            pending.clear();
        } else {
            pending.append(*piece, start, std::string::npos);
        }
        offset += piece->size();
    }
    return builder.Finish(pendingAt);
}

bool IsProductCode(const std::string& text) {
    static constexpr char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (kShape[i] == 'X' ? !hex : c != kShape[i]) return false;
    }
    return true;
}

std::string NotUndoableText(const RecordEntry& entry) {
    return IsProductCode(entry.b) ? entry.a + " (ProductCode " + entry.b + ")" : entry.a;
}

bool StoreDataPath(const std::string& installFolder, const std::string& path) {
    if (installFolder.empty()) return false;
    const std::string folder = LowerAscii(IncludeBackslash(installFolder));
    const std::string lower = LowerAscii(path);
    if (lower.compare(0, folder.size(), folder) != 0) return false;
    const std::string inner = lower.substr(folder.size());
    return inner == LowerAscii(kConfigFileName) || inner == LowerAscii(kConfigBackupName) || inner == "data" || inner.rfind("data\\", 0) == 0 ||
           inner == "backup" || inner.rfind("backup\\", 0) == 0;
}

std::string RecordUnwritable(Platform& os, const std::string& recordFile) {
    return FormatText("설치 기록 파일 '%s'을(를) 쓸 수 없습니다.\r", {recordFile}) + os.SystemMessage(os.LastError());
}

std::string RecordTimeStamp(Platform& os) {
    const LocalTime t = os.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return stamp;
}

InstallRecord::InstallRecord(Platform& os, std::string recordFile, std::string asideFolder, std::string installFolder)
    : os_(os), recordFile_(std::move(recordFile)), asideFolder_(std::move(asideFolder)),
      installFolder_(std::move(installFolder)) {}

std::string InstallRecord::LowerKey(const std::string& text) { return LowerAscii(text); }

InstallRecord::~InstallRecord() { Release(); }

void InstallRecord::Release() {
    if (held_) os_.ReleaseFile(*held_);
    held_.reset();
}

bool InstallRecord::BeginRun(std::string& problem) {
    Release();
    beforeSize_.reset();
    problem.clear();
    auto unwritable = [&] {
        problem = RecordUnwritable(os_, recordFile_);
        Release();
        return false;
    };
    std::optional<RecordText> earlier;
    if (os_.FileExists(recordFile_)) {
        earlier = ReadRecordFile(os_, recordFile_, problem, [](const RecordEntry&) { return false; });
        if (!earlier) return problem.empty() ? unwritable() : false;
    }
    held_ = os_.HoldFile(recordFile_);
    if (!held_) return unwritable();
    // A line torn by a power cut goes: its change was never made, and a line end would make it whole.
    if (earlier) {
        if (!os_.TruncateHeldFile(*held_, earlier->wholeSize)) return unwritable();
        beforeSize_ = earlier->wholeSize;
    }
    if (!os_.AppendHeldFile(*held_, FormatRecordLine({RecordKind::RunStarted, RecordTimeStamp(os_), "", ""}) + "\r\n")) {
        return unwritable();
    }
    return true;
}

bool InstallRecord::Append(const RecordEntry& entry) {
    if (!held_) {
        os_.SetLastError(winerr::InvalidHandle);
        return false;
    }
    if (!os_.AppendHeldFile(*held_, FormatRecordLine(entry) + "\r\n")) return false;
    run_.push_back(entry);
    return true;
}

std::optional<InstallRecord::AsideCopy> InstallRecord::CopyAside(const std::string& file) {
    const std::string folder = ExcludeBackslash(asideFolder_);
    if (!os_.DirectoryExists(folder) && !os_.CreateDirectory(folder)) return std::nullopt;
    // A run cut short earlier may have left its copies here: they are never written over.
    std::string aside;
    do {
        aside = asideFolder_ + std::to_string(++asideCount_) + "_" + ExtractFileName(file);
    } while (os_.FileExists(aside));
    if (!os_.CopyFile(file, aside, true)) return std::nullopt;
    const std::optional<std::string> sha256 = os_.FileSha256(aside);
    if (!sha256) return std::nullopt;
    return AsideCopy{aside, *sha256};
}

void InstallRecord::Rollback(const std::function<void(const std::string&, bool)>& log) {
    for (auto it = run_.rbegin(); it != run_.rend(); ++it) {
        const UndoResult result = UndoEntry(os_, *it, asideFolder_);
        if (!result.text.empty()) log(result.text, result.error);
    }
    run_.clear();
    seen_.clear();
    GiveBackRecord();
}

void InstallRecord::GiveBackRecord() {
    if (beforeSize_ && held_) os_.TruncateHeldFile(*held_, *beforeSize_);
    Release();
    if (!beforeSize_) os_.DeleteFile(recordFile_);
    RemoveAsideFolder();
}

void InstallRecord::Complete() {
    // A run that changed nothing leaves the record as it found it.
    if (run_.empty()) {
        GiveBackRecord();
        return;
    }
    if (held_) os_.AppendHeldFile(*held_, FormatRecordLine({RecordKind::RunCompleted, "", "", ""}) + "\r\n");
    Release();
    for (const RecordEntry& entry : run_) {
        if ((entry.kind == RecordKind::FileReplaced || entry.kind == RecordKind::FileRemoved) && os_.FileExists(entry.b)) {
            os_.DeleteFile(entry.b);
        }
    }
    RemoveAsideFolder();
}

void InstallRecord::RemoveAsideFolder() {
    const std::string folder = ExcludeBackslash(asideFolder_);
    if (os_.DirectoryExists(folder) && os_.FindFiles(asideFolder_ + "*.*").empty()) os_.RemoveDirectory(folder);
}

}  // namespace talvona
