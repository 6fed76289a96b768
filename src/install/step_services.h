// What a step object reaches through the form, and the PC facts it reads as values. A step takes its
// own inputs (the install folder, the choices) in its constructor; the log, the boxes, the downloads
// and program runs stay the form's, and the platform is the form's current one (the recording one while
// the installation steps run).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"

namespace talvona {

class StepServices {
protected:
    // Copies the PC facts and the settings from the form; the form must outlive the step.
    explicit StepServices(TSetupMainForm& form)
        : WindowsFolder(form.WindowsFolder),
          SystemFolder(form.SystemFolder),
          ProgramFilesFolder(form.ProgramFilesFolder),
          SourceFolder(form.SourceFolder),
          WindowsMajorVersion(form.WindowsMajorVersion),
          WindowsMinorVersion(form.WindowsMinorVersion),
          WindowsServer(form.WindowsServer),
          Windows64bit(form.Windows64bit),
          Config(form.Config),
          LastExitCode(form.LastExitCode),
          UnstartedProgram(form.UnstartedProgram),
          form_(form) {}

    Platform& Os() { return form_.Os(); }
    void WriteLog(const std::string& stepName, const std::string& message, bool error) {
        form_.WriteLog(stepName, message, error);
    }
    void ErrBox(const std::string& message, const std::string& stepName) { form_.ErrBox(message, stepName); }
    bool CopyFile(const std::string& stepName, const std::string& source, const std::string& target) {
        return form_.CopyFile(stepName, source, target);
    }
    bool MakeFolder(const std::string& stepName, const std::string& folder, const std::string& caption) {
        return form_.MakeFolder(stepName, folder, caption);
    }
    bool DeleteFolder(const std::string& stepName, const std::string& folder, bool wholeFolder) {
        return form_.DeleteFolder(stepName, folder, wholeFolder);
    }
    void ShowProgress(const std::string& stepName, const std::string& text) { form_.ShowProgress(stepName, text); }
    bool ExecuteProgram(const std::string& stepName, const std::string& programFile, const std::string& parameters,
                        const std::string& displayName, bool show, bool wait) {
        return form_.ExecuteProgram(stepName, programFile, parameters, displayName, show, wait);
    }
    std::string SystemProgramPath(const std::string& name) { return form_.SystemProgramPath(name); }
    std::vector<bool> HTTPDownload(const std::string& stepName, const std::string& displayName,
                                   const std::vector<std::string>& entries, bool dateCheck, const std::string& folderUrl,
                                   const std::string& targetFolder) {
        return form_.HTTPDownload(stepName, displayName, entries, dateCheck, folderUrl, targetFolder);
    }
    // HTTPDownload of files with a place of their own, whose listed copies there are kept (Downloader).
    std::vector<bool> HTTPDownloadChanged(const std::string& stepName, const std::vector<std::string>& entries,
                                          const std::vector<std::string>& placedCopies, std::vector<bool>& kept) {
        return form_.Downloads.HTTPDownloadChanged(stepName, "", entries, true, "", "", placedCopies, kept);
    }
    bool HTTPDownloadFile(const std::string& stepName, const std::string& displayName, const std::string& entry,
                          bool dateCheck, const std::string& folderUrl, const std::string& targetFolder) {
        return form_.HTTPDownloadFile(stepName, displayName, entry, dateCheck, folderUrl, targetFolder);
    }
    std::string DownloadFailedMessage(const std::string& title, const std::string& file) const {
        return form_.DownloadFailedMessage(title, file);
    }
    void RegisterComLibrary(const std::string& file) { form_.RegisterComLibrary(file); }

    // The PC's facts and the settings, as the form held them when the step was built.
    const std::string WindowsFolder, SystemFolder, ProgramFilesFolder, SourceFolder;
    const int32_t WindowsMajorVersion, WindowsMinorVersion;
    const bool WindowsServer, Windows64bit;
    const Settings Config;
    // What the last program run left, as the form keeps it: the exit code when the system could tell
    // it, and the program that could not be started.
    const std::optional<uint32_t>& LastExitCode;
    const std::string& UnstartedProgram;

    TSetupMainForm& form_;
};

}  // namespace talvona
