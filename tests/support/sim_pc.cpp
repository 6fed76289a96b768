/*
 * Builds a simulated PC in a temporary folder and runs the setup's form on it. Facts, registry
 * text, script and arguments gather in memory until Boot(), which the accessors call on first use,
 * writes the facts and registry out and creates the platform. Facts and registry text added after
 * that are not written. Files go straight to the host folder, so they can be placed before or
 * after boot.
 */
#include "support/sim_pc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/record_home.h"
#include "platform/sim/codepage.h"
#include "base/log_line.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::testing {

SimPc::SimPc() {
    std::string pattern = (fs::temp_directory_path() / "talvona-pc-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's writable buffer.
    folder_ = mkdtemp(pattern.data());
    fs::create_directories(fs::path(folder_) / "C" / "Windows" / "SysWOW64");
    fs::create_directories(fs::path(folder_) / "D");
    facts_["Windows"] = {{"Version", "10.0"}, {"Architecture", "x64"}, {"Language", "1042"}, {"CodePage", "949"}};
    facts_["Program"] = {{"Path", "C:\\Setup\\TalvonaSetup.exe"}, {"CurrentDirectory", "C:\\Setup"}};
    // The DLLs are created empty below and hold no version of their own, so it is stated here.
    facts_["FileVersions"] = {{"C:\\Windows\\SysWOW64\\kernel32.dll", "10.0.19041.1"},
                              {"C:\\Windows\\System32\\kernel32.dll", "10.0.19041.1"}};
    WriteFile("C:\\Windows\\SysWOW64\\kernel32.dll");
    WriteFile("C:\\Windows\\System32\\kernel32.dll");
    WriteFile("C:\\Setup\\TalvonaSetup.exe");
}

SimPc::~SimPc() {
    // The form was built on the platform, so it goes first. Both are reset here because members
    // are otherwise destroyed after this body, when the folder is already gone.
    form_.reset();
    platform_.reset();
    std::error_code ec;
    // TALVONA_KEEP_PC, set to any value, leaves the folder for a look after the test.
    if (std::getenv("TALVONA_KEEP_PC") == nullptr) fs::remove_all(folder_, ec);
}

SimPc& SimPc::Fact(const std::string& section, const std::string& key, const std::string& value) {
    facts_[section][key] = value;
    return *this;
}

// Boot() adds the file's header, so callers pass only key and value lines; these may come in
// separate calls, as each ends with a line break.
SimPc& SimPc::Registry(const std::string& regText) {
    registry_ += regText + "\r\n";
    return *this;
}

SimPc& SimPc::Script(const std::string& text) {
    script_ += text + "\n";
    return *this;
}

SimPc& SimPc::Args(std::vector<std::string> args) {
    args_ = std::move(args);
    // Tells an empty argument list from none: Boot() passes a pointer to the list in the first
    // case and null in the second.
    haveArgs_ = true;
    return *this;
}

namespace {

std::string HostOf(const std::string& pcFolder, const std::string& windowsPath) {
    sim::SimPaths paths(pcFolder);
    return paths.ToHost(paths.Canonical(windowsPath, "C:\\").value());
}

// RecordHomeOf() needs a platform to ask, so a temporary one with an empty script is opened over
// the PC's folder.
RecordHome HomeOn(const std::string& pcFolder, const std::string& folder) {
    sim::SimPlatform os(pcFolder, "");
    return RecordHomeOf(os, folder);
}

}  // namespace

std::string RecordPathOf(const std::string& pcFolder, const std::string& folder) {
    return HomeOn(pcFolder, folder).RecordFile();
}

std::string RecordOnHost(const std::string& pcFolder, const std::string& folder) {
    return HostOf(pcFolder, RecordPathOf(pcFolder, folder));
}

std::string AsideOnHost(const std::string& pcFolder, const std::string& folder) {
    return HostOf(pcFolder, ExcludeBackslash(HomeOn(pcFolder, folder).AsideFolder()));
}

// Before boot there is no platform to ask, so the path is mapped from the folder alone. That lets
// a test place files without booting the PC.
std::string SimPc::Host(const std::string& windowsPath) const {
    if (platform_) return platform_->HostPath(windowsPath);
    sim::SimPaths paths(folder_);
    return paths.ToHost(paths.Canonical(windowsPath, "C:\\").value());
}

void SimPc::WriteFile(const std::string& windowsPath, const std::string& bytes) {
    fs::path host = Host(windowsPath);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
}

// A missing file reads as empty; SetupLog() relies on this when one of its two logs does not
// exist.
std::string SimPc::ReadFile(const std::string& windowsPath) const {
    std::ifstream in(Host(windowsPath), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool SimPc::Exists(const std::string& windowsPath) const { return fs::exists(Host(windowsPath)); }

void SimPc::MakeDir(const std::string& windowsPath) { fs::create_directories(Host(windowsPath)); }

void SimPc::Boot() {
    // Later calls do nothing, so each accessor can call this first.
    if (platform_) return;
    std::string ini;
    for (const auto& [section, entries] : facts_) {
        ini += "[" + section + "]\n";
        for (const auto& [key, value] : entries) ini += key + "=" + value + "\n";
    }
    std::ofstream(fs::path(folder_) / "machine.ini", std::ios::binary) << ini;
    if (!registry_.empty()) {
        std::ofstream(fs::path(folder_) / "registry.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n" << registry_;
    }
    platform_ = std::make_unique<sim::SimPlatform>(folder_, script_, haveArgs_ ? &args_ : nullptr);
}

sim::SimPlatform& SimPc::Os() {
    Boot();
    return *platform_;
}

TSetupMainForm& SimPc::Form() {
    Boot();
    // The setup refuses to start without its update server's address: a test PC has one that no server
    // answers (port 9 on loopback), and a test that fetches points the form at its own server.
    const std::string settings = Settings::DefaultFile(*platform_);
    // The default is written only before the form is first made, and only where the test has put
    // no settings file of its own.
    if (!form_ && withSettings_ && !platform_->FileExists(settings)) {
        platform_->WriteFileBytes(settings, "[Settings]\r\nUpdateBaseUrl=http://127.0.0.1:9\r\n");
    }
    if (!form_) form_ = std::make_unique<TSetupMainForm>(*platform_);
    return *form_;
}

std::string SimPc::SetupLog(const std::string& installFolder) {
    const std::string waiting = LogFileName(Form().FallbackLogFolder() + "Log", Os().Now());
    return Os().FromAnsi(ReadFile(waiting) + ReadFile(LogFileName(installFolder + "Log", Os().Now())));
}

std::vector<std::string> SimPc::Journal() {
    Boot();
    return platform_->GetJournal().Lines();
}

std::vector<std::string> SimPc::JournalLines(const std::string& kind) {
    std::vector<std::string> lines;
    for (const std::string& line : Journal()) {
        // The space makes the kind match as a whole word: "box" does not pick up a line that
        // starts with "boxes".
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::string Cp949(const std::string& utf8) { return sim::ConvertFromUtf8(utf8, "CP949"); }

}  // namespace talvona::testing
