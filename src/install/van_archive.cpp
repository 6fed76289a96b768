// What a VAN package holds (7-Zip's technical listing), what the module step does with each of its files,
// and the installed-VAN record's text.
#include "install/van.h"

#include "base/text.h"

namespace talvona {

namespace {

// Whether an entry's path would land outside the folder it is unpacked into.
bool EscapingPath(const std::string& path) {
    // A path with a leading separator starts at a drive root or a network share instead of the
    // target folder.
    if (path.empty() || path[0] == '\\' || path[0] == '/') return true;
    if (path.find(':') != std::string::npos) return true;  // a drive ("C:") or a stream ("x:y")
    std::string part;
    // The added backslash closes the last part, so "a\.." is tested as "a" and then "..".
    for (char c : path + "\\") {
        if (c == '\\' || c == '/') {
            // Trimming makes a part such as ".. " count as ".." as well.
            if (Trim(part) == "..") return true;
            part.clear();
        } else {
            part += c;
        }
    }
    return false;
}

void AddTopEntry(ArchiveListing& listing, const std::string& path, bool folder) {
    const size_t cut = path.find_first_of("\\/");
    // Without a separator cut is npos, and substr then takes the whole path.
    const std::string name = path.substr(0, cut);
    // A path below a folder proves the folder: "DLL\x.dll" yields the folder "DLL" even if the
    // listing has no entry for it.
    const bool isFolder = folder || cut != std::string::npos;
    for (ArchiveTopEntry& entry : listing.top) {
        // Names that differ only in case are one entry, which keeps its first spelling, and once
        // marked as a folder it stays one.
        if (EqualsNoCase(entry.name, name)) {
            entry.folder = entry.folder || isFolder;
            return;
        }
    }
    listing.top.push_back({name, isFolder});
}

}  // namespace

ArchiveListing ParseSevenZipListing(const std::string& listing) {
    ArchiveListing result;
    bool inEntries = false;
    bool inEntry = false;
    std::string path;
    bool folder = false;
    // An entry's attribute lines follow its path line, so it can be stored only when the next path
    // or the end of the text is reached. The folder flag is reset here so that it does not pass to
    // the next entry.
    auto finishEntry = [&] {
        if (!inEntry) return;
        if (EscapingPath(path)) {
            // Only the first refused path is kept, and refused entries never enter the top list.
            if (result.refusedPath.empty()) result.refusedPath = path;
        } else {
            AddTopEntry(result, path, folder);
        }
        inEntry = false;
        folder = false;
    };
    for (const std::string& line : SplitLines(listing)) {
        if (!inEntries) {
            // The archive's own properties come first; its entries follow the dashed line.
            if (Trim(line) == "----------") inEntries = result.complete = true;
            continue;
        }
        if (line.rfind("Path = ", 0) == 0) {
            finishEntry();
            path = line.substr(7);
            inEntry = true;
        } else if (line.rfind("Attributes = ", 0) == 0) {
            // The prefix is 13 characters long, so index 13 is the first attribute letter; the
            // size test covers an empty value.
            folder = line.size() > 13 && line[13] == 'D';
        } else if (line.rfind("Folder = ", 0) == 0) {
            // This line can only set the flag, so "Folder = -" does not undo a D attribute read
            // before it.
            folder = folder || line.substr(9) == "+";
        }
    }
    // No path line follows the last entry, so it is stored here.
    finishEntry();
    return result;
}

VanEntryAction VanEntryActionOf(const std::string& name) {
    const std::string lower = LowerAscii(name);
    const size_t dot = lower.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : lower.substr(dot);
    if (extension == ".ocx") return VanEntryAction::RegisterControl;
    if (extension == ".reg") return VanEntryAction::ImportRegistry;
    // Tested after the extensions and anywhere in the name: "AxInterop.X.dll" matches, but
    // "Interop.X.ocx" is registered as a control.
    if (lower.find("interop.") != std::string::npos) return VanEntryAction::RemoveInterop;
    return VanEntryAction::None;
}

std::string VanRecordText(const std::string& packageBaseName, const std::vector<std::string>& names,
                          const std::vector<std::string>& placed) {
    if (packageBaseName.empty()) return "";
    std::string text = "[" + packageBaseName + "]\r\n";
    for (const std::string& name : names) text += name + "\r\n";
    for (const std::string& path : placed) text += path + "\r\n";
    return text;
}

bool KeepExistingSystemFile(bool protectedByWindows, std::optional<uint64_t> existingVersion,
                            std::optional<uint64_t> packageVersion) {
    if (protectedByWindows) return true;
    // With no existing version there is nothing to compare, so the package's file is written.
    if (!existingVersion) return false;
    // A package file without a version does not replace one that has it, and equal versions keep
    // the existing file. With 1.2 in place, 1.3 replaces it and 1.2 does not.
    return !packageVersion || *existingVersion >= *packageVersion;
}

}  // namespace talvona
