// The main window: the setup state, the controls and every handler and step. Member functions are
// defined in the folder of their subsystem, so this header reads as the table of contents; a step that
// is an object of its own (src/install/*.h) has here only its entry (src/app/step_entries.cpp), which
// builds the object with its inputs as values and runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/answer_file.h"
#include "app/main_form_controls.h"
#include "app/settings.h"
#include "base/version_text.h"
#include "services/downloader.h"
#include "services/file_ops.h"
#include "services/ini_file.h"
#include "platform/platform.h"

namespace talvona {

struct SavedOptions;
struct PresetFileEntry;

// The form's controls are declared with its design (app/main_form_controls.h); the form adds the
// setup's state and every handler and step entry.
class TSetupMainForm : public MainFormControls {
public:
    explicit TSetupMainForm(Platform& platform);
    // Runs FormDestroy, as the toolkit does when the form goes.
    ~TSetupMainForm();
    TSetupMainForm(const TSetupMainForm&) = delete;
    TSetupMainForm& operator=(const TSetupMainForm&) = delete;

    // The platform the logic works through: while the installation steps run, the one that writes the
    // install record before each change (RecordingOs), else Windows itself.
    Platform& Os() { return RecordingOs != nullptr ? *RecordingOs : platform_; }
    Platform* RecordingOs = nullptr;

    // ---- deployment settings (src/app/settings.cpp) ------------------------------------------------
    Settings Config;

    // ---- window state ---------------------------------------------------------------------------
    std::string Caption;         // the window title
    int Tag = 0;                 // set to 1 by FormClose; a running download stops on it
    bool Terminated = false;     // the setup quits once the current handler returns
    bool Closed = false;         // the window has been closed
    bool SystemMenu = true;      // the window's border icons
    bool Busy = false;           // hourglass pointer
    int ClientWidth = 614, ClientHeight = 441;

    // ---- setup state ---------------------------------------------------------------------------
    std::string WindowsFolder, SystemFolder, ProgramFilesFolder;
    int32_t WindowsMajorVersion = 0, WindowsMinorVersion = 0, WindowsServicePack = 0;
    bool WindowsServer = false, Windows64bit = false, WindowsEmbedded = false;
    int32_t WinCompMajorVersion = 0, WinCompMinorVersion = 0;
    std::string SourceFolder, ProgramInstalledFolder;
    bool UninstallMode = false;
    std::string UninstallFolder;
    // /layout FOLDER: the run makes an offline bundle in LayoutFolder and installs nothing.
    bool LayoutMode = false;
    std::string LayoutFolder;
    std::string SevenZipSetupFile;

    // ---- start-up and close (src/app/form_create.cpp, form_show.cpp, form_close.cpp) -----------------
    void FormCreate();
    void FormShow();
    // Runs the start-up as the program block does: create, and show unless the start quit.
    void Start();
    // Closes the window (FormClose); the setup quits once the running handler returns.
    void Close();
    void FormClose();
    void FormDestroy();
    void CloseButtonClick();

    // ---- option rules (src/app/option_rules.cpp) -------------------------------------------------
    void CheckBoxClick(TControl* sender);
    void CheckBoxLabelClick(TControl* sender);
    void SetupFolderButtonClick();
    void ProxyNameEditEnter();
    void ProxyNameEditExit();
    void ProxyPhoneEditEnter();
    void ProxyPhoneEditExit();
    void ProxyHelpButtonClick();
    // An option counts as chosen when its box is both enabled and checked.
    static bool Chosen(const TCheckBox& box) { return box.Enabled && box.Checked(); }
    // Refills the reader list with the items the selected operator offers and selects the last one.
    void FillReaderList();

    // ---- install run (src/app/install_run.cpp, install_steps.cpp) ---------------------------------------
    void SetupButtonClick();
    // Asks the suite's running programs to end, three passes over their windows.
    void CloseRunningPrograms();
    struct InstallStep {
        std::string name;
        std::function<bool()> when;  // empty: always called
        std::function<bool()> run;   // true to go on
    };
    // The steps in calling order (src/app/install_steps.cpp); the run calls the list the form holds.
    std::vector<InstallStep> InstallSteps();
    std::vector<InstallStep> Steps;
    // The PowerShell version found by the inventory (major, minor).
    TVersion PowerShellVersion;

