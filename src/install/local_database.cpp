// The second half of the program files step: the local database engine and the kiosk package.
#include "install/program_files.h"

#include <cstdio>

#include "install/engine_service.h"
#include "install/local_database.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "InstallProgram";
constexpr const char* kEngineName = "로컬DB";
constexpr const char* kServiceName = "TalvoDB";
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

}  // namespace

std::string MariaDbPackageName(int32_t windowsMajor, bool windows64bit) {
    const std::string version = windowsMajor >= 10 ? "10.5.8" : "10.1.13";
    return "mariadb-" + version + "-win" + (windows64bit ? "64" : "32") + ".msi";
}

std::string MsiPropertyValue(const std::string& value) {
    // msiexec reads a quoted property value up to the closing quote, with "" standing for one quote.
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string MariaDbInstallerParameters(const std::string& package, const std::string& rootPassword,
                                       const std::string& dataFolder) {
    return FormatText("/i \"%s\" ADDLOCAL=DBInstance,Client,MYSQLSERVER,SharedLibraries SERVICENAME=%s PASSWORD=",
                      {package, kServiceName}) +
           MsiPropertyValue(rootPassword) + FormatText(" UTF8=true DATADIR=\"%s\" /qn", {dataFolder});
}

std::vector<std::string> EarlierEngineFolders(const std::string& programFilesFolder, const std::string& installFolder) {
    // The engine is a 64-bit program on 64-bit Windows: its folders are under the native program files.
    std::string programFiles = programFilesFolder;
    const size_t x86 = LowerAscii(programFiles).find(" (x86)");
    if (x86 != std::string::npos) programFiles.erase(x86, 6);
    return {programFiles + "MariaDB 10.1", programFiles + "MariaDB 10.5", installFolder + "Data\\MariaDB"};
}

bool ProgramInstaller::EngineServiceRegistered() {
    return Os().KeyExists({RegRoot::LocalMachine, std::string(kServicesKey) + "\\" + kServiceName, RegView::Normal});
}

bool ProgramInstaller::ClearEarlierEngineFolder(const std::string& folder) {
    if (!Os().DirectoryExists(folder)) return true;
    // An empty folder goes; one that holds anything may hold a store's database and is only moved aside.
    if (Os().FindFiles(IncludeBackslash(folder) + "*.*").empty()) {
        DeleteFolder(kStep, folder, true);
        return true;
    }
    const std::string aside = AsideFolderName(folder, Os().Now());
    if (Os().MoveFile(ExcludeBackslash(folder), aside, false)) {
        WriteLog(kStep, FormatText("기존 폴더를 %s(으)로 옮겼습니다: %s", {aside, folder}), false);
        return true;
    }
    const uint32_t error = Os().LastError();
    WriteLog(kStep, FormatText("기존 폴더를 옮기지 못했습니다: %s", {folder}), true);
    ErrBox(FormatText("%s을(를) 설치하지 못했습니다.\r", {kEngineName}) +
               FormatText("기존 데이터 폴더(%s)를 옮길 수 없습니다.\r", {folder}) + Os().SystemMessage(error),
           kStep);
    return false;
}

bool ProgramInstaller::InstallLocalDatabase() {
    if (!choices_.engine || MariaDBInstalled == 1) return true;
    if (MariaDBInstalled == 0) {
        ErrBox("MySQL 서비스가 설치되어 있어 새로 설치할 수 없습니다.\r기존 설치된 MySQL(또는 MariaDB)을 제거한 후 다시 "
               "설치하십시오.",
               kStep);
        return false;
    }
    // A registered service of the product's engine is an installation, whatever the inventory found.
    if (EngineServiceRegistered()) {
        WriteLog(kStep, FormatText("%s 서비스가 이미 등록되어 있어 설치하지 않습니다.", {kServiceName}), false);
        return true;
    }
    if (Config.DbRootPassword.empty()) {
        WriteLog(kStep, "DbRootPassword 설정이 없습니다.", true);
        ErrBox(FormatText("%s을(를) 설치하지 못했습니다.\r", {kEngineName}) +
                   "설정 DbRootPassword(로컬DB root 암호)가 비어 있습니다. 프로그램 옆의 TalvonaSetup.settings 파일에 "
                   "지정하십시오.",
               kStep);
        return false;
    }
    const std::string& installFolder = installFolder_;
    for (const std::string& folder : EarlierEngineFolders(ProgramFilesFolder, installFolder)) {
        if (!ClearEarlierEngineFolder(folder)) return false;
    }
    // The package is installed from the working folder it was fetched into and goes when that folder is
    // removed: the install folder holds the store's programs, not their installers.
    const std::string package = MariaDbPackageName(WindowsMajorVersion, Windows64bit);
    const bool ran =
        HTTPDownloadFile(kStep, kEngineName, package, true, Config.CommonFolderUrl(), "") &&
        ExecuteProgram(kStep, SystemProgramPath("msiexec.exe"),
                       MariaDbInstallerParameters(SourceFolder + package, Config.DbRootPassword, installFolder + "Data\\MariaDB"),
                       kEngineName, false, true);
    if (!ran) {
        // A cancel while the package downloads or its installer runs is no failure: the rollback follows.
        if (form_.CancelRequested()) return false;
        const uint32_t error = Os().LastError();
        ErrBox(form_.WithFailureReason(FormatText("%s을(를) 설치하지 못했습니다.\r", {kEngineName}) + Os().SystemMessage(error, UnstartedProgram)),
               kStep);
        return false;
    }
    // The installer's exit code alone is not trusted: the installation is judged by the service it leaves.
    if (!form_.OutsideInstallerWorked(EngineServiceRegistered())) {
        const std::string code = LastExitCode ? std::to_string(*LastExitCode) : "?";
        const std::string meaning = LastExitCode ? Os().SystemMessage(*LastExitCode) : "";
        WriteLog(kStep, FormatText("%s 서비스가 등록되지 않았습니다. 설치 프로그램 종료 코드 %s", {kServiceName, code}), true);
        ErrBox(FormatText("%s을(를) 설치하지 못했습니다.\r", {kEngineName}) +
                   FormatText("설치 프로그램 종료 코드 %s", {code}) + (meaning.empty() ? "" : ": " + meaning),
               kStep);
        return false;
    }
    return AwaitEngineServiceStart(form_, kStep, kServiceName, [this] { return form_.CancelRequested(); });
}

void ProgramInstaller::InstallKiosk() {
    const std::string& folder = installFolder_;
    if (!TSetupMainForm::Chosen(form_.ProgramPosCheckBox) || !Os().FileExists(folder + "7za.exe") || !Os().FileExists(folder + "Kiosk.7z")) return;
    const std::string parameters = FormatText("x -y -o\"%s%s\" \"%s%s\"", {folder, "", folder, "Kiosk.7z"});
    if (ExecuteProgram(kStep, folder + "7za.exe", parameters, "", false, true)) {
        const std::string code = LastExitCode ? std::to_string(*LastExitCode) : "알 수 없음";
        WriteLog(kStep, FormatText("Kiosk.7z 압축 해제 결과: 종료 코드 %s", {code}), LastExitCode.value_or(0) != 0);
        Os().DeleteFile(folder + "7za.exe");
        Os().DeleteFile(folder + "Kiosk.7z");
    }
}

}  // namespace talvona
