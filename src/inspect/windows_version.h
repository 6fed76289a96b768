// The Windows version the setup runs on and the version texts of files, read through the platform
// (src/inspect/windows_version.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvona {

class Platform;

struct WindowsVersionFacts {
    // The real version (kernel32.dll's on Windows NT 5 and later), its service pack and kind.
    int32_t major = 0, minor = 0, servicePack = 0;
    bool embedded = false, is64bit = false, server = false;
    // The version the version query reported, perhaps under a compatibility layer; only on Windows NT
    // 5 and later.
    std::optional<int32_t> reportedMajor, reportedMinor;
};

// The facts of the running Windows; systemFolder (with a trailing backslash) holds kernel32.dll.
WindowsVersionFacts ReadWindowsVersion(Platform& os, const std::string& systemFolder);
// Whether the native architecture the platform reports is a 64-bit Windows (x64, Itanium), where the
// 32-bit setup runs under WoW64.
bool Is64BitWindows(Platform& os);
// "major.minor" of a file's version resource ("65535.65535" without one); empty for a missing file.
std::string FileVersionText(Platform& os, const std::string& fileName);
// The file's whole version as "0012.03.04.5"; empty without a version resource.
std::string FullFileVersion(Platform& os, const std::string& fileName);

}  // namespace talvona
