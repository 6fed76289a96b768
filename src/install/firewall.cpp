// SetFirewall: the firewall rules of the installed programs and the local engine's port, with netsh.
#include "install/firewall.h"

#include "product/registration.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "SetFirewall";
constexpr const char* kEngineServiceKey = "SYSTEM\\CurrentControlSet\\Services\\TalvoDB";
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The port used whenever the service entry, its defaults file or a valid port value in that file
// is not found.
constexpr int kDefaultPort = 3306;

}  // namespace

// Looks for framedyn.dll, which the older netsh needs, in three places. The Wbem copy counts only
// if the search path also names that folder; the last resort copies the cached file into the
// system folder, and the copy's result is the answer.
bool FirewallSetter::FirewallLibraryFound() {
    const std::optional<RegValue> path = Os().ReadValue({RegRoot::LocalMachine, kEnvironmentKey}, "Path");
    if (path && LowerAscii(path->text).find("\\system32\\wbem") != std::string::npos &&
        Os().FileExists(SystemFolder + "Wbem\\framedyn.dll")) {
        return true;
    }
    // netsh finds the library in the system folder whatever the search path says.
    if (Os().FileExists(SystemFolder + "framedyn.dll")) return true;
    const std::string cached = SystemFolder + "dllcache\\framedyn.dll";
    return Os().FileExists(cached) && CopyFile(kStep, cached, SystemFolder + "framedyn.dll");
}

// Follows the service's ImagePath to the defaults file it names, then reads port from that file's
// [client] section.
int FirewallSetter::LocalEnginePort() {
    const std::optional<RegValue> imagePath = Os().ReadValue({RegRoot::LocalMachine, kEngineServiceKey}, "ImagePath");
    if (!imagePath) return kDefaultPort;
    const std::optional<std::string> defaultsFile = DefaultsFileOf(imagePath->text);
    // A relative path would depend on the setup's current folder, so only an absolute path to an
    // existing file is read.
    if (!defaultsFile || LowerAscii(*defaultsFile).find(".ini") == std::string::npos ||
        !AbsoluteWindowsPath(*defaultsFile) || !Os().FileExists(*defaultsFile)) {
        return kDefaultPort;
    }
    const std::optional<IniFile> ini = IniFile::Load(Os(), *defaultsFile);
    if (!ini) return kDefaultPort;
    const std::string port = Trim(ini->ReadString("client", "port", ""));
    const std::optional<uint64_t> number = ParseUnsigned(port, 10, 65535);
    // Rejects 0 as well as text that does not parse. A missing or blank port falls back silently,
    // while a value such as "abc" is also logged.
    if (!number || *number < 1) {
        if (!port.empty()) {
            WriteLog(kStep, FormatText("%s 파일 [client] 섹션의 port 값이 잘못되었습니다: %s", {*defaultsFile, port}), true);
        }
        return kDefaultPort;
    }
    return static_cast<int>(*number);
}

void FirewallSetter::RunNetsh(const std::string& parameters) {
    // The result is not used, so a delete that finds no rule does not keep the following add from
    // running.
    ExecuteProgram(kStep, SystemProgramPath("netsh.exe"), parameters, "", false, true);
}

void FirewallSetter::SetFirewall(const std::string& folder, bool add) {
    // The folder ends up between double quotes in the netsh commands, where a quote of its own
    // would end the path early.
    if (folder.find('"') != std::string::npos || !AbsoluteWindowsPath(folder)) {
        WriteLog(kStep, FormatText("방화벽 규칙의 폴더가 올바르지 않습니다: %s", {folder}), true);
        return;
    }
    const std::string installFolder = IncludeBackslash(folder);
    // Windows major version 5 gets the older "netsh firewall" commands, later versions
    // "advfirewall".
    const bool legacy = WindowsMajorVersion == 5;
    if (legacy && !FirewallLibraryFound()) {
        ErrBox("Microsoft Windows 방화벽 환경이 잘못되어 방화벽 해제를 할 수 없습니다.\r"
               "프로그램과 데이터베이스가 한 PC에서 돌아가는 경우가 아니라면 Windows 방화벽을 해제하여 주십시오.",
               kStep);
    }
    if (add && engine_) {
        for (const std::string& command : PortRuleCommands(legacy, LocalEnginePort())) RunNetsh(command);
    }
    for (const FirewallProgram& program : FirewallPrograms()) {
        const std::string path = installFolder + program.file;
        // Removal skips both checks, so rules also go for programs that were not chosen or whose
        // files are already deleted.
        if (add) {
            const bool chosen = program.pos ? pos_ : back_;
            if (!chosen || !Os().FileExists(path)) continue;
        }
        for (const std::string& command : ProgramRuleCommands(add, legacy, path, program.ruleName)) RunNetsh(command);
    }
}

}  // namespace talvona
