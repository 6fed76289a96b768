// A run cut off by a power cut or a killed setup left record lines without an end mark: the next start
// undoes them in reverse, as a failed run is undone, and marks that run rolled back in the record.
#pragma once

#include <functional>
#include <string>

#include "install/install_record.h"
#include "platform/platform.h"

namespace talvona {

// Where a cut run's record may lead the undo. The record is a file in a folder the store's users may
// write, so a line counts only when it names what the product itself places: files and folders below
// the folder (the store's data never), links in the shared menus, the setup's copy, the product's own
// registry keys, controls in the folder and the firewall rules of programs in the folder.
// Outside those, only the shared files and settings the fonts and extras steps place by their fixed
// names: the product's font, the runtime DLLs, the remote-support control and the TCP/IP, font and
// smoothing values.
struct CutRunPlaces {
    std::string folder;             // the folder holding the record, with its backslash
    std::string installFolder;      // the install folder ("" when the record is in the working folder)
    std::string setupCopy;          // the setup's copy that the uninstall entry starts
    std::string desktop, programs;  // the shared desktop and programs menu, with their backslash
    std::string windows, system, fonts;  // the Windows, system and Fonts folders, with their backslash
};

// Whether the undo of a cut run's line stays within those places; the aside copy of a replaced file must
// lie in the folder's aside folder.
bool CutRunLineTrusted(Platform& os, const CutRunPlaces& places, const RecordEntry& entry);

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
