// The store's database file: the archive that fits the local SQL Server is fetched and unpacked, an
// existing store database is detached when the operator agrees, the new files are attached, and the
// application's login and database user are made.
#include "install/database_file.h"

#include "product/product.h"
#include "services/ini_file.h"
#include "services/ini_write.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "InstallDBFile";
constexpr const char* kSevenZip = "7za.exe";
// The archive is unpacked into this folder of the data folder first, so that the files of a database
// that is still attached are neither locked against the unpack nor overwritten by it.
constexpr const char* kUnpackFolder = "Unpacked";

}  // namespace

DatabaseFileInstall::DatabaseFileInstall(TSetupMainForm& form, const std::string& installFolder)
    : form_(form),
      title_(form.SQLDBFileLabel.Caption),
      installFolder_(installFolder),
      dataFolder_(installFolder_ + "Data"),
      unpackFolder_(dataFolder_ + "\\" + kUnpackFolder),
      names_(NamesOf(form.Config)) {}

// The server's message, in the log and in the box: the statements themselves hold the password.
void DatabaseFileInstall::RegisterFailed(const std::string& error) {
    form_.WriteLog(kStep, error, true);
    form_.ErrBox(FormatText("%s을 등록하지 못했습니다.\r", {title_}) + error, kStep);
}

std::string DatabaseFileInstall::CopyFailureText(const std::string& file) const {
    return FormatText("%s(%s) 파일을 복사하지 못했습니다.\r", {title_, file});
}

AttachOutcome DatabaseFileInstall::Attach() {
    if (form_.DBFileInstalled &&
        !form_.AskBox(FormatText("%s이 이미 설치되어 있습니다.\r새로 설치하면 기존 데이터는 모두 삭제되고 되살릴 수 "
                                 "없습니다.\r\r지금 덮어쓰시겠습니까?",
                                 {title_}),
                      kStep)) {
        return AttachOutcome::Declined;
    }
    // Everything that can fail without the server comes before the detach: a store keeps its database
    // when the update server or the archive lets the step down.
    archive_ = DatabaseArchiveName(form_.SQLVersion);
    if (!Fetch() || !form_.MakeFolder(kStep, dataFolder_, title_) || !Unpack()) return AttachOutcome::Failed;
    if (form_.DBFileInstalled && !Detach()) return AttachOutcome::Failed;

    form_.ShowProgress(kStep, FormatText("%s 설치 중...", {title_}));
    if (!form_.ConnectDB(kStep, true)) return AttachOutcome::NotConnected;
    if (!PlaceFiles()) {
        form_.DisconnectDB(kStep);
        return AttachOutcome::Failed;
    }
    const std::optional<std::string> error = RunStatements(
        AttachStatements(names_.database, dataFolder_ + "\\" + names_.dataFile, dataFolder_ + "\\" + names_.logFile));
    form_.DisconnectDB(kStep);
    if (!error) return AttachOutcome::Attached;
    RegisterFailed(*error);
    return AttachOutcome::Failed;
}

bool DatabaseFileInstall::Fetch() {
    const bool sevenZip = form_.HTTPDownloadFile(kStep, title_, kSevenZip, true, form_.Config.CommonFolderUrl(), "");
    if (sevenZip && form_.HTTPDownloadFile(kStep, title_, archive_, true, "", "")) return true;
    form_.ErrBox(form_.DownloadFailedMessage(title_, sevenZip ? archive_ : ""), kStep);
    return false;
}

bool DatabaseFileInstall::Unpack() {
    Platform& os = form_.Os();
    // What an earlier run left unpacked must not pass for this archive's files: it is moved aside.
    if (os.DirectoryExists(unpackFolder_)) {
        const std::string aside = AsideFolderName(unpackFolder_, os.Now());
        if (!os.MoveFile(unpackFolder_, aside, false)) {
            const uint32_t error = os.LastError();
            return UnpackFailure(FormatText("%s: %s", {unpackFolder_, os.SystemMessage(error)}));
        }
    }
    if (!form_.MakeFolder(kStep, unpackFolder_, title_)) return false;
    form_.ShowProgress(kStep, FormatText("%s 복사 중...", {title_}));
    const std::string parameters = FormatText("x -y -o\"%s\" \"%s%s\"", {unpackFolder_, form_.SourceFolder, archive_});
    if (!form_.ExecuteProgram(kStep, form_.SourceFolder + kSevenZip, parameters, "", false, true)) {
        const uint32_t error = os.LastError();
        form_.ErrBox(CopyFailureText(archive_) + os.SystemMessage(error), kStep);
        return false;
    }
    // A code the system could tell is believed; under some hosts it reads 0 whatever happened, so the
    // two files must be there as well.
    if (form_.LastExitCode.value_or(0) != 0) {
        return UnpackFailure(FormatText("%s 종료 코드 %s", {kSevenZip, std::to_string(*form_.LastExitCode)}));
    }
    for (const std::string& name : {names_.dataFile, names_.logFile}) {
        const std::string path = unpackFolder_ + "\\" + name;
        if (!os.FileExists(path)) return UnpackFailure(FormatText("%s: %s", {path, os.SystemMessage(winerr::FileNotFound)}));
    }
    return true;
}

bool DatabaseFileInstall::UnpackFailure(const std::string& detail) {
    form_.WriteLog(kStep, FormatText("%s 압축 해제 실패: %s", {archive_, detail}), true);
    form_.ErrBox(CopyFailureText(archive_) + detail, kStep);
    return false;
}

