// talvona-setup: runs the setup against a simulated PC folder and writes its registry back.
//   talvona-setup --pc DIR [--operator FILE] [--settings FILE] [-- setup arguments]
// Exits with the setup's own exit code (0, 3010, 1602, 1603, 87 in an unattended run; the shell sees its
// low eight bits, so the summary prints it in full); 2 for a wrong command line of this program and 3
// when the PC folder cannot be read or written.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/main_form.h"
#include "preflight/preflight_run.h"
#include "services/ini_file.h"
#include "platform/sim/codepage.h"
#include "host/sim/operator_driver.h"
#include "platform/sim/sim_platform.h"

namespace {

int Usage() {
    std::cerr << "usage: talvona-setup --pc DIR [--operator FILE] [--settings FILE] [-- setup arguments]\n";
    return 2;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw talvona::SetupError("cannot read " + path);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return talvona::sim::DecodeText(buffer.str(), "CP949");
}

// What the run found and left, for the dealer or tester reading the dry run.
void PrintSummary(const talvona::TSetupMainForm& form) {
    std::cout << "setup version: " << (form.VersionLabel.Caption.empty() ? "(none)" : form.VersionLabel.Caption) << "\n"
              << "windows: " << form.WindowsMajorVersion << "." << form.WindowsMinorVersion << " service pack "
              << form.WindowsServicePack << (form.Windows64bit ? ", 64-bit" : ", 32-bit")
              << (form.WindowsServer ? ", server" : "") << " (reported to the setup: " << form.WinCompMajorVersion << "."
              << form.WinCompMinorVersion << ")\n"
              << "folders: windows " << form.WindowsFolder << ", system " << form.SystemFolder << ", program files "
              << form.ProgramFilesFolder << "\n";
    if (!form.SetupFolderEdit.Text.empty()) std::cout << "install folder: " << form.SetupFolderEdit.Text << "\n";
    if (!form.SourceFolder.empty()) std::cout << "working folder: " << form.SourceFolder << "\n";
    if (form.UninstallMode) std::cout << "mode: uninstall of " << form.UninstallFolder << "\n";
    if (form.Silent) {
        std::cout << "window: not shown, unattended run" << (form.AnswerFilePath.empty() ? "" : " with " + form.AnswerFilePath)
                  << "\n";
    } else {
        std::cout << "window: " << (form.Terminated ? "not shown, the setup quit at start" : "shown, \"" + form.Caption + "\"")
                  << "\n";
    }
    // A Linux exit status keeps only the low eight bits (1603 arrives as 67): the code in full.
    std::cout << "setup exit code: " << form.ExitCode() << "\n";
    if (!form.UninstallMode && !form.Caption.empty()) {
        const char* services[] = {"none", "another MySQL or MariaDB service", "the product's own TalvoDB"};
        std::cout << "database engine row: " << (form.SQLEngineCheckBox.Checked() ? "ticked" : "unticked") << ", "
                  << (form.SQLEngineCheckBox.Enabled ? "free" : "locked")
                  << " (engine service: " << services[form.MariaDBInstalled + 1] << ")\n";
    }
}

// A preflight changes nothing: the PC folder is not written back, and the report is printed as well.
int RunPreflightOnPc(talvona::Platform& platform, const std::string& settingsFile) {
    const talvona::PreflightResult result = talvona::RunPreflight(platform, [&](talvona::TSetupMainForm& form) {
        if (settingsFile.empty()) return;
        form.Config.Apply(talvona::IniFile(ReadText(settingsFile)));
        form.Config.SourceFile = settingsFile;
        for (const std::string& secret : form.Config.Secrets()) form.Os().RegisterSecret(secret);
    });
    std::cout << result.reportText;
    std::cout << "preflight report: " << (result.reportFile.empty() ? "(not written)" : result.reportFile) << "\n"
              << "setup exit code: " << result.exitCode << "\n";
    return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pc, operatorFile, settingsFile;
    std::vector<std::string> setupArgs;
    bool haveArgs = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--pc" && i + 1 < argc) {
            pc = argv[++i];
        } else if (a == "--operator" && i + 1 < argc) {
            operatorFile = argv[++i];
        } else if (a == "--settings" && i + 1 < argc) {
            settingsFile = argv[++i];
        } else if (a == "--") {
            haveArgs = true;
            setupArgs.assign(argv + i + 1, argv + argc);
            break;
        } else {
            return Usage();
        }
    }
    if (pc.empty()) return Usage();
    try {
        std::string script = operatorFile.empty() ? "" : ReadText(operatorFile);
        talvona::sim::SimPlatform platform(pc, script, haveArgs ? &setupArgs : nullptr);
        if (haveArgs && talvona::PreflightRequested(setupArgs)) return RunPreflightOnPc(platform, settingsFile);
        // After a restart the setup asked for, this run is the next logon: Windows starts what RunOnce holds.
        const std::optional<std::string> resumed = platform.PlayLogon();
        if (platform.LoggedOn() && !resumed) {
            std::cout << "logon after the restart: no RunOnce entry starts the setup\n";
            return platform.Save() ? 0 : 3;
        }
        if (resumed) {
            std::cout << "logon after the restart: RunOnce starts " << *resumed << "\n";
            platform.StartAs(*resumed);
        }
        talvona::TSetupMainForm form(platform);
        if (!settingsFile.empty()) {
            form.Config.Apply(talvona::IniFile(ReadText(settingsFile)));
            form.Config.SourceFile = settingsFile;
            for (const std::string& secret : form.Config.Secrets()) platform.RegisterSecret(secret);
        }
        form.Start();
        if (!form.Terminated) talvona::sim::RunOperator(form, platform);
        form.FormDestroy();
        PrintSummary(form);
        if (platform.RestartRequested()) {
            std::cout << "restart: requested; run again with the same --pc for the next logon\n";
        }
        if (!platform.Save()) {
            std::cerr << "talvona-setup: cannot write " << pc << "/registry.reg\n";
            return 3;
        }
        // The run ends with the code a rollout tool reads, with the window or without.
        return form.ExitCode();
    } catch (const std::exception& e) {
        std::cerr << "talvona-setup: " << e.what() << "\n";
        return 3;
    }
    return 0;
}
