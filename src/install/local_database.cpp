// The second half of the program files step: the local database engine and the kiosk package.
#include "app/main_form.h"
#include "services/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "InstallProgram";
constexpr const char* kEngineName = "로컬DB";
constexpr const char* kServiceName = "TalvoDB";

}  // namespace

std::string MariaDbPackageName(int32_t windowsMajor, bool windows64bit) {
    const std::string version = windowsMajor >= 10 ? "10.5.8" : "10.1.13";
    return "mariadb-" + version + "-win" + (windows64bit ? "64" : "32") + ".msi";
}

std::string MariaDbInstallerParameters(const std::string& package, const std::string& rootPassword,
                                       const std::string& dataFolder) {
    return FormatText("/i \"%s\" ADDLOCAL=DBInstance,Client,MYSQLSERVER,SharedLibraries SERVICENAME=%s PASSWORD=",
                      {package, kServiceName}) +
           rootPassword + FormatText(" UTF8=true DATADIR=\"%s\" /qn", {dataFolder});
}

std::vector<std::string> EarlierEngineFolders(const std::string& programFilesFolder, const std::string& installFolder) {
    // The engine is a 64-bit program on 64-bit Windows: its folders are under the native program files.
    std::string programFiles = programFilesFolder;
    const size_t x86 = LowerAscii(programFiles).find(" (x86)");
    if (x86 != std::string::npos) programFiles.erase(x86, 6);
    return {programFiles + "MariaDB 10.1", programFiles + "MariaDB 10.5", installFolder + "Data\\MariaDB"};
}

bool TSetupMainForm::InstallLocalDatabase() {
    if (!Chosen(SQLEngineCheckBox) || MariaDBInstalled == 1) return true;
    if (MariaDBInstalled == 0) {
        ErrBox("MySQL 서비스가 설치되어 있어 새로 설치할 수 없습니다.\r기존 설치된 MySQL(또는 MariaDB)을 제거한 후 다시 "
               "설치하십시오.",
               kStep);
        return false;
    }
    const std::string installFolder = SetupFolderEdit.Text;
    for (const std::string& folder : EarlierEngineFolders(ProgramFilesFolder, installFolder)) {
        if (Os().DirectoryExists(folder)) DeleteFolder(kStep, folder, true);
    }
    const std::string package = MariaDbPackageName(WindowsMajorVersion, Windows64bit);
    const bool installed =
        HTTPDownloadFile(kStep, kEngineName, package, true, Config.CommonFolderUrl(), "") &&
        CopyFile(kStep, SourceFolder + package, installFolder + package) &&
        ExecuteProgram(kStep, "msiexec.exe",
                       MariaDbInstallerParameters(installFolder + package, Config.DbRootPassword, installFolder + "Data\\MariaDB"),
                       kEngineName, false, true);
    if (!installed) {
        const uint32_t error = Os().LastError();
        ErrBox(FormatText("%s을(를) 설치하지 못했습니다.\r", {kEngineName}) + Os().SystemMessage(error), kStep);
    }
    return installed;
}

void TSetupMainForm::InstallKiosk() {
    const std::string folder = SetupFolderEdit.Text;
    if (!Chosen(ProgramPosCheckBox) || !Os().FileExists(folder + "7za.exe") || !Os().FileExists(folder + "Kiosk.7z")) return;
    const std::string parameters = FormatText("x -y -o\"%s%s\" \"%s%s\"", {folder, "", folder, "Kiosk.7z"});
    if (ExecuteProgram(kStep, folder + "7za.exe", parameters, "", false, true)) {
        Os().DeleteFile(folder + "7za.exe");
        Os().DeleteFile(folder + "Kiosk.7z");
    }
}

}  // namespace talvona
