// The form's entry for a run cut off earlier: before a new run changes anything, what the cut run did is
// undone from its record lines, the store's configuration it had moved aside comes back, and the
// operator is told in one box.
#include "app/cut_run_entry.h"
#include "product/product.h"

#include "app/main_form.h"
#include "install/cut_run.h"
#include "services/install_record.h"
#include "services/record_home.h"
#include "product/registration.h"
#include "base/text.h"
#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

constexpr const char* kStep = "SetupButtonClick";

// Where the record of runs into folder is: the home only administrators can write, or else an older
// setup's record in the install folder (only deletions there count). Nothing when there is neither.
std::optional<CutRunPlaces> RecordPlacesOf(TSetupMainForm& form, const std::string& folder, bool folderReady,
                                           const std::string& step) {
    if (folder.empty()) return std::nullopt;
    Platform& os = form.Os();
    CutRunPlaces places;
    places.folder = IncludeBackslash(folder);
    places.installFolder = folderReady ? places.folder : "";
    const RecordHome home = RecordHomeOf(os, places.folder);
    std::string problem;
    if (TrustedRecord(os, home, problem)) {
        places.recordFile = home.RecordFile();
        places.asideFolder = home.AsideFolder();
        return places;
    }
    if (!problem.empty()) form.WriteLog(step, problem, true);
    if (!folderReady || !os.FileExists(places.folder + kInstallRecordName)) return std::nullopt;
    places.recordFile = places.folder + kInstallRecordName;
    places.asideFolder = places.folder + kAsideFolderName + "\\";
    places.olderRecord = true;
    places.manifestNames = ManifestFileNames(os, places.folder);
    return places;
}

bool UndoCutRunOf(TSetupMainForm& form, const std::string& folder, bool folderReady) {
    // Nothing of the new run is recorded yet: the PC itself.
    Platform& os = form.Os();
    const std::optional<CutRunPlaces> found = RecordPlacesOf(form, folder, folderReady, kStep);
    if (!found) return false;
    const CutRunPlaces& places = *found;
    const CutRunPutBack putBack =
        PutBackCutRun(os, places, [&form](const std::string& line, bool error) { form.WriteLog(kStep, line, error); });
    if (!putBack.found) return false;
    // The store's configuration the cut run had moved aside before its steps comes back; once its
    // configuration step had put it back (with the product's keys added), it stays as it is.
    if (folderReady) {
        const std::string config = places.folder + kConfigFileName;
        const std::string backup = places.folder + kConfigBackupName;
        if (!os.FileExists(config) && os.FileExists(backup)) {
            if (os.MoveFile(backup, config, false)) {
                form.WriteLog(kStep, FormatText("되돌림: %s 파일 복원", {config}), false);
            } else {
                form.WriteLog(kStep,
                              FormatText("'%s' 파일을 되돌리지 못했습니다.\r", {config}) + os.SystemMessage(os.LastError()),
                              true);
            }
        }
    }
    const int notBack = putBack.failed + putBack.left;
    form.WriteLog(kStep,
                  notBack == 0 ? "중단된 설치를 되돌렸습니다. 이 PC는 그 설치 전 상태입니다."
                               : FormatText("중단된 설치를 되돌렸습니다. 되돌리지 않았거나 되돌리지 못한 변경 %s건은 위에 적었습니다.",
                                            {std::to_string(notBack)}),
                  false);
    std::string box = "이전 설치가 끝나지 않은 채 중단되어, 그 설치가 바꾼 것을 먼저 되돌렸습니다.\r";
    box += notBack == 0 ? "이 PC는 그 설치 전 상태입니다."
                        : FormatText("되돌리지 않았거나 되돌리지 못한 변경 %s건은 설치 로그에 적혀 있습니다.",
                                     {std::to_string(notBack)});
    form.MsgBox(box + "\r이제 설치를 시작합니다.", kStep);
    return true;
}

}  // namespace

void UndoCutRun(TSetupMainForm& form, bool folderReady) {
    // The record is where the run keeps it: the install folder, or the working folder without one.
    UndoCutRunOf(form, folderReady ? form.SetupFolderEdit.Text : form.SourceFolder, folderReady);
}

bool UndoCutRunIn(TSetupMainForm& form, const std::string& installFolder) {
    return UndoCutRunOf(form, installFolder, true);
}

void TSetupMainForm::NoticeCutRun() {
    CutRunFolder.clear();
    const CutOff cut = CutOffIn(*this, SetupFolderEdit.Text);
    if (cut.removal) {
        // What a removal deleted cannot come back: installing again makes the programs whole.
        MsgBox(FormatText("이전 제거가 끝나지 않은 채 중단되었습니다(%s).\r일부 파일과 설정이 남아 있을 수 있습니다. 설치 버튼을 누르면 "
                          "선택한 항목을 그 위에 다시 설치하고, 제거를 다시 실행하면 남은 것을 마저 지웁니다.",
                          {SetupFolderEdit.Text}),
               "FormShow");
        return;
    }
    const size_t changes = cut.runChanges;
    if (changes == 0) return;
    CutRunFolder = SetupFolderEdit.Text;
    MsgBox(FormatText("이전 설치가 끝나지 않은 채 중단되었습니다(기록된 변경 %s건, %s).\r설치 버튼을 누르면 무엇을 "
                      "선택했든 그 설치가 바꾼 것을 먼저 되돌립니다.",
                      {std::to_string(changes), CutRunFolder}),
           "FormShow");
}

CutOff CutOffIn(TSetupMainForm& form, const std::string& folder) {
    const std::optional<CutRunPlaces> places = RecordPlacesOf(form, folder, true, "FormShow");
    if (!places) return {};
    std::string problem;
    const std::optional<RecordText> record =
        ReadRecordFile(form.Os(), places->recordFile, problem, [](const RecordEntry&) { return false; });
    if (!problem.empty()) form.WriteLog("FormShow", problem, true);
    if (!record) return {};
    return {record->unfinishedRun.size(), record->uninstallCut && !places->olderRecord};
}

}  // namespace talvona
