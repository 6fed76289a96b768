// Where the install record of a folder lives: a folder of the setup under the all-users application data
// folder that only administrators and SYSTEM may write, one per install folder, so that nothing the
// store's users can edit is ever read back as the elevated setup's instructions.
#pragma once

#include <string>

#include "platform/platform.h"

namespace talvona {

// The setup's folder under the all-users application data folder, and the one that holds the records.
inline constexpr const char* kSetupDataFolderName = "TalvonaSetup";
inline constexpr const char* kRecordsFolderName = "Records";

struct RecordHome {
    std::string folder;  // ...\TalvonaSetup\Records\<name>-<hash>\ (with its backslash)
    std::string RecordFile() const;
    std::string AsideFolder() const;  // with its backslash
};

// The home of the records of runs into a folder (the install folder, or the working folder when a run
// has none), whether it exists or not: the folder's last name for people and a hash of its whole path
// (any letter case) to keep two folders of one name apart.
RecordHome RecordHomeOf(Platform& os, const std::string& folder);

// Makes the levels of the home that are missing, each one reachable by administrators and SYSTEM only;
// every level that exists must be owned by them and reached through no junction or link. False with the
// reason (for the log and the box) when the home cannot be trusted.
bool PrepareRecordHome(Platform& os, const RecordHome& home, std::string& problem);

// Whether the home's record may be read as the setup's own: the record file exists, every level of the
// home is owned by administrators or SYSTEM, and none of them nor the file is reached through a link. The reason when one of them is
// there but cannot be trusted ("" when the home simply holds no record).
bool TrustedRecord(Platform& os, const RecordHome& home, std::string& problem);

// Removes the home's record, its aside copies and the home's folders that are left empty.
void RemoveRecordHome(Platform& os, const RecordHome& home);
// Removes the home's folders that are empty, innermost first, up to the setup's own folder.
void RemoveEmptyRecordHome(Platform& os, const RecordHome& home);

}  // namespace talvona