    // ---- dealer presets (src/app/preset_file.cpp) ------------------------------------------------
    // Fills the dealer fields from TalvonaSetup.ini in the current directory, when it is there.
    void LoadDealerPresets();
    // Fetches the maker's TalvonaSetup.ini into the working folder and reads it; on failure shows the
    // download message under the step name (quiet: only logs it) and gives nothing.
    std::optional<IniFile> FetchServerPreset(const std::string& stepName, bool quiet = false);
    // The VAN operators' short names and their package base names, from the maker's preset file.
    std::vector<std::string> VANList, VANFile;

    // ---- log and message boxes (src/services/log.cpp) ---------------------------------------------
    void WriteLog(const std::string& stepName, const std::string& message, bool error);
    void MsgBox(const std::string& message, const std::string& stepName);
    void ErrBox(const std::string& message, const std::string& stepName);
    bool AskBox(const std::string& message, const std::string& stepName);
    // While the recorded steps run, their error boxes wait here, so that the dealer reads them once the
    // PC has been put back, with a line that says so.
    bool DeferErrorBoxes = false;
    std::vector<std::string> DeferredErrorBoxes;
    // Shows the waiting error boxes, the last with closingLine under it (when not empty).
    void ShowDeferredErrorBoxes(const std::string& closingLine);
    // After a rollback: the cancel's box, or the waiting error boxes, with the line that tells the PC's state.
    void TellRolledBack(bool cancelled, const std::string& state);
    // The previous installation's folder when its record ends with a run cut off (found at start): the
    // next press of the install button undoes that run, whatever is ticked.
    std::string CutRunFolder;
    void NoticeCutRun();
    // The line that tells the PC's state after the last run's rollback; empty when it had none.
    std::string RolledBackState;
    // The store's Config.ini and _config_.bak as they were before the run set the configuration aside
    // (nothing for a file that was not there), for a rollback to give back byte for byte.
    using StoreFiles = std::vector<std::pair<std::string, std::optional<std::string>>>;
    StoreFiles StoreFilesBeforeRun;
    void SnapshotStoreFiles();

    // ---- file operations (src/services/file_ops.cpp) ----------------------------------------------
    bool CopyFile(const std::string& stepName, const std::string& source, const std::string& target);
    bool MakeFolder(const std::string& stepName, const std::string& folder, const std::string& caption);
    bool DeleteFolder(const std::string& stepName, const std::string& folder, bool wholeFolder);
    // The folder in the one form Windows resolves it to (full path, long names, trailing backslash);
    // nothing for a relative folder or one that cannot be resolved.
    std::optional<std::string> CanonicalFolder(const std::string& folder);
    // Free bytes of the drive of path; raises SetupError when they do not exceed requiredBytes.
    int64_t CheckFreeSpace(const std::string& path, int64_t requiredBytes);

    // ---- programs and downloads (src/services/program_exec.cpp, downloader.h) ----------------------------
    // Sets the progress panel's line and logs it.
    void ShowProgress(const std::string& stepName, const std::string& text);
    // Starts a program through the shell; true when it started (and, with wait, ended).
    bool ExecuteProgram(const std::string& stepName, const std::string& programFile, const std::string& parameters,
                        const std::string& displayName, bool show, bool wait);
    // The exit code of the last program ExecuteProgram waited for, when the system could tell it.
    std::optional<uint32_t> LastExitCode;
    // The program ExecuteProgram could not start, for the system's text that names it ("%1"); empty
    // after a start.
    std::string UnstartedProgram;
    // The full path of a Windows program as its bare name finds it on a clean PC: the folder
    // GetSystemDirectory names (Windows folder + "System32") first, then the Windows folder.
    std::string SystemProgramPath(const std::string& name);
    // The download service (src/services/downloader.h): the update server's packages, their progress,
    // the operator's cancel and the maker's signatures. HTTPDownload and HTTPDownloadFile are its entries.
    Downloader Downloads;
    THTTPResult HTTPDownload(const std::string& stepName, const std::string& displayName,
                             const std::vector<std::string>& entries, bool dateCheck, const std::string& folderUrl,
                             const std::string& targetFolder) {
        return Downloads.HTTPDownload(stepName, displayName, entries, dateCheck, folderUrl, targetFolder);
    }
    bool HTTPDownloadFile(const std::string& stepName, const std::string& displayName, const std::string& entry,
                          bool dateCheck, const std::string& folderUrl, const std::string& targetFolder) {
        return Downloads.HTTPDownloadFile(stepName, displayName, entry, dateCheck, folderUrl, targetFolder);
    }
    std::string DownloadFailedMessage(const std::string& title, const std::string& file) const {
        return Downloads.DownloadFailedMessage(title, file);
    }
    // The entry that ended the last download early, as the steps read it.
    const std::string& DownloadFailedEntry = Downloads.DownloadFailedEntry;
    // Why the last thing of the step failed, as the log has it, for the line under the step's message:
    // set where the cause is known (an archive 7-Zip could not unpack); a failed download gives its own.
    std::string FailureReason;
    // The message with that line under it, naming the file; the message alone when no cause is known.
    // The reason is taken once.
    std::string WithFailureReason(const std::string& message);

