// Writes collected facts as a simulated PC folder (docs/pc-folder.md), so that the maker's engineers can
// replay a store's situation with talvona-setup --pc.
#include <cstdio>

#include "platform/reg_value_data.h"
#include "preflight/collecting_platform.h"
#include "preflight/dry_run_platform.h"
#include "base/text.h"

namespace talvona {
namespace {

// Pads to eight lower-case digits, so 255 becomes 000000ff, as a dword in a .reg file is written.
// The buffer of 16 has room for the eight digits and the closing zero.
std::string Hex8(uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", n);
    return text;
}

// The UTF-16LE bytes of UTF-8 text, as regedit's hex(2) and hex(7) hold them.
std::string Utf16Le(const std::string& utf8) {
    std::string out;
    // Appends one 16-bit unit with its low byte first: 0x20AC goes out as AC 20.
    auto unit = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    // Each pass decodes one code point. The bytes E2 82 AC give 0x02, then 0x82, then 0x20AC. A
    // sequence cut off by the end of the text is decoded from the bytes it has, and the step by
    // len then ends the loop.
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t len = 1;
        // Tested from the longest form down, because a lead byte of 0xF0 or more would pass the
        // two lower tests as well.
        if (c >= 0xF0) cp = c & 0x07, len = 4;
        else if (c >= 0xE0) cp = c & 0x0F, len = 3;
        else if (c >= 0xC0) cp = c & 0x1F, len = 2;
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        // Code points above 0xFFFF take a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Puts a backslash before every backslash and quote, so that C:\App is written as "C:\\App" and a
// quote inside the text does not end it.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += (c == '\\' || c == '"') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Builds one line of a .reg file. An empty name means the key's default value, which that format
// writes as a bare @ without quotes.
std::string RegLine(const std::string& name, const RegValue& value) {
    const std::string left = name.empty() ? "@" : Quoted(name);
    switch (value.type) {
        case RegType::Dword: return left + "=dword:" + Hex8(value.number);
        // The two zero bytes are the UTF-16 terminator, which belongs to the stored data of this
        // type.
        case RegType::ExpandString: return left + "=hex(2):" + HexText(Utf16Le(value.text) + std::string(2, '\0'), ",");
        // Each line carries its own terminator and one more ends the list: the lines a and b
        // become 61 00 00 00 62 00 00 00 00 00.
        case RegType::MultiString: {
            std::string bytes;
            for (const std::string& line : value.lines) bytes += Utf16Le(line) + std::string(2, '\0');
            return left + "=hex(7):" + HexText(bytes + std::string(2, '\0'), ",");
        }
        case RegType::Binary: return left + "=hex:" + HexText(value.bytes, ",");
        // These types have no keyword of their own in a .reg file, so the type number goes into
        // the parentheses in hexadecimal: number 11 gives hex(b): before the raw bytes.
        case RegType::Qword:
        case RegType::Other: {
            char type[16];
            std::snprintf(type, sizeof type, "hex(%x):", RegTypeNumber(value));
            return left + "=" + type + HexText(RegDataOf(value), ",");
        }
        case RegType::String: break;
    }
    return left + "=" + Quoted(value.text);
}

// Works in two passes over one map: first the keys seen to exist, then the values read, so that a
// key without values still gets its section. Lines end in CRLF throughout.
std::string RegistryText(const CollectedFacts& facts, bool windows64) {
    std::map<std::string, std::vector<std::string>> keys;  // sorted by name, as regedit writes them
    // The lookup alone creates an entry with no lines, which is enough for an empty section below.
    for (const auto& [id, key] : facts.keys) keys[RegKeyName(key, windows64)];
    for (const auto& [id, entry] : facts.values) {
        std::vector<std::string>& lines = keys[RegKeyName(entry.first, windows64)];
        for (const auto& [name, value] : entry.second) lines.push_back(RegLine(name, value));
    }
    std::string text = "Windows Registry Editor Version 5.00\r\n";
    for (const auto& [name, lines] : keys) {
        text += "\r\n[" + name + "]\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
    }
    return text;
}

// Gives the words used in the [Drives] section; a type without a word of its own comes out as
// unknown.
const char* DriveTypeName(DriveType type) {
    switch (type) {
        case DriveType::Fixed: return "fixed";
        case DriveType::Removable: return "removable";
        case DriveType::Remote: return "remote";
        case DriveType::CdRom: return "cdrom";
        case DriveType::RamDisk: return "ramdisk";
        default: break;
    }
    return "unknown";
}

// Takes the description of Windows, the folders and the drives' state from os at the moment of
// writing, and the rest from facts. The sections are plain appended text, so a line belongs to the
// last header written before it.
std::string MachineText(Platform& os, const CollectedFacts& facts) {
    std::string t = "; Collected by the setup's /collect: the facts it read of " + os.ComputerName() +
                    ", without the store's data or passwords.\r\n[Windows]\r\n";
    if (const std::optional<OsVersionReport> v = os.QueryOsVersion()) {
        const std::string version = std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->build);
        t += "Version=" + version + "\r\nReportedVersion=" + version + "\r\nServicePack=" + std::to_string(v->servicePackMajor) +
             "\r\nProductType=" + std::to_string(v->productType) + "\r\nSuiteMask=0x" + Hex8(v->suiteMask) +
             "\r\nPlatformId=" + std::to_string(v->platformId) + "\r\n";
    } else {
        t += "ReportedVersion=none\r\n";
    }
    const std::optional<uint16_t> arch = os.NativeArchitecture();
    // The numbers are Windows' processor architecture codes. Any number other than 9 and 6 is
    // written as x86, and none stands for a PC that gave no answer.
    t += std::string("Architecture=") + (!arch ? "none" : *arch == 9 ? "x64" : *arch == 6 ? "ia64" : "x86") + "\r\n";
    t += "Language=" + std::to_string(os.DefaultLanguage()) + "\r\nComputerName=" + os.ComputerName() + "\r\n";
    if (facts.serviceManagerUnavailable) t += "ServiceManager=unavailable\r\n";
    t += "[Folders]\r\n";
    const std::pair<const char*, SpecialFolder> folders[] = {
        {"Windows", SpecialFolder::Windows}, {"SystemX86", SpecialFolder::SystemX86}, {"ProgramFiles", SpecialFolder::ProgramFiles},
        {"CommonDesktop", SpecialFolder::CommonDesktop}, {"CommonPrograms", SpecialFolder::CommonPrograms},
        {"Fonts", SpecialFolder::Fonts}, {"Temp", SpecialFolder::Temp}, {"ProgramFilesNative", SpecialFolder::ProgramFilesNative},
        {"CommonAppData", SpecialFolder::CommonAppData}, {"Profiles", SpecialFolder::Profiles}, {"Profile", SpecialFolder::Profile}};
    for (const auto& [name, folder] : folders) t += std::string(name) + "=" + os.GetSpecialFolder(folder) + "\r\n";
    t += "[Program]\r\nPath=" + os.ProgramPath() + "\r\nCurrentDirectory=" + os.CurrentDirectory() + "\r\n[Drives]\r\n";
    for (const std::string& root : facts.drives) {
        const DriveType type = os.GetDriveType(root);
        if (type == DriveType::NoRootDir) continue;
        const std::optional<int64_t> free = os.FreeBytes(root);
        t += root.substr(0, 1) + "=" + DriveTypeName(type) + " " + (free ? std::to_string(*free) : "-") + "\r\n";
    }
    t += "[FileVersions]\r\n";
    // Each half of a version packs two 16-bit numbers, the higher one first: ms 0x00060001 and ls
    // 0x00020003 are written as 6.1.2.3.
    for (const auto& [path, v] : facts.versions) {
        t += path + "=" + std::to_string(v.ms >> 16) + "." + std::to_string(v.ms & 0xFFFF) + "." + std::to_string(v.ls >> 16) +
             "." + std::to_string(v.ls & 0xFFFF) + "\r\n";
    }
    // Files collected without their content, with the size and SHA-256 the run compared on the PC.
    t += "[CollectedFiles]\r\n";
    for (const auto& [path, digest] : facts.digests) {
        const auto kept = facts.files.find(path);
        // A file whose bytes were kept can be measured and hashed from the copy, so only those
        // written empty need a line here.
        if (kept != facts.files.end() && !kept->second.empty()) continue;
        t += path + "=" + std::to_string(digest.first) + " " + digest.second + "\r\n";
    }
    // Indexed by the service state number, 1 to 7. The empty text at 0 keeps the positions
    // aligned; the range test below keeps state 0 and unexpected numbers out of the array.
    const char* states[] = {"", "stopped", "start-pending", "stop-pending", "running", "continue-pending", "pause-pending", "paused"};
    t += "[Services]\r\n";
    for (const auto& [name, state] : facts.services) {
        if (state >= 1 && state <= 7) t += name + "=" + states[state] + "\r\n";
    }
    t += "[OpenWindows]\r\n";
    for (const std::string& window : facts.windows) t += window + "=closes\r\n";
    t += "[ProtectedFiles]\r\n";
    for (const std::string& path : facts.protectedFiles) t += path + "=\r\n";
    return t;
}

// The folder of the collected PC that holds a Windows path: C:\X is <folder>\C\X, \\server\share\X is
// <folder>\UNC\server\share\X; empty for a path of no drive.
std::string Inside(const std::string& folder, const std::string& path) {
    // The letter is upper-cased so that c:\Temp and C:\Temp land in the same place: with the
    // folder D:\Pc both become D:\Pc\C\Temp.
    if (path.size() >= 2 && path[1] == ':') return folder + "\\" + UpperAscii(path.substr(0, 1)) + path.substr(2);
    if (path.rfind("\\\\", 0) == 0) return folder + "\\UNC\\" + path.substr(2);
    return "";
}

// Creates missing parents first, by calling itself on the part before the last backslash. An
// existing folder counts as success, so calling it again for the same path is harmless.
bool MakeFolders(Platform& os, const std::string& path) {
    const std::string folder = ExcludeBackslash(path);
    if (folder.empty() || os.DirectoryExists(folder)) return true;
    const size_t slash = folder.rfind('\\');
    // A backslash at index 2 follows the drive letter, and the climb stops there: C:\A\B calls
    // itself for C:\A, which is then created directly.
    if (slash != std::string::npos && slash > 2 && !MakeFolders(os, folder.substr(0, slash))) return false;
    return os.CreateDirectory(folder) || os.DirectoryExists(folder);
}

// The first line marks the text as a link, since the file it goes into bears the link's own name.
std::string LinkText(const ShellLink& link) {
    return "#!talvona-link\r\ntarget=" + link.target + "\r\narguments=" + link.arguments + "\r\nworkingfolder=" +
           link.workingFolder + "\r\ndescription=" + link.description + "\r\nicon=" + link.iconFile + "," +
           std::to_string(link.iconIndex) + "\r\n";
}

}  // namespace

// Returns an empty string on success and otherwise the path with the reason. The checks come
// before the first write, so a refused folder leaves the disk untouched.
std::string WriteCollectedPc(Platform& os, const CollectedFacts& facts, const std::string& folderGiven) {
    const std::string folder = ExcludeBackslash(folderGiven);
    if (os.DirectoryExists(folder) || os.FileExists(folder)) return folder + ": already exists; give a new folder";
    // The setup runs as administrator: a folder reached through a junction or link at any level could
    // put the collection somewhere its name does not say (a system folder).
    if (os.ReachedThroughLink(folder)) {
        return folder + ": reached through a junction or symbolic link; give a new folder on a plain path";
    }
    if (!MakeFolders(os, folder)) return folder + ": " + os.SystemMessage(os.LastError());
    const std::string bom = "\xEF\xBB\xBF";
    // The second write is tried only if the first succeeded, so LastError below belongs to the one
    // that failed. Both files start with a UTF-8 byte order mark.
    if (!os.WriteFileBytes(folder + "\\machine.ini", bom + MachineText(os, facts)) ||
        !os.WriteFileBytes(folder + "\\registry.reg", bom + RegistryText(facts, os.NativeArchitecture().value_or(0) == 9))) {
        return folder + ": " + os.SystemMessage(os.LastError());
    }
    // Gives a drive its folder even when nothing on it was collected.
    for (const std::string& drive : facts.drives) MakeFolders(os, Inside(folder, drive));
    for (const std::string& sub : facts.folders) {
        const std::string target = Inside(folder, sub);
        if (!target.empty() && !MakeFolders(os, target)) return target + ": " + os.SystemMessage(os.LastError());
    }
    // A copy, because the facts are constant and links have to replace the empty entries noted
    // under the same paths.
    std::map<std::string, std::string> files = facts.files;
    for (const auto& [path, link] : facts.links) files[path] = LinkText(link);
    for (const auto& [path, bytes] : files) {
        const std::string target = Inside(folder, path);
        if (target.empty()) continue;
        // The parent is made here as well, since a file can have been read without its folder ever
        // being asked about.
        if (!MakeFolders(os, ExtractFilePath(target)) || !os.WriteFileBytes(target, bytes)) {
            return target + ": " + os.SystemMessage(os.LastError());
        }
    }
    return "";
}

}  // namespace talvona
