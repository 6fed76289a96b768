// The form's undo of a run cut off earlier, made before a new run changes anything.
#pragma once

namespace talvona {

class TSetupMainForm;

// Undoes a run that a power cut or a killed setup ended before its end mark, from the record in the
// install folder (folderReady) or the working folder, and tells the operator in one box.
void UndoCutRun(TSetupMainForm& form, bool folderReady);

}  // namespace talvona