    // ---- Windows version and file versions (src/inspect/windows_version.h; app/inspection_entries.cpp)
    void GetWindowsVersion(int32_t& major, int32_t& minor, bool& embedded, bool& is64bit, bool& server,
                           int32_t& servicePack);
    std::string GetFileVersionText(const std::string& fileName);
    std::string GetFullFileVersion(const std::string& fileName);

    // ---- previous installation and working folder (src/inspect/previous_install.h, source_folder.h)
    void LoadPreviousInstall();
    void GetSourceFolder();
    bool TrustedWorkingFolder(const std::string& folder);
    // True once GetSourceFolder has chosen a working folder of its own, which closing deletes.
    bool SourceFolderIsWorkingFolder = false;

    // ---- program files, local engine and kiosk (ProgramInstaller, src/install/program_files.h) ---------
    bool InstallProgram();
    // Before the run's first change: whether the drives the chosen programs' files go to (and the one that
    // keeps the aside copies) have room for them, by the lengths the update server announces; a shortage
    // is told with the drive and the room needed.
    bool RoomForTheRun();
    // Copies the downloaded files of the manifest from the source folder into the folders of their
    // categories below installFolder, registers the controls among them and copies the manual; false
    // (the operator told) at the first copy that fails.
    bool CopyProgramFiles(const std::vector<PresetFileEntry>& files, const std::string& installFolder);
    // Registers an ActiveX control; raises the error that ends the run when it cannot.
    void RegisterComLibrary(const std::string& file);
    // -1 no database service of the kind, 0 a MySQL service, 1 the product's own engine service.
    int MariaDBInstalled = -1;
    // The registry files (".reg") the program files step copied in this run, as full paths in copy
    // order; InstallEtc imports those in the install folder and no others.
    std::vector<std::string> CopiedRegistryFiles;

    // ---- database connection (src/services/database.cpp) --------------------------------------------
    // Opens the connection to this computer's default instance (Windows authentication, "master") unless
    // it is open; logs a failure under stepName + "-ConnectDB" and, with showError, shows one box.
    bool ConnectDB(const std::string& stepName, bool showError);
    // Closes the connection; true when it is closed afterwards.
    bool DisconnectDB(const std::string& stepName);

    // ---- database detection (DatabaseDetection, src/inspect/database_detection.h) -------------------
    int32_t GetServiceState(const std::string& serviceName);
    bool CheckMSSQLRunning();
    int32_t GetSqlServiceState();
    bool GetSqlServerVersion(bool full, TVersion& version);
    int32_t GetMariaDBServiceState();

    // ---- installed software (InventoryReader, src/inspect/installed_software.h) ----------------------
    // Records what the PC has and sets the database-engine row; full mode also logs the six lines.
    void GetInstalledPrograms(bool full);
    // The inventory's fields alone: no engine row, and (quiet) no log lines or boxes of the start-up.
    void ReadInventoryFields(bool full);
    // The program, VAN and engine rows as the start shows them for the PC as it is now (after a rollback).
    void ShowOptionsOfThePc();
    bool DotNet20Installed = false, DotNet35Installed = false, DotNet45Installed = false;
    TVersion JREVersion, InstallerVersion, IEVersion, SQLVersion;
    // The local default instance accepted a connection at start-up (only ever set to true).
    bool DBFileInstalled = false;

    // ---- self-update check (SelfUpdateCheck, src/inspect/self_update.h) -----------------------------
    // Announces a newer setup on the update server and ends the program; enables the close button.
    void SelfUpdate();

    // ---- start-up inspections (src/app/form_show.cpp) -----------------------------------------------
    // While the inspections run the install button does nothing and a close waits until they end.
    bool InspectionsRunning = false;
    bool CloseDeferred = false;
    // FormShow steps 16 to 18: the inventory, the database-file box unticked, the self-update check.
    void RunStartupInspections();

