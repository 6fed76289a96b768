// The product's names and the texts that several steps share, each written once.
#pragma once

#include "platform/platform.h"

namespace talvona {

// The product's name as the operator reads it in every box and progress line.
inline constexpr const char* kProductName = "젠트라 벨모라";
// The product's folder name on the update server and the uninstall entry's key.
inline constexpr const char* kProductFolderName = "ZentraVelmora";
// The product's registry key with its install folder values and saved options (HKEY_LOCAL_MACHINE, the
// 32-bit view), as a path and as a key.
inline constexpr const char* kProductKey = "SOFTWARE\\Talvona\\Velmora";
inline const RegKey kProductRegistryKey{RegRoot::LocalMachine, kProductKey};
// The store's configuration in the install folder, and the copy the setup keeps of it during a run.
inline constexpr const char* kConfigFileName = "Config.ini";
inline constexpr const char* kConfigBackupName = "_config_.bak";
// The SQL Server edition that needs PowerShell, and so a restart, before it can be installed.
inline constexpr const char* kSql2008R2Edition = "Microsoft SQL Server 2008 R2 (SP2) Express";
// The SQL Server edition offered from Vista SP2 and 7 SP1 on.
inline constexpr const char* kSql2014Edition = "Microsoft SQL Server 2014 (SP3) Express";
// The message of a step whose download failed: the display name and the file.
inline constexpr const char* kDownloadFailedMessage = "%s 파일(%s)을 다운로드 하지 못해 설치를 진행할 수 없습니다.";
// A preset file from the update server that the maker's key does not verify.
inline constexpr const char* kUnsignedPresetMessage =
    "업데이트 서버의 %s 파일이 제작사 서명과 맞지 않아 설치를 진행할 수 없습니다.\r설치 파일이 바뀌었을 수 있으니 제작사에 문의하십시오.";

}  // namespace talvona
