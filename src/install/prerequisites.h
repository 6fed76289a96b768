// Which Microsoft package each prerequisite step runs on which Windows.
#pragma once

#include <cstdint>
#include <string>

#include "base/version_text.h"

namespace talvona {

class Platform;

inline constexpr const char* kImagingComponentName = "Microsoft Windows Imaging Component";
inline constexpr const char* kDotNet35Name = "Microsoft .NET Framework 3.5 SP1";
inline constexpr const char* kDotNet452Name = "Microsoft .NET Framework 4.5.2";
inline constexpr const char* kInstaller45Name = "Microsoft Windows Installer 4.5";
inline constexpr const char* kPowerShellName = "Microsoft Windows PowerShell";

// Windows Installer 4.5 in the inventory's scale, where a minor number counts hundredths.
inline constexpr TVersion kInstaller45{4, 50};

// The imaging component replaces the system's own only on embedded Windows XP; later Windows has it built in.
bool ImagingComponentNeeded(int32_t major, bool embedded);
// The .NET 3.5 SP1 update that follows the framework.
std::string DotNet35UpdatePackage(bool windows64bit);
// Windows Installer 4.5's package; empty on a Windows that has it (6.1 and later) or has none.
std::string InstallerPackage(int32_t major, int32_t minor, bool windows64bit);
// PowerShell 1.0's package; empty on a Windows that has PowerShell built in (6.1 and later).
std::string PowerShellPackage(int32_t major, int32_t minor, bool windows64bit, bool embedded);
// Whether a version pair reaches another (major above, or the same major and minor at least).
bool VersionAtLeast(const TVersion& version, const TVersion& wanted);
// Whether the engine is chosen with a SQL Server edition, which needs .NET 3.5 and Installer 4.5.
bool SqlServerEditionChosen(bool engineChosen, const std::string& engineEdition);
// The failure box's text for a prerequisite that could not be installed, with the system's text for
// the last error when asked (unstartedProgram fills its "%1").
std::string PrerequisiteFailedText(Platform& os, const std::string& displayName, bool withSystemText,
                                   const std::string& unstartedProgram);

}  // namespace talvona
