// The form's undo of a run cut off earlier, made before a new run changes anything.
#pragma once

#include <cstddef>
#include <string>

namespace talvona {

class TSetupMainForm;

// Undoes a run that a power cut or a killed setup ended before its end mark, from the record in the
// install folder (folderReady) or the working folder, and tells the operator in one box.
void UndoCutRun(TSetupMainForm& form, bool folderReady);
// The same for the record of an install folder named apart from the window's field (the previous
// installation's, found at start); true when a cut run was there.
bool UndoCutRunIn(TSetupMainForm& form, const std::string& installFolder);
// What the record of this folder says was cut off: the changes of a run without its end mark (0 when
// its last run ended), and whether a removal began after it and never ended.
struct CutOff {
    size_t runChanges = 0;
    bool removal = false;
};
CutOff CutOffIn(TSetupMainForm& form, const std::string& folder);

}  // namespace talvona
