// A simulated PC in a fresh temporary folder, with one-line helpers to set facts, files, registry
// values and operator answers before the setup boots on it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/sim/sim_platform.h"

namespace talvona::testing {

class SimPc {
public:
    // A Korean Windows 10 x64 with drives C: and D: unless facts say otherwise.
    SimPc();
    ~SimPc();
    SimPc(const SimPc&) = delete;
    SimPc& operator=(const SimPc&) = delete;

    // Before boot: a machine.ini fact, a line of registry.reg (regedit text), the operator script.
    SimPc& Fact(const std::string& section, const std::string& key, const std::string& value);
    SimPc& Registry(const std::string& regText);
    SimPc& Script(const std::string& text);
    SimPc& Args(std::vector<std::string> args);
    // Leaves out the settings file that a test PC otherwise has beside the setup.
    SimPc& WithoutSettings() {
        withSettings_ = false;
        return *this;
    }

    // Any time: files on the PC's drives (Windows paths), created with their folders.
    void WriteFile(const std::string& windowsPath, const std::string& bytes = "");
    std::string ReadFile(const std::string& windowsPath) const;
    bool Exists(const std::string& windowsPath) const;
    void MakeDir(const std::string& windowsPath);

    sim::SimPlatform& Os();
    TSetupMainForm& Form();
    // Today's setup log of a run into an install folder (ending with a backslash), decoded from code page
    // 949: the lines that wait in the fallback log until the run first changes the PC (where a step tried
    // on its own keeps them all), then those of the install folder's log.
    std::string SetupLog(const std::string& installFolder);
    // The journal's lines so far.
    std::vector<std::string> Journal();
    // The journal lines of one kind ("box", "program", ...), in order.
    std::vector<std::string> JournalLines(const std::string& kind);
    const std::string& Folder() const { return folder_; }

private:
    void Boot();
    std::string Host(const std::string& windowsPath) const;
    std::string folder_;
    std::map<std::string, std::map<std::string, std::string>> facts_;
    std::vector<std::pair<std::string, std::string>> extraFacts_;
    std::string registry_;
    std::string script_;
    std::vector<std::string> args_;
    bool haveArgs_ = false;
    bool withSettings_ = true;
    std::unique_ptr<sim::SimPlatform> platform_;
    std::unique_ptr<TSetupMainForm> form_;
};

// The host paths of the install record the setup keeps for a folder (ending with a backslash) on the PC
// in pcFolder, and of its aside folder.
std::string RecordOnHost(const std::string& pcFolder, const std::string& folder);
std::string AsideOnHost(const std::string& pcFolder, const std::string& folder);
// The record's Windows path on that PC.
std::string RecordPathOf(const std::string& pcFolder, const std::string& folder);

// Encodes UTF-8 text in code page 949, as Korean Windows stores ANSI text.
std::string Cp949(const std::string& utf8);

}  // namespace talvona::testing
