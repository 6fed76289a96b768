/*
 * Builds a simulated Windows PC from its host folder and keeps the state that the other operations
 * consult. The constructor loads the facts first, then the registry, the operator script and the
 * command line, and last creates folders and applies the per-file, service and window settings.
 * Paths marked in use or read-only are stored canonical and in lower case, and the lookups
 * lower-case their argument to match. Save turns the registry in memory back into registry.reg.
 */
#include "platform/sim/sim_platform.h"

#include <filesystem>

#include "platform/sim/codepage.h"
#include "platform/sim/host_files.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {

SimPlatform::SimPlatform(const std::string& pcFolder, const std::string& operatorScriptText,
                         const std::vector<std::string>* arguments)
    : pc_(pcFolder), paths_(pcFolder), journal_((fs::path(pcFolder) / "journal.log").string()) {
    // The facts come first because nearly every later step reads them: the code page for
    // registry.reg, the program path, the drives and the sections below.
    LoadMachine();
    CheckFacts();

    if (auto regBytes = ReadHostFile(fs::path(pc_) / "registry.reg")) {
        // The bytes FF FE are the UTF-16 little-endian byte order mark; the size test keeps a file
        // of fewer than two bytes from being indexed. Save uses the flag to write UTF-16 again.
        registryUtf16_ = regBytes->size() >= 2 && static_cast<unsigned char>((*regBytes)[0]) == 0xFF &&
                         static_cast<unsigned char>((*regBytes)[1]) == 0xFE;
        std::string text = DecodeText(*regBytes, "CP" + Fact("Windows", "CodePage", "949"));
        std::string error;
        if (!registry_.Import(text, "CP" + Fact("Windows", "CodePage", "949"), error)) {
            throw SetupError((fs::path(pc_) / "registry.reg").string() + ": " + error +
                             UndecodableNote(*regBytes, "CP" + Fact("Windows", "CodePage", "949")));
        }
        // An empty file has no first line, hence the test before indexing. Save compares this
        // trimmed header with REGEDIT4 to choose the format.
        std::string first = Trim(SplitLines(text).empty() ? "" : SplitLines(text)[0]);
        registryHeader_ = first;
    }
    std::string error;
    if (!script_.Parse(operatorScriptText, error)) throw SetupError(error);

    // A non-null but empty argument list still replaces machine.ini's Arguments; only a null
    // pointer falls back to them.
    commandLine_ = arguments ? JoinSetupCommandLine(ProgramPath(), *arguments)
                             : "\"" + ProgramPath() + "\" " + Fact("Program", "Arguments", "");
    // Every drive that machine.ini lists has its folder, so a sample PC needs no placeholder files.
    for (const auto& [letter, unused] : machine_.Section("Drives")) {
        // Keys that are not a single letter are skipped. DriveFolder ignores case, so an existing
        // folder "c" serves drive C and no second "C" is made beside it.
        if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
            std::error_code ec;
            if (!paths_.DriveFolder(letter[0])) fs::create_directories(fs::path(pc_) / UpperAscii(letter), ec);
        }
    }
    // A Windows installation has its special folders.
    for (SpecialFolder folder : {SpecialFolder::Windows, SpecialFolder::SystemX86, SpecialFolder::ProgramFiles,
                                 SpecialFolder::CommonDesktop, SpecialFolder::CommonPrograms, SpecialFolder::Fonts,
                                 SpecialFolder::Temp}) {
        // This must follow the drive loop: a special folder is created only on a drive that has
        // its folder, so a path on a missing D: adds nothing.
        auto canonical = paths_.Canonical(GetSpecialFolder(folder), "C:\\");
        std::error_code ec;
        if (canonical && paths_.DriveFolder((*canonical)[0])) fs::create_directories(paths_.ToHost(*canonical), ec);
    }
    PlaceSystemPrograms();
    TrustRoots();
    for (const auto& [path, unused] : machine_.Section("FilesInUse")) SetFileInUse(path, true);
    for (const auto& [name, state] : machine_.Section("Services")) SetService(name, state);
    // "class|title=closes|stays|hangs": what the program behind the window does when asked to end.
    for (const auto& [key, behaviour] : machine_.Section("OpenWindows")) {
        // "Notepad|Notes=Stays" gives class "Notepad", title "Notes", behaviour "stays". Without a
        // bar the whole key is the class and the title stays empty; an empty behaviour means
        // "closes".
        size_t bar = key.find('|');
        windows_.push_back({key.substr(0, bar), bar == std::string::npos ? "" : key.substr(bar + 1),
                            LowerAscii(behaviour.empty() ? "closes" : behaviour)});
    }
    for (const auto& [path, attributes] : machine_.Section("Attributes")) {
        // A substring match, so "Hidden, ReadOnly" counts too.
        if (LowerAscii(attributes).find("readonly") != std::string::npos) SetReadOnly(path, true);
    }
}

