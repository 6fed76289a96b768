// The rules of the card-payment (VAN) module as data and pure functions: package names, the Visual C++
// runtimes the modules need, each operator's module and virtual-terminal actions, the archive listing and
// the installed-VAN record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvona {

class Platform;

// ---- package names (src/install/van_packages.cpp) ---------------------------------------------------------

// The installed-VAN record's file name after the system folder.
inline constexpr const char* kVanRecordName = "VelmoraVANList.ini";
// The key and value of the setup-kind marker (HKEY_LOCAL_MACHINE); -1 marks this general setup.
inline constexpr const char* kSetupKindKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Audio";
inline constexpr const char* kSetupKindValue = "ORV";

// The package file of an operator: its module package (base name from the "VAN" lists when they are of
// equal length and map the short name, compared without regard to case, to a non-empty value) or, with
// vcat, its virtual-terminal package; the base name followed by ".7z".
std::string GetVanPackageName(const std::string& shortName, bool vcat, const std::vector<std::string>& vanList,
                              const std::vector<std::string>& vanFile);
// Whether a package file name is one plain file name that may be fetched, unpacked and recorded: no
// folder, drive, stream, quote, wildcard or device name.
bool SafeVanPackageName(const std::string& packageName);

// Where an operator's module package is unpacked: the install folder, or its "DLL" folder for JTNET.
std::string VanModuleFolder(int vanOrdinal, const std::string& installFolder);
// Where an operator's virtual-terminal package is unpacked: "C:\KOVAN\" for KOVAN, else the install folder.
std::string VanVCatFolder(int vanOrdinal, const std::string& installFolder);

// One setup program of a virtual-terminal package (the KICC reader program is asked for first).
struct VCatProgram {
    std::string file;        // in the virtual-terminal folder
    std::string parameters;
    bool shown = false;
    bool deleteAfter = false;
    bool withTitle = true;   // shows the virtual-terminal title while it runs
    bool askFirst = false;   // only when the operator says the store uses the ED-946/ED-947 reader
};
// The setup programs an operator's virtual-terminal package runs, in order.
std::vector<VCatProgram> VanVCatPrograms(int vanOrdinal);

// ---- runtimes (src/install/van_runtimes.cpp) ----------------------------------------------------------------

// A runtime package the modules need: installed when none of its products' packed codes is installed.
struct VanRuntime {
    std::string package;  // in the common folder
    std::string parameters;
    std::vector<std::string> products;
};
// The runtime rows that apply to an operator on a Windows version, in installing order (rows 4 and 5
// belong to JTNET; row 4 only on Windows 6.x).
std::vector<VanRuntime> VanRuntimes(int vanOrdinal, int32_t windowsMajor, int32_t windowsMinor, bool windows64bit);
// Whether Windows Installer knows a product by its packed code: its key under
// HKLM\SOFTWARE\Classes\Installer\Products holds "ProductName". Read in the 64-bit view on 64-bit
// Windows, where the 32-bit view is redirected away from the products' keys.
bool IsMsiProductInstalled(Platform& os, const std::string& packedCode, bool windows64bit);

// ---- archive listing and record (src/install/van_archive.cpp) ---------------------------------------------

// A top-level entry of a package: a file or a folder.
struct ArchiveTopEntry {
    std::string name;
    bool folder = false;
};
// What 7-Zip's technical listing ("l -slt") says about a package.
struct ArchiveListing {
    std::vector<ArchiveTopEntry> top;  // in listing order, each name once
    std::string refusedPath;           // the first entry that would land outside the target folder
    bool complete = false;             // the entry list was found at all
};
// Reads a technical listing: the entries after the "----------" line, each a "Path = " line; refuses
// a path with a ".." part, a leading separator, a drive or a stream (any ':').
ArchiveListing ParseSevenZipListing(const std::string& listing);

// What the module step does with a top-level file of its package, tested by the exact extension.
enum class VanEntryAction { None, RegisterControl, ImportRegistry, RemoveInterop };
VanEntryAction VanEntryActionOf(const std::string& name);

// The record's text (before conversion to the ANSI code page): the section line of the package's base
// name, one line per name written into the system folder, then one line per file placed in the module
// folder, as its full path; each line ended by CR LF; empty without a package.
std::string VanRecordText(const std::string& packageBaseName, const std::vector<std::string>& names,
                          const std::vector<std::string>& placed = {});

// Whether a file the package would write into the system folder must be left as it is: it belongs to
// Windows (protected), or its version is the package's or newer. Versions are (ms << 32 | ls).
bool KeepExistingSystemFile(bool protectedByWindows, std::optional<uint64_t> existingVersion,
                            std::optional<uint64_t> packageVersion);

}  // namespace talvona