    // ---- registration with Windows (ConfigInstaller, ShortcutMaker, FirewallSetter: src/install/) -------
    // The last installation step: firewall rules, setup copy, uninstall entry, product values, the
    // store's Config.ini given back with its defaults, registration helpers and shortcuts.
    bool InstallConfig();
    // Makes a program's links on the common desktop and in a group of the common programs; true when
    // they were saved or the target does not exist.
    bool MakeLinkFile(const std::string& target, const std::string& arguments, const std::string& name,
                      const std::string& group, bool desktop, bool programGroup);
    // Deletes the first link to targetPath (a full path) on the desktop and in the programs tree, and
    // the program-group folders that this leaves empty.
    void RemoveShortcuts(const std::string& targetPath, bool desktop, bool programGroup);
    // Adds or removes the firewall rules of the programs in folder (empty: the install folder) and,
    // when adding, opens the local engine's port.
    void SetFirewall(const std::string& folder, bool add);

    // ---- prerequisites (PrerequisiteInstaller, src/install/prerequisite_installer.h) -------------------
    // Installs a missing .NET Framework of a kind (3: 3.5 SP1, 4: 4.5.2); true to go on.
    bool InstallDotNetFx(int kind);
    bool InstallInstaller();
    bool InstallPowerShell();

    // ---- restart and resume (src/app/resume_entries.cpp; the PC side in src/inspect/restart.cpp) ----------
    // Registers a copy of the setup to start once after the restart and saves the option choices.
    void SaveResumeState();
    // Restores saved choices (consuming them); true when an option string was restored.
    bool LoadResumeState();
    void ApplySavedOptions(const SavedOptions& options);
    // Announces the restart and asks Windows for it; the caller closes the window.
    void RestartWindows();
    // Runs the setup (and its package) under the Windows XP SP2 layer from their next start (6.x).
    void SetCompatibilityLayer();
    // The copy of the setup in a folder only administrators can write; nothing when it cannot be made.
    std::optional<std::string> MakeResumeCopy();
    // Removes that copy, leaving to the next start of Windows what is still running.
    void RemoveResumeCopy();
    // Set once this run has registered the setup to start after a restart.
    bool ResumeRegistered = false;
    // Shows the window before a resumed run installs from the start-up, so that the operator sees its
    // progress; set by the window, empty without one.
    std::function<void()> RevealWindow;

    // ---- offline bundle (BundleLayout, src/app/bundle_layout.h) -----------------------------------------
    // Makes the bundle of /layout with the progress panel showing, tells the dealer and closes.
    void MakeOfflineBundle();
    // Takes an offline bundle beside the setup as the update server (FormCreate).
    void UseBundleBesideProgram();

    // ---- store database file (DatabaseFileInstall, src/install/database_file.h) -----------------------
    bool InstallDBFile();

    // ---- VAN module (VanInstaller, src/install/van_installer.h) --------------------------------------
    bool InstallVanModule();

    // ---- fonts and extras (FontInstaller, ExtrasInstaller: src/install/fonts_extras_steps.h) ---------
    // Makes sure the two Korean fonts are there and turns on ClearType; always true.
    bool InstallFont();
    // The themes (XP), the remote-support control, the C++ 7.1 runtime, the manifest's registry files
    // and the TCP/IP parameters; always true.
    bool InstallEtc();

    // ---- uninstall (Uninstaller, src/uninstall/uninstaller.h; the folder guard in uninstall_guard.h) --------
    // Full form (vanOnly false): removes the installation in UninstallFolder (firewall rules, links,
    // controls, VAN files, the folder's content but a folder holding a database, product values, uninstall
    // entry), leaves files in use to TalvonaDel.bat and returns true. A folder that is not ours is refused
    // with nothing removed; ours in a drive root or system folder loses everything but its files.
    // VAN-only form: removes the files the installed-VAN record lists from the system folder and the
    // install-folder field's folder and deletes the record; returns true. When a file could not be
    // deleted (in use) it returns false, after the record was rewritten to its section line and the entries
    // that remain, the operator was told and the window closed; no batch is written.
    bool Uninstall(bool vanOnly);

