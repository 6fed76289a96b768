// The Microsoft prerequisites: .NET Framework, Windows Installer and PowerShell.
#include "install/prerequisite_installer.h"

#include "product/product.h"
#include "base/text.h"

namespace talvona {
namespace {

// Brings missing Microsoft prerequisites onto the PC. A step first checks the inventory, picks a
// package by Windows version and bitness, and has RunPrerequisite download and start it. It then
// reads the inventory again and passes what it finds to OutsideInstallerWorked, which settles
// whether the installation counts. The inventory members are references to the form's own fields,
// so they show new values right after ReadInventoryFields. A step returns true to let the run go
// on and false to stop it, which for PowerShell includes a successful installation.
constexpr const char* kDotNetStep = "InstallDotNetFx";
constexpr const char* kInstallerStep = "InstallInstaller";
// Quiet shows no window and passive shows only progress. With /norestart the package does not
// restart Windows in the middle of the run.
constexpr const char* kQuiet = "/quiet /norestart ";
constexpr const char* kPassive = "/passive /norestart ";

bool IsUpdatePackage(const std::string& package) {
    // The length test keeps the subtraction from wrapping below zero. "a.msu" has 5 characters, so
    // its last four are compared from position 1; a bare ".msu" is no package name.
    return package.size() > 4 && EqualsNoCase(package.substr(package.size() - 4), ".msu");
}

}  // namespace

bool ImagingComponentNeeded(int32_t major, bool embedded) { return embedded && major == 5; }

std::string DotNet35UpdatePackage(bool windows64bit) {
    return windows64bit ? "NDP35SP1-KB958484-x64.exe" : "NDP35SP1-KB958484-x86.exe";
}

std::string InstallerPackage(int32_t major, int32_t minor, bool windows64bit) {
    // Bitness isn't asked for 5.1 because 64-bit Windows XP reports 5.2 and so takes the x64
    // server package below.
    if (major == 5 && minor == 1) return "WindowsXP-KB942288-v3-x86.exe";
    if (major == 5 && minor == 2) {
        return windows64bit ? "WindowsServer2003-KB942288-v4-x64.exe" : "WindowsServer2003-KB942288-v4-x86.exe";
    }
    if (major == 6 && minor == 0) return windows64bit ? "Windows6.0-KB942288-v2-x64.msu" : "Windows6.0-KB942288-v2-x86.msu";
    // InstallInstaller takes the empty name as nothing to install, not as an error.
    return "";
}

std::string PowerShellPackage(int32_t major, int32_t minor, bool windows64bit, bool embedded) {
    const bool xp = major == 5 && minor == 1;
    const bool server2003 = major == 5 && minor == 2;
    // Tested before the single systems, so the two lines below only meet 32-bit Windows. For
    // example, 5.2 with 64 bits ends here, while 5.1 with 32 bits goes on to the embedded check.
    if ((xp || server2003) && windows64bit) return "WindowsServer2003.WindowsXP-KB926139-v2-x64-ENU.exe";
    if (xp) return embedded ? "WindowsXP-KB926139-v2-x86-ENU.exe" : "WindowsXP-KB926140-v5-x86-KOR.exe";
    if (server2003) return "WindowsServer2003-KB926140-v5-x86-KOR.exe";
    if (major == 6 && minor == 0) return windows64bit ? "Windows6.0-KB928439-x64.msu" : "Windows6.0-KB928439-x86.msu";
    return "";
}

bool SqlServerEditionChosen(bool engineChosen, const std::string& engineEdition) {
    return engineChosen && (engineEdition == kSql2008R2Edition || engineEdition == kSql2014Edition);
}

bool VersionAtLeast(const TVersion& version, const TVersion& wanted) {
    // The major number decides first: against 4.50, version 5.0 passes although its minor is
    // lower, and 4.5 fails because 5 is less than 50.
    return version.major > wanted.major || (version.major == wanted.major && version.minor >= wanted.minor);
}

bool PrerequisiteInstaller::RunPrerequisite(const std::string& stepName, const std::string& displayName,
                                     const std::string& package, const std::string& parameters) {
    // A failed download returns before anything is started. The package lands in SourceFolder,
    // which is why both calls below build their path from it.
    if (!HTTPDownloadFile(stepName, displayName, package, true, Config.CommonFolderUrl(), SourceFolder)) return false;
    // A Windows update package is the update installer's to run: started by its full path rather than
    // through a file association that a user could change.
    if (IsUpdatePackage(package)) {
        // An .msu is no program, so it becomes wusa.exe's first argument, quoted because the
        // folder may contain spaces.
        return ExecuteProgram(stepName, SystemProgramPath("wusa.exe"), "\"" + SourceFolder + package + "\" " + parameters,
                              displayName, true, true);
    }
    return ExecuteProgram(stepName, SourceFolder + package, parameters, displayName, true, true);
}

std::string PrerequisiteFailedText(Platform& os, const std::string& displayName, bool withSystemText,
                                   const std::string& unstartedProgram) {
    // Read before anything else, so that building the text can't change the error it reports.
    const uint32_t error = os.LastError();
    return FormatText("%s을(를) 설치하지 못했습니다.\r", {displayName}) +
           (withSystemText ? os.SystemMessage(error, unstartedProgram) : "");
}

void PrerequisiteInstaller::PrerequisiteFailed(const std::string& stepName, const std::string& displayName,
                                               bool withSystemText) {
    ErrBox(form_.WithFailureReason(PrerequisiteFailedText(Os(), displayName, withSystemText, UnstartedProgram)), stepName);
}

// Moves the system's library aside, runs the installer, and on failure puts the library back and
// registers it again. The installer's error is kept across that repair for the caller's failure
// box.
bool PrerequisiteInstaller::InstallImagingComponent() {
    const std::string library = SystemFolder + "wmphoto.dll";
    std::string aside;
    if (Os().FileExists(library)) {
        // Unregistering loads the library from its registered place, so it has to come before the
        // move.
        Os().UnregisterComLibrary(library);
        // Moved, not deleted: a failed installation gives the system its own library back.
        const std::string candidate = AsideFolderName(library, Os().Now());
        // The aside name is kept only if the move worked. While it is empty, the failure path
        // below has nothing to put back.
        if (Os().MoveFile(library, candidate, false)) aside = candidate;
    }
    if (RunPrerequisite(kDotNetStep, kImagingComponentName, "wic_x86_enu.exe", kPassive)) return true;
    // Saved now because the move and the registration below can overwrite it.
    const uint32_t error = Os().LastError();
    if (!aside.empty() && Os().MoveFile(aside, library, false)) {
        try {
            // A registration that fails is only logged, so the failure the user sees stays the
            // installer's.
            Os().RegisterComLibrary(library);
        } catch (const SetupError& e) {
            WriteLog(kDotNetStep, e.what(), true);
        }
    }
    // InstallDotNetFx calls PrerequisiteFailed next, which reads the last error for its text.
    Os().SetLastError(error);
    return false;
}

// A framework already present, or a kind other than 3 and 4, falls through to the final true.
bool PrerequisiteInstaller::InstallDotNetFx(int kind) {
    if (kind == 3 && !DotNet35Installed) {
        // The imaging component goes before the framework, and its failure ends the step before
        // the framework is downloaded.
        if (ImagingComponentNeeded(WindowsMajorVersion, WindowsEmbedded) && !InstallImagingComponent()) {
            PrerequisiteFailed(kDotNetStep, kImagingComponentName, true);
            return false;
        }
        if (!RunPrerequisite(kDotNetStep, kDotNet35Name, "dotnetfx35.exe", "/passive /norestart /lang:KOR ")) {
            PrerequisiteFailed(kDotNetStep, kDotNet35Name, false);
            return false;
        }
        // Without this refresh DotNet35Installed would still hold the false that led into this
        // branch.
        ReadInventoryFields(false);
        if (!OutsideInstallerWorked(DotNet35Installed)) {
            PrerequisiteFailed(kDotNetStep, kDotNet35Name, true);
            return false;
        }
        // The follow-up updates are best effort: the framework itself is in place.
        RunPrerequisite(kDotNetStep, kDotNet35Name, DotNet35UpdatePackage(Windows64bit), kPassive);
        if (WindowsMajorVersion == 6 && WindowsMinorVersion == 0 && Windows64bit) {
            RunPrerequisite(kDotNetStep, kDotNet35Name, "Windows6.0-KB967190-x64.msu", kPassive);
        }
        return true;
    }
    if (kind == 4 && !DotNet45Installed) {
        // Refuses everything below 6.1, which is Windows 7: 5.2 fails on the major number, 6.0 on
        // the minor, and 6.1 goes on.
        if (WindowsMajorVersion < 6 || (WindowsMajorVersion == 6 && WindowsMinorVersion == 0)) {
            ErrBox(FormatText("%s은 'Microsoft Windows %s' 이상에서 실행됩니다.", {kDotNet452Name, "7"}), kDotNetStep);
            return false;
        }
        const std::string english = "NDP452-KB2901907-x86-x64-AllOS-ENU.exe";
        const std::string korean = "NDP452-KB2901907-x86-x64-AllOS-KOR.exe";
        const std::string folder = Config.CommonFolderUrl();
        // The chain stops at the first failure. Both packages are fetched before either runs, so a
        // failed download leaves nothing half installed, and the ENU package runs before the KOR
        // one.
        const bool done = HTTPDownloadFile(kDotNetStep, kDotNet452Name, english, true, folder, SourceFolder) &&
                          HTTPDownloadFile(kDotNetStep, kDotNet452Name, korean, true, folder, SourceFolder) &&
                          ExecuteProgram(kDotNetStep, SourceFolder + english, kPassive, kDotNet452Name, true, true) &&
                          ExecuteProgram(kDotNetStep, SourceFolder + korean, kPassive, kDotNet452Name, true, true);
        if (!done) {
            PrerequisiteFailed(kDotNetStep, kDotNet452Name, false);
            return false;
        }
        ReadInventoryFields(false);
        return OutsideInstallerWorked(DotNet45Installed);
    }
    return true;
}

bool PrerequisiteInstaller::InstallInstaller() {
    // Only the SQL Server editions need this version, so with another choice an older Windows
    // Installer is left alone.
    if (VersionAtLeast(InstallerVersion, kInstaller45) || !SqlServerEditionChosen()) return true;
    const std::string package = InstallerPackage(WindowsMajorVersion, WindowsMinorVersion, Windows64bit);
    if (package.empty()) {
        // Writes through the reference into the form's field, so later checks of the version also
        // pass. No package for this Windows means there is nothing more to do.
        InstallerVersion = kInstaller45;
        return true;
    }
    if (!RunPrerequisite(kInstallerStep, kInstaller45Name, package, kQuiet)) {
        PrerequisiteFailed(kInstallerStep, kInstaller45Name, true);
        return false;
    }
    ReadInventoryFields(false);
    // The comparison runs on the version just read again, not on the one that failed the check at
    // the top.
    if (!OutsideInstallerWorked(VersionAtLeast(InstallerVersion, kInstaller45))) {
        PrerequisiteFailed(kInstallerStep, kInstaller45Name, true);
        return false;
    }
    return true;
}

bool PrerequisiteInstaller::InstallPowerShell() {
    // This step logs nothing under a name of its own: its download and program lines carry only their suffixes.
    if (!engineChosen_ || PowerShellVersion.major >= 1 || engineEdition_ != kSql2008R2Edition) {
        return true;
    }
    const std::string package = PowerShellPackage(WindowsMajorVersion, WindowsMinorVersion, Windows64bit, WindowsEmbedded);
    // Unlike InstallInstaller, this leaves the recorded version as it was.
    if (package.empty()) return true;
    if (!RunPrerequisite("", kPowerShellName, package, kQuiet)) {
        PrerequisiteFailed("", kPowerShellName, true);
        return false;
    }
    ReadInventoryFields(false);
    if (!OutsideInstallerWorked(PowerShellVersion.major == 1)) {
        PrerequisiteFailed("", kPowerShellName, true);
        return false;
    }
    // PowerShell takes effect after a restart: the run stops here and goes on by itself afterwards.
    SaveResumeState();
    // The resume state has to be saved before the restart is asked for, or the next start would
    // have nothing to go on from.
    RestartWindows();
    Close();
    // Not a failure, so no box is shown: false only keeps the caller from going on with further
    // steps before the restart.
    return false;
}

}  // namespace talvona
