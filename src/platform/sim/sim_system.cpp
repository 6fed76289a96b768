// The simulated PC's system facts from machine.ini, its clock and its ANSI code page.
#include "platform/sim/sim_platform.h"

#include <chrono>

#include "platform/sim/codepage.h"
#include "platform/sim/sim_http.h"
#include "base/text.h"

namespace talvona::sim {

// ReportedVersion lets the PC report another version than its real one; without it, Version is
// used. WindowsMajor reads Version alone, so what is installed doesn't follow the reported number.
std::optional<OsVersionReport> SimPlatform::QueryOsVersion() {
    std::string reported = Fact("Windows", "ReportedVersion", Fact("Windows", "Version", "10.0"));
    if (LowerAscii(reported) == "none") return std::nullopt;
    OsVersionReport report;
    // Text that can't be parsed counts as 10.0. The build is optional: "5.1" gives major 5, minor
    // 1 and build 0.
    const std::vector<uint32_t> numbers = ParseDottedNumbers(reported, 2, 3).value_or(std::vector<uint32_t>{10, 0});
    report.major = numbers[0];
    report.minor = numbers[1];
    report.build = numbers.size() > 2 ? numbers[2] : 0;
    report.platformId = static_cast<uint32_t>(FactNumber("Windows", "PlatformId", 2, 10, UINT32_MAX));
    report.servicePackMajor = static_cast<uint32_t>(FactNumber("Windows", "ServicePack", 0, 10, UINT32_MAX));
    report.productType = static_cast<uint32_t>(FactNumber("Windows", "ProductType", 1, 10, UINT32_MAX));
    report.suiteMask = static_cast<uint32_t>(FactNumber("Windows", "SuiteMask", 0, 0, UINT32_MAX));
    return report;
}

// The numbers are those of wProcessorArchitecture in the SYSTEM_INFO of Windows. An unknown name
// counts as x86, and "none" makes the query give no answer.
std::optional<uint16_t> SimPlatform::NativeArchitecture() {
    std::string arch = LowerAscii(Fact("Windows", "Architecture", "x86"));
    if (arch == "none") return std::nullopt;
    if (arch == "x64" || arch == "amd64") return uint16_t{9};
    if (arch == "ia64") return uint16_t{6};
    return uint16_t{0};
}

uint16_t SimPlatform::DefaultLanguage() {
    return static_cast<uint16_t>(FactNumber("Windows", "Language", 1042, 0, UINT16_MAX));
}

std::string SimPlatform::ComputerName() { return Fact("Windows", "ComputerName", "POS-PC"); }
// After StartAs the program of the logon command replaces the path from machine.ini.
std::string SimPlatform::ProgramPath() {
    return startedAs_.empty() ? Fact("Program", "Path", "C:\\Setup\\TalvonaSetup.exe") : startedAs_;
}
std::string SimPlatform::CommandLine() { return commandLine_; }
std::string SimPlatform::CurrentDirectory() {
    // A program that Windows starts at logon runs in the system folder.
    if (!startedAs_.empty()) return GetSpecialFolder(SpecialFolder::Windows) + "\\System32";
    // Without a fact of its own, the current folder is the one the program lies in.
    return Fact("Program", "CurrentDirectory", ExcludeBackslash(ExtractFilePath(ProgramPath())));
}

// Like QueryOsVersion, this falls back to 10 when the version can't be parsed.
int SimPlatform::WindowsMajor() const {
    const std::optional<std::vector<uint32_t>> numbers = ParseDottedNumbers(Fact("Windows", "Version", "10.0"), 2, 3);
    return numbers ? static_cast<int>((*numbers)[0]) : 10;
}

LocalTime SimPlatform::Now() {
    // A clock that has been set replaces the host's time entirely, milliseconds included.
    if (clock_) return clock_();
    auto now = std::chrono::system_clock::now();
    LocalTime time = HostLocalTime(std::chrono::system_clock::to_time_t(now));
    // HostLocalTime gets a time_t, which is converted without the milliseconds here, so they are
    // taken from the same instant: 1234567 ms since the epoch gives 567.
    time.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return time;
}

// FromAnsi reads the same CodePage fact, so both directions use one code page, CP949 by default.
std::string SimPlatform::ToAnsi(const std::string& utf8) {
    return ConvertFromUtf8(utf8, "CP" + Fact("Windows", "CodePage", "949"));
}

std::string SimPlatform::FromAnsi(const std::string& ansi) {
    return DecodeToUtf8(ansi, "CP" + Fact("Windows", "CodePage", "949"));
}

std::string SimPlatform::SystemMessageText(uint32_t code) { return KoreanSystemMessage(code); }

}  // namespace talvona::sim
