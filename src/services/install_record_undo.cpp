// The undo of each kind of install record line, through the platform.
#include "services/install_record.h"
#include "product/registration.h"
#include "services/package_signing.h"

#include "base/text.h"
#include "base/path_rules.h"

namespace talvona {
namespace {

std::string SystemText(Platform& os) { return os.SystemMessage(os.LastError()); }

UndoResult Done(const std::string& pattern, const std::string& what) { return {FormatText(pattern, {what}), false}; }
UndoResult Failed(Platform& os, const std::string& pattern, const std::string& what) {
    return {FormatText(pattern, {what}) + SystemText(os), true};
}

// Whether a copy set aside is the run's own, as it was when the run made it: in the record's aside
// folder, reached through no link, with the recorded SHA-256.
bool OwnAsideCopy(Platform& os, const RecordEntry& entry, const std::string& asideFolder) {
    if (entry.c.empty() || !RecordedPathWithin(entry.b, asideFolder) || os.ReachedThroughLink(entry.b)) return false;
    const std::optional<std::string> sha256 = os.FileSha256(entry.b);
    return sha256 && EqualsNoCase(*sha256, entry.c);
}

// Whether a library is still the one the run (un)registered.
bool SameLibrary(Platform& os, const RecordEntry& entry) {
    if (entry.c.empty()) return false;
    const std::optional<std::string> sha256 = os.FileSha256(entry.a);
    return sha256 && EqualsNoCase(*sha256, entry.c);
}

UndoResult UndoFile(Platform& os, const RecordEntry& entry, const std::string& asideFolder) {
    if (entry.kind == RecordKind::FilePlaced) {
        if (!os.FileExists(entry.a)) return {};
        if (os.DeleteFile(entry.a)) return Done("되돌림: %s 파일 삭제", entry.a);
        return Failed(os, "'%s' 파일을 지우지 못했습니다.\r", entry.a);
    }
    // A replaced or removed file comes back from its aside copy, over whatever the run left there.
    if (!os.FileExists(entry.b)) return {FormatText("'%s' 파일의 보관본이 없습니다: %s", {entry.a, entry.b}), true};
    if (!OwnAsideCopy(os, entry, asideFolder)) {
        return {FormatText("'%s' 파일의 보관본이 설치가 보관한 것과 달라 되돌리지 않습니다: %s", {entry.a, entry.b}), true};
    }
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
            if (os.DirectoryExists(entry.a) || os.CreateDirectory(ExcludeBackslash(entry.a))) {
                return Done("되돌림: %s 폴더 복원", entry.a);
            }
            return Failed(os, "'%s' 폴더를 만들지 못했습니다.\r", entry.a);
        default:
            if (os.MoveFile(ExcludeBackslash(entry.b), ExcludeBackslash(entry.a), false)) {
                return Done("되돌림: %s 폴더 복원", entry.a);
            }
            return Failed(os, "'%s' 폴더를 되돌리지 못했습니다.\r", entry.a);
    }
}

// The product key's accepted list serial, in either view: taking it back would let an older signed tree in.
bool AcceptedSerialOf(const RegKey& key, const std::string& valueName) {
    return key.root == RegRoot::LocalMachine && EqualsNoCase(key.path, kProductKey) && EqualsNoCase(valueName, kAcceptedSerialValue);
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
    const std::string what = entry.a + "\\" + entry.b;
    if (AcceptedSerialOf(*key, entry.b)) return Done("되돌리지 않음: %s 값은 받아들인 서명 목록의 일련번호여서 그대로 둡니다", what);
    const std::optional<RegValue> old = RecordValueFromText(entry.c);
    // An old value the record names but this setup cannot read is no proof that there was none.
    if (!old && !entry.c.empty()) return {FormatText("기록의 레지스트리 값을 읽을 수 없어 그대로 둡니다: %s", {what}), true};
    if (!old) {
        if (!os.ReadValue(*key, entry.b)) return {};
        if (os.DeleteValue(*key, entry.b)) return Done("되돌림: %s 값 삭제", what);
        return Failed(os, "'%s' 값을 지우지 못했습니다.\r", what);
    }
    if ((os.KeyExists(*key) || os.CreateKey(*key)) && os.WriteValue(*key, entry.b, *old)) {
        return Done("되돌림: %s 값 복원", what);
    }
    return Failed(os, "'%s' 값을 되돌리지 못했습니다.\r", what);
}

UndoResult UndoControl(Platform& os, const RecordEntry& entry) {
    if (entry.kind == RecordKind::ControlRegistered) {
        // An earlier installation's control: unregistering it would break the programs the rollback gives back.
        if (entry.b == kControlKept) return Done("되돌림: %s 은(는) 설치 전부터 있던 컨트롤이라 등록된 채로 둡니다", entry.a);
        if (!os.FileExists(entry.a)) return {};
        // Unregistering runs the library's own code: only the library the run registered.
        if (!SameLibrary(os, entry)) {
            return {FormatText("'%s' 파일이 등록할 때와 달라 등록을 해제하지 않습니다.", {entry.a}), true};
        }
        if (os.UnregisterComLibrary(entry.a)) return Done("되돌림: %s 등록 해제", entry.a);
        return Failed(os, "'%s' 등록을 해제하지 못했습니다.\r", entry.a);
    }
    if (!SameLibrary(os, entry)) return {FormatText("'%s' 파일이 등록을 해제할 때와 달라 다시 등록하지 않습니다.", {entry.a}), true};
    try {
        os.RegisterComLibrary(entry.a);
        return Done("되돌림: %s 다시 등록", entry.a);
    } catch (const SetupError& e) {
        return {e.what(), true};
    }
}

UndoResult UndoFirewallRule(Platform& os, const RecordEntry& entry) {
    const std::string removal = FirewallRuleRemoval(entry.a);
    if (removal.empty()) return {};
    const std::string netsh = os.GetSpecialFolder(SpecialFolder::SystemX86) + "\\netsh.exe";
    const std::optional<ProcessHandle> process = os.ShellOpen(netsh, removal, false, "");
    if (!process) return Failed(os, "방화벽 규칙을 지우지 못했습니다: %s\r", removal);
    os.WaitForProcess(*process, 30000);
    os.CloseProcess(*process);
    return Done("되돌림: 방화벽 규칙 삭제 (%s)", removal);
}

}  // namespace

UndoResult UndoEntry(Platform& os, const RecordEntry& entry, const std::string& asideFolder) {
    switch (entry.kind) {
        case RecordKind::FilePlaced:
        case RecordKind::FileReplaced:
        case RecordKind::FileRemoved: return UndoFile(os, entry, asideFolder);
        case RecordKind::FolderCreated:
        case RecordKind::FolderRemoved:
        case RecordKind::FolderMoved: return UndoFolder(os, entry);
        case RecordKind::KeyCreated:
        case RecordKind::ValueSet:
        case RecordKind::ValueRemoved: return UndoRegistry(os, entry);
        case RecordKind::ControlRegistered:
        case RecordKind::ControlUnregistered: return UndoControl(os, entry);
        case RecordKind::FirewallRule: return UndoFirewallRule(os, entry);
        case RecordKind::NotUndoable: return {FormatText("되돌릴 수 없어 설치된 채로 둡니다: %s", {NotUndoableText(entry)}), false};
        default: return {};
    }
}

}  // namespace talvona
