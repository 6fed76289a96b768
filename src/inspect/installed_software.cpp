// The installed-software inventory: what the installation steps depend on and the PC already has,
// and the database-engine row that the engine service found demands.
#include "inspect/installed_software.h"

#include "inspect/database_detection.h"
#include "inspect/windows_version.h"
#include "base/text.h"

namespace talvona {
namespace {

// Takes stock of the runtimes and database engines already on the PC from registry values, files
// and the answers of DatabaseDetection, and writes the result to the log. Read fills a fresh
// InstalledSoftware through references, and a probe that finds nothing leaves false or an empty
// version instead of ending the run. The SQL Server part can wait for a starting service and open
// a connection, so it may take far longer than the registry checks before it. LogFound formats
// only the result it is handed, so Read has to come first.
constexpr uint32_t kDotNet452Release = 379893;

std::string VersionText(const TVersion& v) { return std::to_string(v.major) + "." + std::to_string(v.minor); }

}  // namespace

std::string DotNetVersionList(bool dotNet20, bool dotNet35, bool dotNet45) {
    std::string list = std::string(dotNet20 ? "2.0, " : "") + (dotNet35 ? "3.5, " : "") + (dotNet45 ? "4.5.2, " : "");
    // Each version brings its own ", ", so the last two characters go: true, false, true builds
    // "2.0, 4.5.2, " and returns "2.0, 4.5.2". With nothing installed the list is empty, and the
    // check keeps the subtraction from wrapping round.
    if (list.size() > 2) list.resize(list.size() - 2);
    return list;
}

InstalledSoftware InventoryReader::Read(bool full, bool engineRowTicked) {
    InstalledSoftware found;
    bool& DotNet20Installed = found.dotNet20;
    bool& DotNet35Installed = found.dotNet35;
    bool& DotNet45Installed = found.dotNet45;
    TVersion& JREVersion = found.jre;
    TVersion& InstallerVersion = found.installer;
    TVersion& PowerShellVersion = found.powerShell;
    TVersion& IEVersion = found.ie;
    TVersion& SQLVersion = found.sql;
    DatabaseDetection databases(form_);
    // The 32-bit setup reads the 64-bit view on 64-bit Windows, where the 64-bit runtimes register.
    const RegView view = Windows64bit ? RegView::Native64 : RegView::Normal;
    auto key = [view](const std::string& path) { return RegKey{RegRoot::LocalMachine, path, view}; };
    // A missing value and one that is not a string both come back empty, so the checks below have
    // one case for nothing found.
    auto text = [this](const RegKey& k, const std::string& name) -> std::string {
        const std::optional<RegValue> v = Os().ReadValue(k, name);
        return v && v->type == RegType::String ? v->text : "";
    };

    DotNet45Installed = false;
    const RegKey v4 = key("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full");
    if (Os().KeyExists(v4)) {
        const std::optional<RegValue> release = Os().ReadValue(v4, "Release");
        // The release number decides, not the key alone: later releases pass through >=, while a
        // missing Release or one of another type counts as not installed.
        DotNet45Installed = release && release->type == RegType::Dword && release->number >= kDotNet452Release;
    }
    // Key and file must both be there, so a registration whose files are gone does not count; the
    // same holds for 2.0 below.
    DotNet35Installed = Os().KeyExists(key("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5")) &&
                        Os().FileExists(WindowsFolder + "Microsoft.NET\\Framework\\v3.5\\Microsoft.Build.Tasks.v3.5.dll");
    DotNet20Installed = Os().KeyExists(key("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v2.0.50727")) &&
                        Os().FileExists(WindowsFolder + "Microsoft.NET\\Framework\\v2.0.50727\\mscorlib.dll");

    JREVersion = {};
    const std::string jre = text(key("SOFTWARE\\JavaSoft\\Java Runtime Environment"), "CurrentVersion");
    if (jre.find('.') != std::string::npos) TextToVersion(jre, JREVersion);

    InstallerVersion = {};
    if (Os().FileExists(SystemFolder + "msi.dll")) TextToVersion(FileVersionText(Os(), SystemFolder + "msi.dll"), InstallerVersion);

    PowerShellVersion = {};
    const std::string powerShell = text(key("SOFTWARE\\Microsoft\\PowerShell\\1\\PowerShellEngine"), "PowerShellVersion");
    // Only these two exact texts are recognised; any other leaves the version empty.
    if (powerShell == "1.0") PowerShellVersion = {1, 0};
    if (powerShell == "2.0") PowerShellVersion = {2, 0};

    IEVersion = {};
    const std::string ie = text(key("SOFTWARE\\Microsoft\\Internet Explorer"), "Version");
    if (const size_t dot = ie.find('.'); dot != std::string::npos) TextToVersion(ie.substr(0, dot), IEVersion);

    SQLVersion = {};
    // Tells a version the server gave from none at all, so that the fallback below cannot
    // overwrite a good answer.
    bool versionRead = false;
    try {
        if (const std::optional<TVersion> version = databases.SqlServerVersion(full)) {
            SQLVersion = *version;
            versionRead = true;
        }
    } catch (const std::exception& e) {
        // A failing version query is a failed read: the rest of the start-up must still run.
        WriteLog("GetInstalledPrograms", e.what(), true);
    }
    // Without an answer from the server, a registry key and a file together identify version 8.
    // Otherwise major is 0, which means no version was read, not that SQL Server is absent: an
    // installed but stopped default instance ends here too.
    if (!versionRead) {
        const bool sql2000 =
            Os().KeyExists(key("SOFTWARE\\Microsoft\\Microsoft SQL Server\\80\\Replication\\ArticleResolver")) &&
            Os().FileExists(ProgramFilesFolder + "Microsoft SQL Server\\80\\Tools\\Binn\\sqlsvc.DLL");
        SQLVersion.major = sql2000 ? 8 : 0;
    }

    // The order matters: DefaultInstanceRunning may wait up to 120 seconds for a starting service,
    // so the two flags are tested first, and a connection is tried only once the service runs.
    // DisconnectDB is paired with a successful ConnectDB only.
    if (full && engineRowTicked && databases.DefaultInstanceRunning() &&
        form_.ConnectDB("GetInstalledPrograms", false)) {
        found.databaseReached = true;
        form_.DisconnectDB("GetInstalledPrograms");
    }

    found.engineService = databases.EngineServiceState();
    return found;
}

void InventoryReader::LogFound(const InstalledSoftware& found) {
    const std::string step = "GetInstalledPrograms";
    WriteLog(step, ".NET Framework Version : " + DotNetVersionList(found.dotNet20, found.dotNet35, found.dotNet45), false);
    WriteLog(step, "JRE Version : " + VersionText(found.jre), false);
    WriteLog(step, "Installer Version : " + VersionText(found.installer), false);
    WriteLog(step, "PowerShell Version : " + VersionText(found.powerShell), false);
    WriteLog(step, "Internet Explorer Version : " + VersionText(found.ie), false);
    WriteLog(step, "SQL Version : " + VersionText(found.sql), false);
}

}  // namespace talvona
