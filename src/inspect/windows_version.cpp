// The Windows version the setup runs on, and the version texts of files.
#include <cstdio>

#include "inspect/windows_version.h"

#include "base/version_text.h"
#include "platform/platform.h"

namespace talvona {
namespace {

constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kWorkstation = 1;
constexpr uint32_t kSuiteEmbeddedNt = 0x0040;
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint16_t kArchitectureIa64 = 6;

}  // namespace

WindowsVersionFacts ReadWindowsVersion(Platform& os, const std::string& systemFolder) {
    WindowsVersionFacts facts;
    // These references alias the fields of facts, so each return below hands back whatever has
    // been assigned up to that point.
    int32_t& major = facts.major;
    int32_t& minor = facts.minor;
    int32_t& servicePack = facts.servicePack;
    bool& embedded = facts.embedded;
    bool& is64bit = facts.is64bit;
    bool& server = facts.server;
    const std::optional<OsVersionReport> report = os.QueryOsVersion();
    major = report ? static_cast<int32_t>(report->major) : 0;
    minor = report ? static_cast<int32_t>(report->minor) : 0;
    embedded = is64bit = server = false;
    servicePack = 0;
    // Without a report the version stays 0.0. Other platforms and versions before 5 keep the
    // queried numbers, but reportedMajor and reportedMinor stay unset and the flags false.
    if (!report || report->platformId != kPlatformNt || report->major < 5) return facts;

    major = static_cast<int32_t>(report->major);
    minor = static_cast<int32_t>(report->minor);
    servicePack = static_cast<int32_t>(report->servicePackMajor);
    // Saved before kernel32.dll's version replaces major and minor, so a caller can compare the
    // two. If the query says 5.1 and the file says 10.0, the reported pair is 5 and 1 while major
    // and minor become 10 and 0.
    facts.reportedMajor = major;
    facts.reportedMinor = minor;

    // The real version is that of kernel32.dll: the version query may be under a compatibility layer.
    const std::string kernel = systemFolder + "kernel32.dll";
    // Only major and minor are replaced; the service pack, product type and suite mask still come
    // from the query. If the file is missing, the queried version stands.
    if (os.FileExists(kernel)) {
        const std::string v = FileVersionText(os, kernel);
        const size_t dot = v.find('.');
        if (!v.empty() && dot != std::string::npos) {
            major = TextToInt(v.substr(0, dot));
            minor = TextToInt(v.substr(dot + 1));
        }
    }
    // This must follow the kernel32.dll step: the corrected major picks the branch, so a system
    // reported as 5.1 but really 10.0 is judged by its product type.
    if (major >= 6) {
        server = report->productType != kWorkstation;
    } else if (major == 5) {
        server = minor == 2;
    }
    is64bit = Is64BitWindows(os);
    embedded = (report->suiteMask & kSuiteEmbeddedNt) != 0;
    return facts;
}

bool Is64BitWindows(Platform& os) {
    const std::optional<uint16_t> arch = os.NativeArchitecture();
    // An architecture that cannot be determined counts as not 64-bit.
    return arch && (*arch == kArchitectureAmd64 || *arch == kArchitectureIa64);
}

std::string FileVersionText(Platform& os, const std::string& fileName) {
    if (!os.FileExists(fileName)) return "";
    // The high 16 bits are the major number and the low 16 the minor, so 0x000A0000 gives "10.0".
    // The all-ones fallback produces "65535.65535", which keeps a file without a version distinct
    // from a missing one.
    const uint32_t ms = os.GetFileVersion(fileName).value_or(FileVersion{0xFFFFFFFFu, 0xFFFFFFFFu}).ms;
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF);
}

std::string FullFileVersion(Platform& os, const std::string& fileName) {
    const std::optional<FileVersion> v = os.GetFileVersion(fileName);
    if (!v) return "";
    char text[64];
    // The precisions are minimum digit counts: they pad with zeros and never cut, so 12345 in the
    // first place prints in full. Each number is at most 65535, so the longest text is 23
    // characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.04d.%.02d.%.02d.%d", static_cast<int>(v->ms >> 16),
                  static_cast<int>(v->ms & 0xFFFF), static_cast<int>(v->ls >> 16), static_cast<int>(v->ls & 0xFFFF));
    return text;
}

}  // namespace talvona