// Only the marker lines are checked, not the data between them, and both connections get the file
// only once every begin has its end.
void SimPlatform::TrustRoots() {
    // The PC's trusted roots for https://: those of trusted-roots.pem when the PC has one, else the host's.
    const fs::path file = fs::path(pc_) / "trusted-roots.pem";
    const std::optional<std::string> pem = ReadHostFile(file);
    if (!pem) return;
    // While a certificate is open, opened holds the line it began on, so errors can name it; 0
    // means outside one.
    int line = 0, opened = 0, certificates = 0;
    for (const std::string& text : SplitLines(*pem)) {
        ++line;
        const std::string marker = Trim(text);
        if (marker == "-----BEGIN CERTIFICATE-----") {
            if (opened != 0) throw SetupError(file.string() + " line " + std::to_string(line) + ": a certificate begins inside the one of line " + std::to_string(opened));
            opened = line;
        } else if (marker == "-----END CERTIFICATE-----") {
            if (opened == 0) throw SetupError(file.string() + " line " + std::to_string(line) + ": a certificate ends that never began");
            opened = 0;
            ++certificates;
        }
    }
    if (opened != 0) throw SetupError(file.string() + " line " + std::to_string(opened) + ": the certificate begun here never ends");
    // A file without markers passes the pairing checks, so it is refused here instead of counting
    // as an absent one.
    if (certificates == 0) throw SetupError(file.string() + ": no certificate (-----BEGIN CERTIFICATE-----) in it");
    curl_.TrustRoots(file.string());
    aheadCurl_.TrustRoots(file.string());
}

bool SimPlatform::Save() {
    std::string text = registry_.Export();
    std::string bytes;
    // Export's text must end its first line with a carriage return, since everything before the
    // first one is replaced.
    if (registryHeader_ == "REGEDIT4") {
        // Keep an REGEDIT4 file in its own format: the header line differs, strings stay as they are.
        text.replace(0, text.find('\r'), "REGEDIT4");
    }
    if (registryUtf16_) {
        bytes = "\xFF\xFE" + ConvertFromUtf8(text, "UTF-16LE");
    } else {
        bytes = text;
    }
    return WriteHostFile(fs::path(pc_) / "registry.reg", bytes, false);
}

// An empty setting counts as a missing one: "CodePage=" gives the fallback just as no line does.
std::string SimPlatform::Fact(const std::string& section, const std::string& key, const std::string& fallback) const {
    std::string value = machine_.Get(section, key, "");
    return value.empty() ? fallback : value;
}

bool SimPlatform::Is64Bit() const {
    std::string arch = LowerAscii(Fact("Windows", "Architecture", "x86"));
    return arch == "x64" || arch == "amd64" || arch == "ia64";
}

// Gives false so that a caller can record the error and return in one statement.
bool SimPlatform::Fail(uint32_t code) {
    lastError_ = code;
    return false;
}

// A relative path starts from the Program section's CurrentDirectory: "a.txt" becomes "C:\a.txt"
// by default. The last error is left alone on success.
std::optional<std::string> SimPlatform::Canon(const std::string& path) {
    auto canonical = paths_.Canonical(path, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) lastError_ = winerr::InvalidName;
    return canonical;
}

// Unlike Canon, this leaves the last error untouched and gives an empty string for a refused path.
// ToHost still throws SetupError when a link leads outside the PC folder.
std::string SimPlatform::HostPath(const std::string& windowsPath) const {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    return canonical ? paths_.ToHost(*canonical) : "";
}

// "c:/Temp/A.TXT" is stored as "c:\temp\a.txt". It is a set, not a count: one release undoes any
// number of marks. A refused path is ignored.
void SimPlatform::SetFileInUse(const std::string& windowsPath, bool inUse) {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return;
    if (inUse) {
        inUse_.insert(LowerAscii(*canonical));
    } else {
        inUse_.erase(LowerAscii(*canonical));
    }
}

void SimPlatform::SetReadOnly(const std::string& windowsPath, bool readOnly) {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return;
    if (readOnly) {
        readOnly_.insert(LowerAscii(*canonical));
    } else {
        readOnly_.erase(LowerAscii(*canonical));
    }
}

bool SimPlatform::InUse(const std::string& canonical) const { return inUse_.count(LowerAscii(canonical)) > 0; }

// The map is keyed by handle, so the path is searched among the values, which are already in lower
// case.
bool SimPlatform::Held(const std::string& canonical) const {
    const std::string lower = LowerAscii(canonical);
    for (const auto& [handle, path] : held_) {
        if (path == lower) return true;
    }
    return false;
}

// The backslash ending the prefix keeps "C:\App" from matching "C:\Apple\x.dll"; the equality test
// covers the path itself.
bool SimPlatform::AnyInUseBelow(const std::string& canonical) const {
    std::string prefix = LowerAscii(IncludeBackslash(canonical));
    for (const std::string& p : inUse_) {
        if (p == LowerAscii(canonical) || p.rfind(prefix, 0) == 0) return true;
    }
    // A held file cannot be moved either, nor the folder that holds it.
    for (const auto& [handle, p] : held_) {
        if (p == LowerAscii(canonical) || p.rfind(prefix, 0) == 0) return true;
    }
    return false;
}


// The maximum of 65535 makes the cast to int lossless.
int SimPlatform::AnsiCodePage() const { return static_cast<int>(FactNumber("Windows", "CodePage", 949, 10, UINT16_MAX)); }

void SimPlatform::SetService(const std::string& name, const std::string& state) { AddService(name, state); }

// An unknown service gives an empty string, not an error.
std::string SimPlatform::ServiceState(const std::string& name) const {
    auto it = services_.find(LowerAscii(name));
    return it == services_.end() ? "" : it->second;
}

void SimPlatform::RegisterSecret(const std::string& value) { journal_.AddSecret(value); }

}  // namespace talvona::sim