    // ---- unattended installs (src/app/unattended.cpp) ----------------------------------------------------
    // How a run ended, for the exit code of an unattended run.
    enum class RunOutcome { None, Succeeded, Failed, Cancelled, BadAnswers, AlreadyRunning };
    // Set by FormCreate from /silent: no window is shown, every box goes to the log, questions take the
    // answer file's answer or its documented default.
    bool Silent = false;
    // The answer file's full path as given after /answers, and what it says (empty answers without one).
    std::string AnswerFilePath;
    Answers SilentAnswers;
    RunOutcome Outcome = RunOutcome::None;
    // Set by the step that has asked Windows to restart before the installation can go on (the resume
    // code's RestartWindows); an unattended run then ends with 3010.
    bool RestartRequested = false;
    // Set for a preflight: the run goes over a platform that records instead of acting (src/preflight/).
    bool Preflight = false;
    // Whether an outside installer left what the step looks for afterwards; a preflight runs no
    // installer and takes its effect as left (its report says that this was assumed).
    bool OutsideInstallerWorked(bool effectSeen) const { return effectSeen || Preflight; }
    // Whether the operator has asked to stop the run (closed the window or pressed 취소).
    bool CancelRequested() const { return Tag == 1 || Downloads.DownloadCancelled; }
    // The command line's arguments without /silent and /answers PATH.
    std::vector<std::string> SetupArguments();
    // Reads the switches and the answer file; false when they cannot be used (logged, exit code 87).
    bool ReadUnattendedInputs();
    // Puts the answer file's dealer name and telephone into the dealer fields (FormShow, after the presets).
    void ApplyDealerAnswers();
    // After FormShow in an unattended run: applies the answers through the option rules, presses the
    // install button and closes; does nothing when FormShow already ran a resumed installation.
    void RunUnattended();
    // The process's exit code: 0, 3010 (restart needed), 1602 (cancelled), 1603 (failed), 87 (bad
    // command line or answer file) for an unattended run; 0 for a run with the window.
    int ExitCode() const;
    // The arguments the resume entry (RunOnce) must carry after the program's path so that a restarted
    // unattended run stays unattended: /silent /answers "PATH"; none for a run with the window.
    std::vector<std::string> SilentResumeArguments() const;
    // The folder whose Log subfolder takes an unattended run's lines: the answer file's folder when it
    // names one the installation accepts, else the install folder, else a folder under %TEMP%.
    std::string UnattendedLogFolder();
    // The folder under %TEMP% whose Log subfolder takes the lines no install folder can: a removal's,
    // and an unattended run's until its folder is known.
    std::string FallbackLogFolder();
    // The log file the next line goes to; empty when the run keeps no log.
    std::string CurrentLogFile();
    // A line for the run's last box that says where the log went when its own folder took no more lines
    // (a full drive); empty when the log is where it belongs.
    std::string MovedLogLine();
    // Until the run first changes the PC its lines wait in the fallback log, so that a run that changes
    // nothing leaves nothing in the install folder (src/services/log_place.cpp). Called just before the
    // first change: the run's lines so far move into the install folder's Log, where the rest follow.
    void LogInInstallFolder();
    // After a rollback that left the PC as before the run: when the run made the install folder's Log
    // (or the install folder), the run's lines go back to the fallback log and those folders go.
    void LogBackToFallback();

private:
    bool PrepareInstallFolder();
    void BackUpConfiguration();
    void RestoreConfiguration(bool runSucceeded);
    bool RunInstallSteps();
    // Runs the steps with the install record kept; a failed or cancelled run is undone in reverse.
    bool RunRecordedSteps(bool folderReady);
    // The uninstall entry and the setup's copy it starts, written before the first file is placed.
    void WriteEarlyUninstallEntry();
    // An unattended run's choice on a check box, made as a click would; false (logged) when the PC
    // keeps the box from taking it.
    bool ChooseBox(TCheckBox& box, std::optional<bool> wanted, const std::string& key);
    bool ApplyAnswers();
    bool ConfigurationBackedUp = false;
    bool destroyed_ = false;
    std::string madeLogFolder_;  // the log folder last made or found, so that a line need not look again
    bool logInFallback_ = false;  // the log's own folder took no more lines: they go on in the fallback
    bool logInInstallFolder_ = false;  // the run has begun to change the PC: its log is the installation's
    std::string runLogLines_;          // this run's lines in the log file that holds them now, for a move
    std::vector<std::string> logMadeFolders_;  // the folders the run's log made in the install folder, deepest first
    // Appends whole lines to the log file, making its folder when it is missing; false when it fails.
    bool AppendLogLine(const std::string& fileName, const std::string& entry);
    // Moves this run's lines from the end of one log file to the end of another; false when they could
    // not be written there (they stay where they were).
    bool MoveRunLog(const std::string& from, const std::string& to);
    void BuildControls();
    void WireEvents();
    Platform& platform_;
};

}  // namespace talvona
