// A run cut off by a power cut or a killed setup left record lines without an end mark: the next start
// undoes them in reverse, as a failed run is undone, and marks that run rolled back in the record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/install_record.h"
#include "platform/platform.h"

namespace talvona {

// Where a cut run's record is and what it may lead the undo to.
struct CutRunPlaces {
    std::string folder;          // the run's folder (install or working folder), with its backslash
    std::string installFolder;   // the install folder ("" when the run had none)
    std::string recordFile;      // the record that holds the cut run
    std::string asideFolder;     // the record's aside copies, with its backslash
    // An older setup kept its record in the install folder, which the store's users may write: its lines
    // only delete files and empty folders there that the product's manifests name.
    bool olderRecord = false;
    std::vector<std::string> manifestNames;  // for an older record: the file names the manifests give
};

// Whether an older setup's record line may be undone: a file of a manifest's name the run placed below
// the folder (the store's data never), or a folder it created there, reached through no junction.
bool OlderRecordLineUndoable(Platform& os, const CutRunPlaces& places, const RecordEntry& entry);

struct CutRunPutBack {
    bool found = false;  // the record's last run had no end mark
    int failed = 0;      // undos that failed
    int left = 0;        // lines left as they are: not undoable, or outside the places above
};

// Undoes the record's cut run, if it has one: says through log (text, error) that it was found, then
// reports each line, removes the aside folder when it is empty and appends "run rolled back" after the
// run's last whole line.
CutRunPutBack PutBackCutRun(Platform& os, const CutRunPlaces& places,
                            const std::function<void(const std::string&, bool)>& log);

}  // namespace talvona
