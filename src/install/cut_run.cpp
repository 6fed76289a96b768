// The undo of a run that a power cut or a killed setup ended before its end mark, from its record lines.
#include "install/cut_run.h"

#include "services/store_files.h"
#include "base/text.h"
#include "base/path_rules.h"

namespace talvona {
namespace {

// A plain path below folder, reached through no junction.
bool Below(Platform& os, const std::string& path, const std::string& folder) {
    return RecordedPathWithin(ExcludeBackslash(path), folder) && !os.ReachedThroughLink(ExcludeBackslash(path));
}

bool ManifestName(const CutRunPlaces& places, const std::string& name) {
    for (const std::string& named : places.manifestNames) {
        if (EqualsNoCase(named, name)) return true;
    }
    return false;
}

}  // namespace

bool OlderRecordLineUndoable(Platform& os, const CutRunPlaces& places, const RecordEntry& entry) {
    if (places.installFolder.empty()) return false;
    switch (entry.kind) {
        case RecordKind::FilePlaced:
            return Below(os, entry.a, places.installFolder) && !StoreDataPath(places.installFolder, entry.a) &&
                   !StoreFileName(ExtractFileName(entry.a)) && ManifestName(places, ExtractFileName(entry.a));
        case RecordKind::FolderCreated:
            return Below(os, entry.a, places.installFolder) && !StoreDataPath(places.installFolder, entry.a);
        default: return false;
    }
}

CutRunPutBack PutBackCutRun(Platform& os, const CutRunPlaces& places,
                            const std::function<void(const std::string&, bool)>& log) {
    CutRunPutBack result;
    std::string problem;
    // Only the cut run's own lines are held: the record's earlier runs may be long.
    const std::optional<RecordText> read = ReadRecordFile(os, places.recordFile, problem, [](const RecordEntry&) { return false; });
    if (!problem.empty()) log(problem, true);
    if (!read) return result;
    const RecordText& record = *read;
    if (record.unfinishedOffset >= record.wholeSize) return result;
    result.found = true;
    log(FormatText("이전 설치가 끝나지 않은 채 중단되었습니다 (기록된 변경 %s건). 그 설치가 바꾼 것을 먼저 되돌립니다.",
                   {std::to_string(record.unfinishedRun.size())}),
        false);
    for (auto it = record.unfinishedRun.rbegin(); it != record.unfinishedRun.rend(); ++it) {
        if (it->kind == RecordKind::NotUndoable) {
            ++result.left;
            log(UndoEntry(os, *it, places.asideFolder).text, false);
            continue;
        }
        if (places.olderRecord && !OlderRecordLineUndoable(os, places, *it)) {
            ++result.left;
            log(FormatText("기록의 이 줄은 이 제품이 설치하는 위치를 벗어나 되돌리지 않고 그대로 둡니다: %s",
                           {FormatRecordLine(*it)}),
                true);
            continue;
        }
        const UndoResult undo = UndoEntry(os, *it, places.asideFolder);
        if (undo.error) ++result.failed;
        if (!undo.text.empty()) log(undo.text, undo.error);
    }
    const std::string aside = ExcludeBackslash(places.asideFolder);
    if (!places.olderRecord && os.DirectoryExists(aside) && os.FindFiles(aside + "\\*.*").empty()) os.RemoveDirectory(aside);
    // The torn last line (if any) goes with the mark: its change was never made.
    if (!os.TruncateFile(places.recordFile, record.wholeSize) ||
        !os.AppendFileBytes(places.recordFile, FormatRecordLine({RecordKind::RunRolledBack, "", "", ""}) + "\r\n")) {
        ++result.failed;
        log(RecordUnwritable(os, places.recordFile), true);
    }
    return result;
}

}  // namespace talvona