bool DatabaseFileInstall::Detach() {
    if (!form_.ConnectDB(kStep, true)) return false;
    std::optional<std::string> error;
    try {
        // The inventory only learnt that the server answers: detach what is there, and nothing else.
        const std::optional<std::string> id = form_.Os().DbQueryValue(DatabaseIdQuery(names_.database));
        if (id && !Trim(*id).empty()) {
            error = RunStatements(DetachStatements(names_.database));
        } else {
            form_.WriteLog(kStep, FormatText("분리할 데이터베이스가 없습니다: %s", {names_.database}), false);
        }
    } catch (const SetupError& e) {
        error = e.what();
    }
    form_.DisconnectDB(kStep);
    if (!error) return true;
    form_.WriteLog(kStep, *error, true);
    form_.ErrBox("기존 데이터베이스를 분리(사용중지)하지 못해 새로 설치할 수 없습니다.\r" + *error, kStep);
    return false;
}

bool DatabaseFileInstall::PlaceFiles() {
    Platform& os = form_.Os();
    for (const std::string& name : {names_.dataFile, names_.logFile}) {
        const std::string target = dataFolder_ + "\\" + name;
        bool placed = true;
        // A store's data is never overwritten: a file of the name goes aside under a dated name.
        if (os.FileExists(target)) {
            const std::string aside = AsideFolderName(target, os.Now());
            placed = os.MoveFile(target, aside, false);
            if (placed) form_.WriteLog(kStep, FormatText("기존 파일을 %s(으)로 옮겼습니다: %s", {aside, target}), false);
        }
        placed = placed && os.MoveFile(unpackFolder_ + "\\" + name, target, false);
        if (!placed) {
            const uint32_t error = os.LastError();
            form_.ErrBox(CopyFailureText(name) + os.SystemMessage(error), kStep);
            return false;
        }
    }
    // The unpack folder is empty now; one that is not (the archive held more) stays as it is.
    if (os.FindFiles(unpackFolder_ + "\\*.*").empty()) form_.DeleteFolder("", unpackFolder_, true);
    return true;
}

std::optional<std::string> DatabaseFileInstall::RunStatements(const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) {
        try {
            form_.Os().DbExecute(statement);
        } catch (const SetupError& e) {
            return std::string(e.what());
        }
    }
    return std::nullopt;
}

void DatabaseFileInstall::GrantLogins() {
    if (!form_.ConnectDB(kStep, true)) return;
    const std::optional<std::string> error = RunStatements(LoginStatements(names_, form_.SQLVersion.major == 8));
    form_.DisconnectDB(kStep);
    if (!error) return;
    RegisterFailed(*error);
}

void DatabaseFileInstall::CleanDownloadRecord() {
    Platform& os = form_.Os();
    const std::string record = installFolder_ + "Download\\DN_FileInfo.ini";
    if (!os.FileExists(record)) return;
    const std::optional<std::string> bytes = os.ReadFileBytes(record);
    if (!bytes) {
        const uint32_t error = os.LastError();
        form_.WriteLog(kStep, FormatText("%s: %s", {record, os.SystemMessage(error)}), true);
        return;
    }
    const std::string cleaned = RemoveIniKeysInBytes(os, *bytes, kDownloadRecordSection, IsScriptRecordKey);
    if (cleaned == *bytes) return;
    if (!os.WriteFileBytes(record, cleaned)) {
        const uint32_t error = os.LastError();
        form_.WriteLog(kStep, FormatText("%s: %s", {record, os.SystemMessage(error)}), true);
        return;
    }
    form_.WriteLog(kStep, FormatText("%s에서 SQL 스크립트 항목을 지웠습니다.", {record}), false);
}

bool DatabaseFileInstall::Run() {
    TSetupMainForm& form = form_;
    const bool attachPhase = form.SQLEngineCheckBox.Checked() &&
                             (!form.SQLEngineComboBox.Enabled || form.SQLEngineComboBox.ItemIndex > 0) &&
                             TSetupMainForm::Chosen(form.SQLDBFileCheckBox);
    if (!attachPhase && !(form.SQLEngineCheckBox.Checked() && form.SQLDBFileCheckBox.Checked())) return true;
    // The names and the password come from the deployment settings; without them nothing is sent.
    const std::string problem = form.Config.StoreDatabaseProblem();
    if (!problem.empty()) {
        form.ErrBox(FormatText("%s을 등록하지 못했습니다.\r", {form.SQLDBFileLabel.Caption}) + problem, "InstallDBFile");
        if (!attachPhase) return true;
        form.SQLDBFileCheckBox.SetChecked(false);
        return false;
    }
    DatabaseFileInstall& install = *this;
    bool attached = false;
    if (attachPhase) {
        switch (install.Attach()) {
            case AttachOutcome::Declined:
                return true;
            case AttachOutcome::Failed:
                form.SQLDBFileCheckBox.SetChecked(false);
                return false;
            case AttachOutcome::NotConnected:
                // The connection error has been shown; the run goes on without the database file.
                form.SQLDBFileCheckBox.SetChecked(false);
                break;
            case AttachOutcome::Attached:
                // Checked but disabled: a later run attaches nothing again, yet still makes the logins.
                form.SQLDBFileCheckBox.Enabled = false;
                attached = true;
                break;
        }
    }
    if (form.SQLEngineCheckBox.Checked() && form.SQLDBFileCheckBox.Checked()) install.GrantLogins();
    // The installed programs fetch their scripts again for the new database only.
    if (attached) install.CleanDownloadRecord();
    return true;
}

}  // namespace talvona
