/*
 * Plays a Windows PC for the setup out of one host folder: facts from machine.ini, a registry
 * loaded from registry.reg, drives as subfolders, and an operator script that answers the dialogs.
 * File calls turn a Windows path into its canonical form, map that to a host path and then act on
 * the host file. Open and read-only files are kept as sets of lower-case canonical paths, not as
 * host locks or mode bits. Failures leave a Windows error code in lastError_. File changes reach
 * the disk at once, while registry changes stay in memory until Save. Dialogs, programs, window
 * messages and library registrations are written to the journal.
 */
#include "platform/sim/sim_platform.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "platform/sim/codepage.h"
#include "platform/sim/sim_http.h"
#include "platform/sim/sim_programs.h"
#include "services/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {
namespace {

// Returns the bytes as they are, without newline translation. An empty file gives an empty string;
// nothing is returned only when the file cannot be opened, so callers can tell the two apart.
std::optional<std::string> ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Creates the file when it is missing, in both modes. Append keeps the bytes already there, and
// the other mode empties the file first.
bool WriteHostFile(const fs::path& path, const std::string& bytes, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) return false;
    out << bytes;
    return static_cast<bool>(out);
}

// Windows' wildcard match without regard to case; "*.*" matches every name.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // The general loop would demand a dot for "*.*" and so miss a name such as README. Windows
    // lets that pattern match names without an extension too.
    if (pattern == "*.*" || pattern == "*") return true;
    std::string p = LowerAscii(pattern), n = LowerAscii(name);
    // star remembers the last '*' in the pattern, and mark the place in the name up to which that
    // star has swallowed. On a mismatch the star takes one more character and matching resumes
    // after it. With "a*c" and "abcc" the star takes "b", matches the first "c", finds the pattern
    // used up too early, takes that "c" as well and then matches the last one.
    size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up here, so only stars may be left in the pattern: "a*" matches "a", but
    // "a?" does not.
    return pi == p.size();
}

bool ParseVersion(const std::string& text, FileVersion& version) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    int n = std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    if (n < 2) return false;
    version.ms = (a << 16) | (b & 0xFFFF);
    version.ls = (c << 16) | (d & 0xFFFF);
    return true;
}

// The long root names are the first part of the paths under which the registry tree is searched,
// so RegPath puts one in front of each key.
std::string RootName(RegRoot root) {
    switch (root) {
        case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case RegRoot::Users: return "HKEY_USERS";
    }
    return "";
}

}  // namespace

// Cuts at blanks and tabs outside quotes, and drops the quotes themselves. The flag have marks an
// argument as begun even while it holds no characters: /S "" gives two arguments, the second one
// empty, while a run of blanks adds none. An unclosed quote reaches to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& commandLine, bool backslashEscapesQuote) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        char c = commandLine[i];
        // An escaped quote becomes a plain character and does not open or close a quoted part. A
        // backslash before anything else stays an ordinary character, so the folders in
        // C:\Setup\a.exe survive.
        if (backslashEscapesQuote && c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            ++i;
            have = true;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            have = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (have) args.push_back(current);
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) args.push_back(current);
    return args;
}

// The order matters: machine.ini comes first because Fact, and through it the code page, the
// program path and the special folders, reads machine_. The drive folders follow before anything
// is placed on them. A missing machine.ini, a registry.reg that cannot be imported or a script
// that cannot be parsed ends the construction with SetupError.
SimPlatform::SimPlatform(const std::string& pcFolder, const std::string& operatorScriptText,
                         const std::vector<std::string>* arguments)
    : pc_(pcFolder), paths_(pcFolder), journal_((fs::path(pcFolder) / "journal.log").string()) {
    auto machineText = ReadHostFile(fs::path(pc_) / "machine.ini");
    if (!machineText) throw SetupError("cannot read " + (fs::path(pc_) / "machine.ini").string());
    // The PC's own code page is a fact inside this very file, so it cannot be used to decode it; a
    // fixed one is passed instead.
    machine_ = IniText(DecodeText(*machineText, "CP949"));

    // registry.reg is optional. Without it nothing is imported, registryHeader_ stays unset here,
    // and Save later creates the file.
    if (auto regBytes = ReadHostFile(fs::path(pc_) / "registry.reg")) {
        // The byte order mark has to be looked for in the raw bytes, before decoding. Save uses
        // the answer to write the file back in the encoding it came in.
        registryUtf16_ = regBytes->size() >= 2 && static_cast<unsigned char>((*regBytes)[0]) == 0xFF &&
                         static_cast<unsigned char>((*regBytes)[1]) == 0xFE;
        std::string text = DecodeText(*regBytes, "CP" + Fact("Windows", "CodePage", "949"));
        std::string error;
        if (!registry_.Import(text, "CP" + Fact("Windows", "CodePage", "949"), error)) {
            throw SetupError("registry.reg: " + error);
        }
        // The first line is kept because it tells the two .reg formats apart when Save writes the
        // file. An empty text gives an empty header.
        std::string first = Trim(SplitLines(text).empty() ? "" : SplitLines(text)[0]);
        registryHeader_ = first;
    }
    std::string error;
    if (!script_.Parse(operatorScriptText, error)) throw SetupError(error);

    // Arguments passed by the caller replace those of machine.ini, even when the list is empty;
    // only a null pointer selects [Program] Arguments. That text is appended as written, so its
    // own quoting takes effect when the line is split.
    commandLine_ = arguments ? JoinSetupCommandLine(ProgramPath(), *arguments)
                             : "\"" + ProgramPath() + "\" " + Fact("Program", "Arguments", "");
    // Every drive that machine.ini lists has its folder, so a sample PC needs no placeholder files.
    for (const auto& [letter, unused] : machine_.Section("Drives")) {
        // Only single-letter keys are drives. The section may also hold a "UNC" entry, which
        // FreeBytes reads for shares and which must not become a drive folder.
        if (letter.size() == 1 && std::isalpha(static_cast<unsigned char>(letter[0]))) {
            std::error_code ec;
            // DriveFolder matches without regard to case, so an existing folder "c" serves as
            // drive C and no second folder "C" is made beside it.
            if (!paths_.DriveFolder(letter[0])) fs::create_directories(fs::path(pc_) / UpperAscii(letter), ec);
        }
    }
    // A Windows installation has its special folders.
    for (SpecialFolder folder : {SpecialFolder::Windows, SpecialFolder::SystemX86, SpecialFolder::ProgramFiles,
                                 SpecialFolder::CommonDesktop, SpecialFolder::CommonPrograms, SpecialFolder::Fonts,
                                 SpecialFolder::Temp}) {
        auto canonical = paths_.Canonical(GetSpecialFolder(folder), "C:\\");
        std::error_code ec;
        // Checking the drive first keeps create_directories from making the drive folder itself,
        // which would give the PC a drive it does not have.
        if (canonical && paths_.DriveFolder((*canonical)[0])) fs::create_directories(paths_.ToHost(*canonical), ec);
    }
    PlaceSystemPrograms();
    // The machine.ini entries go through the same setters that are used later in the run, so their
    // paths and names are stored in the same normalised form that the lookups expect.
    for (const auto& [path, unused] : machine_.Section("FilesInUse")) SetFileInUse(path, true);
    for (const auto& [name, state] : machine_.Section("Services")) SetService(name, state);
    // "class|title=closes|stays|hangs": what the program behind the window does when asked to end.
    for (const auto& [key, behaviour] : machine_.Section("OpenWindows")) {
        // A key without a bar is a window class alone: substr up to npos takes the whole key and
        // the title stays empty.
        size_t bar = key.find('|');
        // An entry without a behaviour counts as "closes". The position in windows_ gives the
        // window its handle, so entries must not be removed or reordered while handles are in use.
        windows_.push_back({key.substr(0, bar), bar == std::string::npos ? "" : key.substr(bar + 1),
                            LowerAscii(behaviour.empty() ? "closes" : behaviour)});
    }
    for (const auto& [path, attributes] : machine_.Section("Attributes")) {
        // The attribute text is only searched for the word, so "ReadOnly, Hidden" marks the file
        // too. The other attributes have no effect here.
        if (LowerAscii(attributes).find("readonly") != std::string::npos) SetReadOnly(path, true);
    }
}

// Works out the list of paths first and then creates those that are missing. A program file
// already in the PC folder is kept, so a sample PC can bring its own.
void SimPlatform::PlaceSystemPrograms() {
    // A clean Windows has its own programs where a bare name finds them: the system folder (and on
    // 64-bit Windows its 32-bit twin), and regedit in the Windows folder.
    const std::string windows = GetSpecialFolder(SpecialFolder::Windows);
    std::vector<std::string> folders = {windows + "\\System32"};
    if (Is64Bit()) folders.push_back(windows + "\\SysWOW64");
    std::vector<std::string> files = {windows + "\\regedit.exe"};
    for (const std::string& folder : folders) {
        for (const char* name : {"msiexec.exe", "regsvr32.exe", "regedit.exe", "netsh.exe", "cmd.exe"}) {
            files.push_back(folder + "\\" + name);
        }
    }
    for (const std::string& file : files) {
        auto canonical = paths_.Canonical(file, "C:\\");
        // A Windows folder on a drive the PC lacks gets no programs, since creating them would
        // also create the drive.
        if (!canonical || !paths_.DriveFolder((*canonical)[0])) continue;
        const fs::path host = paths_.ToHost(*canonical);
        std::error_code ec;
        if (fs::exists(host, ec)) continue;
        fs::create_directories(host.parent_path(), ec);
        // An empty file is enough to be found, because FileExists asks only for a regular file and
        // never looks at its content.
        WriteHostFile(host, "", false);
    }
}

// Writes the whole registry back over registry.reg, keeping the header and the UTF-16 encoding
// found at load time. Registry changes that are not followed by this call are lost with the
// object.
bool SimPlatform::Save() {
    std::string text = registry_.Export();
    std::string bytes;
    // The replacement runs up to the first carriage return, so the exported text must end its
    // header line with CR LF; without a CR the whole text would be replaced.
    if (registryHeader_ == "REGEDIT4") {
        // Keep an REGEDIT4 file in its own format: the header line differs, strings stay as they are.
        text.replace(0, text.find('\r'), "REGEDIT4");
    }
    if (registryUtf16_) {
        // The mark FF FE goes in front because the constructor recognises a UTF-16 file by these
        // two bytes alone when it is loaded again.
        bytes = "\xFF\xFE" + ConvertFromUtf8(text, "UTF-16LE");
    } else {
        bytes = text;
    }
    return WriteHostFile(fs::path(pc_) / "registry.reg", bytes, false);
}

// An entry that is present but empty counts as missing: "CodePage=" still gives the fallback. An
// empty value in machine.ini can therefore never override a default.
std::string SimPlatform::Fact(const std::string& section, const std::string& key, const std::string& fallback) const {
    std::string value = machine_.Get(section, key, "");
    return value.empty() ? fallback : value;
}

// This one answer steers the registry redirection in RegPath, the system and program folders and
// the SysWOW64 copies of the system programs. A word not listed here, "none" included, counts as
// 32-bit.
bool SimPlatform::Is64Bit() const {
    std::string arch = LowerAscii(Fact("Windows", "Architecture", "x86"));
    return arch == "x64" || arch == "amd64" || arch == "ia64";
}

// Returns false so that a method can record the code and fail in one statement, or chain it after
// || as WriteFileBytes does. Methods that return an optional or a list call it for the code alone.
bool SimPlatform::Fail(uint32_t code) {
    lastError_ = code;
    return false;
}

// Records the error for a refused path itself, so callers can simply return on an empty result.
// The path need not exist, and wildcards pass, which is why the methods that create names test for
// them separately.
std::optional<std::string> SimPlatform::Canon(const std::string& path) {
    auto canonical = paths_.Canonical(path, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) lastError_ = winerr::InvalidName;
    return canonical;
}

// Being const, it leaves lastError_ alone and answers a refused path with an empty string. A path
// that a link leads out of the PC folder still ends in SetupError from ToHost.
std::string SimPlatform::HostPath(const std::string& windowsPath) const {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    return canonical ? paths_.ToHost(*canonical) : "";
}

// The canonical, lower-case form is the key, so different spellings meet in one entry:
// "c:/App/Data.db" and "C:\app\data.db" both become "c:\app\data.db". The file need not exist, and
// a refused path is ignored.
void SimPlatform::SetFileInUse(const std::string& windowsPath, bool inUse) {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return;
    if (inUse) {
        inUse_.insert(LowerAscii(*canonical));
    } else {
        inUse_.erase(LowerAscii(*canonical));
    }
}

// The mark lives only in this set, and the host file keeps its mode bits. File methods that must
// respect it have to look it up themselves.
void SimPlatform::SetReadOnly(const std::string& windowsPath, bool readOnly) {
    auto canonical = paths_.Canonical(windowsPath, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return;
    if (readOnly) {
        readOnly_.insert(LowerAscii(*canonical));
    } else {
        readOnly_.erase(LowerAscii(*canonical));
    }
}

// Expects a path that is already canonical; a relative path or one with forward slashes would miss
// its entry.
bool SimPlatform::InUse(const std::string& canonical) const { return inUse_.count(LowerAscii(canonical)) > 0; }

// The closing backslash in the prefix keeps neighbours apart: "c:\app\" covers "c:\app\x.db" but
// not "c:\apps\x.db". The path itself is compared separately, so the test serves files as well as
// folders.
bool SimPlatform::AnyInUseBelow(const std::string& canonical) const {
    std::string prefix = LowerAscii(IncludeBackslash(canonical));
    for (const std::string& p : inUse_) {
        if (p == LowerAscii(canonical) || p.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// ---- registry -------------------------------------------------------------------------------------

std::string SimPlatform::RegPath(const RegKey& key) const {
    // Gives a key its place in the registry tree, so all key and value methods share one
    // redirection rule. Outer backslashes are dropped first, because the comparisons below expect
    // the path to begin with its first key name.
    std::string path = key.path;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    // On 64-bit Windows a 32-bit program sees a redirected HKEY_LOCAL_MACHINE\Software. With the
    // Normal view "Software\Talvona" becomes "Software\WOW6432Node\Talvona"; another view or
    // another root is left as it is.
    if (key.root == RegRoot::LocalMachine && key.view == RegView::Normal && Is64Bit()) {
        std::string lower = LowerAscii(path);
        // The name must be complete or followed by a backslash, so a key such as "SoftwareX" is
        // not redirected.
        bool software = lower == "software" || lower.rfind("software\\", 0) == 0;
        bool alreadyRedirected = lower == "software\\wow6432node" || lower.rfind("software\\wow6432node\\", 0) == 0;
        // The 8 is the length of "software"; cutting there keeps the caller's own spelling.
        // "Software" alone becomes "Software\WOW6432Node", and a path already below WOW6432Node is
        // not redirected twice.
        if (software && !alreadyRedirected) path = path.substr(0, 8) + "\\WOW6432Node" + path.substr(8);
    }
    return RootName(key.root) + (path.empty() ? "" : "\\" + path);
}

bool SimPlatform::KeyExists(const RegKey& key) {
    if (registry_.Find(RegPath(key)) != nullptr) return true;
    return Fail(winerr::FileNotFound);
}

bool SimPlatform::CreateKey(const RegKey& key) {
    if (registry_.Create(RegPath(key)) != nullptr) return true;
    return Fail(winerr::AccessDenied);
}

bool SimPlatform::DeleteKey(const RegKey& key) {
    if (registry_.Delete(RegPath(key))) return true;
    return Fail(winerr::FileNotFound);
}

// Fails in two distinct ways: FileNotFound when the key or the value is missing, and code 13 when
// the value exists but has a type or a length that is not handled here.
std::optional<RegValue> SimPlatform::ReadValue(const RegKey& key, const std::string& name) {
    RegNode* node = registry_.Find(RegPath(key));
    RawValue* raw = node ? node->FindValue(name) : nullptr;
    if (raw == nullptr) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    switch (raw->type) {
        case regtype::Sz: return RegValue::String(RegStringToUtf8(raw->data));
        case regtype::ExpandSz: return RegValue::Expand(RegStringToUtf8(raw->data));
        case regtype::MultiSz: return RegValue::Multi(RegMultiToUtf8(raw->data));
        case regtype::Dword:
            // The stored bytes are little-endian, so the loop runs from the last to the first: 78
            // 56 34 12 gives 0x12345678. Data of another length falls through to the error below
            // instead of being read short.
            if (raw->data.size() == 4) {
                uint32_t n = 0;
                for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(raw->data[static_cast<size_t>(i)]);
                return RegValue::Dword(n);
            }
            break;
        default:
            break;
    }
    Fail(13);  // ERROR_INVALID_DATA: a type the setup does not read
    return std::nullopt;
}

// The key must already exist, as on Windows; a missing one gives FileNotFound and is not created
// on the way. Callers run CreateKey first.
bool SimPlatform::WriteValue(const RegKey& key, const std::string& name, const RegValue& value) {
    std::string path = RegPath(key);
    if (registry_.Find(path) == nullptr) return Fail(winerr::FileNotFound);
    RawValue raw;
    switch (value.type) {
        case RegType::String: raw = {regtype::Sz, Utf8ToRegString(value.text)}; break;
        case RegType::ExpandString: raw = {regtype::ExpandSz, Utf8ToRegString(value.text)}; break;
        case RegType::MultiString: raw = {regtype::MultiSz, Utf8ToRegMulti(value.lines)}; break;
        case RegType::Dword:
            raw.type = regtype::Dword;
            // Stores the low byte first, the order in which ReadValue puts the number together
            // again.
            for (int b = 0; b < 4; ++b) raw.data += static_cast<char>((value.number >> (8 * b)) & 0xFF);
            break;
    }
    registry_.SetValue(path, name, std::move(raw));
    return true;
}

bool SimPlatform::DeleteValue(const RegKey& key, const std::string& name) {
    if (registry_.DeleteValue(RegPath(key), name)) return true;
    return Fail(winerr::FileNotFound);
}

// An empty list has two meanings: a missing key sets FileNotFound, while a key without subkeys
// leaves lastError_ as it was.
std::vector<std::string> SimPlatform::SubKeys(const RegKey& key) {
    std::vector<std::string> names;
    RegNode* node = registry_.Find(RegPath(key));
    if (node == nullptr) {
        Fail(winerr::FileNotFound);
        return names;
    }
    for (const auto& [unused, child] : node->children) names.push_back(child->name);
    return names;
}

std::vector<std::string> SimPlatform::ValueNames(const RegKey& key) {
    std::vector<std::string> names;
    RegNode* node = registry_.Find(RegPath(key));
    if (node == nullptr) {
        Fail(winerr::FileNotFound);
        return names;
    }
    for (const auto& [name, unused] : node->values) names.push_back(name);
    return names;
}

// ---- files -----------------------------------------------------------------------------------------

bool SimPlatform::FileExists(const std::string& path) {
    // True only for a regular file, so a folder of that name gives false. A file that is merely
    // absent leaves lastError_ unchanged; only a refused path sets it.
    auto c = Canon(path);
    std::error_code ec;
    return c && fs::is_regular_file(paths_.ToHost(*c), ec);
}

bool SimPlatform::DirectoryExists(const std::string& path) {
    auto c = Canon(path);
    std::error_code ec;
    return c && fs::is_directory(paths_.ToHost(*c), ec);
}

// A file may be written only when its folder exists and it is neither held open nor read-only.
bool SimPlatform::CheckWritableTarget(const std::string& canonical) {
    // Canonical lets wildcards through for searches, so they have to be refused here before a file
    // of such a name could be created.
    if (canonical.find_first_of("*?") != std::string::npos) return Fail(winerr::InvalidName);
    std::error_code ec;
    fs::path host = paths_.ToHost(canonical);
    // The order of the tests decides which code the caller sees: a missing folder first, then a
    // folder standing where the file should go, then the marks on an existing file.
    if (!fs::is_directory(host.parent_path(), ec)) return Fail(winerr::PathNotFound);
    if (fs::is_directory(host, ec)) return Fail(winerr::AccessDenied);
    // The marks count only while the file exists. An in-use or read-only entry for a file that is
    // not there does not stop it from being created.
    if (fs::exists(host, ec)) {
        if (InUse(canonical)) return Fail(winerr::SharingViolation);
        if (readOnly_.count(LowerAscii(canonical))) return Fail(winerr::AccessDenied);
    }
    return true;
}

bool SimPlatform::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    auto src = Canon(source);
    auto dst = Canon(target);
    if (!src || !dst) return false;
    std::error_code ec;
    fs::path srcHost = paths_.ToHost(*src);
    if (!fs::is_regular_file(srcHost, ec)) {
        // Windows tells a missing file from a missing folder, and so does this: FileNotFound when
        // the parent folder exists, PathNotFound otherwise.
        return Fail(fs::is_directory(srcHost.parent_path(), ec) ? winerr::FileNotFound : winerr::PathNotFound);
    }
    // A source held open cannot be copied either, because the simulated lock shuts out readers as
    // well as writers.
    if (InUse(*src)) return Fail(winerr::SharingViolation);
    fs::path dstHost = paths_.ToHost(*dst);
    // This comes before the check for a writable target, so an existing target that is also in use
    // reports FileExists when overwriting is not allowed.
    if (failIfExists && fs::exists(dstHost, ec)) return Fail(winerr::FileExists);
    if (!CheckWritableTarget(*dst)) return false;
    if (!fs::copy_file(srcHost, dstHost, fs::copy_options::overwrite_existing, ec)) return Fail(winerr::AccessDenied);
    return true;
}

bool SimPlatform::MoveFile(const std::string& source, const std::string& target, bool replace) {
    auto src = Canon(source);
    auto dst = Canon(target);
    if (!src || !dst) return false;
    std::error_code ec;
    fs::path srcHost = paths_.ToHost(*src);
    fs::path dstHost = paths_.ToHost(*dst);
    if (!fs::exists(srcHost, ec)) return Fail(winerr::FileNotFound);
    // The source may be a whole folder; one file held open anywhere below it blocks the move.
    if (AnyInUseBelow(*src)) return Fail(winerr::SharingViolation);
    // Two spellings that differ only in case name the same file, so the source itself must not
    // count as an existing target.
    if (fs::exists(dstHost, ec) && LowerAscii(*src) != LowerAscii(*dst)) {
        // Even with replace set a folder is never overwritten; only an existing file can give way.
        if (!replace || fs::is_directory(dstHost, ec)) return Fail(winerr::AlreadyExists);
        if (!CheckWritableTarget(*dst)) return Fail(winerr::AccessDenied);
    }
    if (!fs::is_directory(dstHost.parent_path(), ec)) return Fail(winerr::PathNotFound);
    fs::rename(srcHost, dstHost, ec);
    if (ec) return Fail(winerr::AccessDenied);
    readOnly_.erase(LowerAscii(*dst));
    if (readOnly_.erase(LowerAscii(*src))) readOnly_.insert(LowerAscii(*dst));
    return true;
}

// Removes a single file and refuses folders, files in use and read-only files, each with its own
// code. ShellDelete is the method that takes folders and ignores the read-only mark.
bool SimPlatform::DeleteFile(const std::string& path) {
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    fs::path host = paths_.ToHost(*c);
    if (fs::is_directory(host, ec)) return Fail(winerr::AccessDenied);
    if (!fs::exists(host, ec)) {
        return Fail(fs::is_directory(host.parent_path(), ec) ? winerr::FileNotFound : winerr::PathNotFound);
    }
    if (InUse(*c)) return Fail(winerr::SharingViolation);
    if (readOnly_.count(LowerAscii(*c))) return Fail(winerr::AccessDenied);
    fs::remove(host, ec);
    return ec ? Fail(winerr::AccessDenied) : true;
}

// Returns the error code directly, 0 for success. The wildcard may stand only in the last name,
// and a pattern that matches nothing in an existing folder still gives 0, whereas a plain name
// that is missing gives FileNotFound.
int SimPlatform::ShellDelete(const std::string& source) {
    auto c = Canon(source);
    if (!c) return static_cast<int>(winerr::InvalidName);
    std::string name = ExtractFileName(*c);
    bool wildcard = name.find_first_of("*?") != std::string::npos;
    std::vector<std::string> targets;
    std::error_code ec;
    if (wildcard) {
        std::string folder = ExcludeBackslash(ExtractFilePath(*c));
        fs::path host = paths_.ToHost(folder);
        if (!fs::is_directory(host, ec)) return static_cast<int>(winerr::FileNotFound);
        // The names are gathered before anything is deleted, so the folder does not change under
        // the iterator.
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (WildcardMatch(name, entry)) targets.push_back(IncludeBackslash(folder) + entry);
        }
    } else {
        if (!fs::exists(paths_.ToHost(*c), ec)) return static_cast<int>(winerr::FileNotFound);
        targets.push_back(*c);
    }
    int result = 0;
    for (const std::string& target : targets) {
        // A blocked target is skipped and the rest are still deleted. The result holds the last
        // failure, so a nonzero code does not mean that nothing was removed.
        if (AnyInUseBelow(target)) {
            result = static_cast<int>(winerr::SharingViolation);
            continue;
        }
        fs::remove_all(paths_.ToHost(target), ec);
        if (ec) result = static_cast<int>(winerr::AccessDenied);
        // The read-only marks of the target and of everything below it go too; otherwise a file
        // created later under the same name would start out read-only.
        std::string prefix = LowerAscii(IncludeBackslash(target));
        for (auto it = readOnly_.begin(); it != readOnly_.end();) {
            it = (*it == LowerAscii(target) || it->rfind(prefix, 0) == 0) ? readOnly_.erase(it) : std::next(it);
        }
    }
    return result;
}

// Makes one level only: the parent must exist, and an existing file or folder of that name gives
// AlreadyExists. Callers create deeper paths step by step.
bool SimPlatform::CreateDirectory(const std::string& path) {
    auto c = Canon(path);
    if (!c) return false;
    std::error_code ec;
    fs::path host = paths_.ToHost(*c);
    if (c->find_first_of("*?") != std::string::npos) return Fail(winerr::InvalidName);
    // A drive the PC lacks is caught here by name. UNC paths begin with a backslash and skip this
    // test, leaving the parent check to decide.
    if (c->size() >= 2 && (*c)[0] != '\\' && !paths_.DriveFolder((*c)[0])) return Fail(winerr::PathNotFound);
    if (fs::exists(host, ec)) return Fail(winerr::AlreadyExists);
    if (!fs::is_directory(host.parent_path(), ec)) return Fail(winerr::PathNotFound);
    if (!fs::create_directory(host, ec)) return Fail(winerr::AccessDenied);
    return true;
}

// Lists the entries in the order the host returns them, which is not sorted. A plain name works as
// a pattern too, matched without regard to case, and LongPathName relies on that.
std::vector<FileEntry> SimPlatform::FindFiles(const std::string& pattern) {
    std::vector<FileEntry> entries;
    auto c = Canon(pattern);
    if (!c) return entries;
    std::string folder = ExtractFilePath(*c);
    std::string mask = ExtractFileName(*c);
    std::error_code ec;
    // A drive root must keep its backslash: "C:\" shortens to "C:", two characters, so the
    // unshortened form is used. "C:\App\" is passed on as "C:\App".
    fs::path host = paths_.ToHost(ExcludeBackslash(folder).size() == 2 ? folder : ExcludeBackslash(folder));
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!WildcardMatch(mask, name)) continue;
        FileEntry e;
        e.name = name;
        // The folder test follows links and the next one does not, so a link to a folder is
        // reported as both a directory and a reparse point.
        e.directory = it->is_directory(ec);
        e.reparsePoint = it->is_symlink(ec);
        e.size = e.directory ? 0 : static_cast<uint64_t>(it->file_size(ec));
        e.readOnly = readOnly_.count(LowerAscii(folder + name)) > 0;
        entries.push_back(e);
    }
    // An empty result always carries an error code: InvalidName from Canon for a refused pattern,
    // FileNotFound when nothing matched.
    if (entries.empty()) Fail(winerr::FileNotFound);
    return entries;
}

// The figure comes from machine.ini and not from the host's disk. The [Drives] entry holds the
// type and then the free bytes, so "fixed 5000000" gives 5000000. All shares use the one entry
// "UNC".
std::optional<int64_t> SimPlatform::FreeBytes(const std::string& root) {
    auto c = Canon(root);
    if (!c) return std::nullopt;
    std::string rootPath = SimPaths::RootOf(*c);
    std::error_code ec;
    if (!fs::is_directory(paths_.ToHost(rootPath), ec) || (rootPath[0] != '\\' && !paths_.DriveFolder(rootPath[0]))) {
        Fail(rootPath[0] == '\\' ? winerr::PathNotFound : winerr::InvalidDrive);
        return std::nullopt;
    }
    std::string drive = rootPath[0] == '\\' ? "UNC" : std::string(1, rootPath[0]);
    std::vector<std::string> words;
    SplitWords(machine_.Get("Drives", drive, ""), words);
    // An entry without a second word counts as 100 GiB free, so a sample PC need not state a size.
    if (words.size() < 2) return int64_t{100} * 1024 * 1024 * 1024;
    // A dash stands for a drive that exists but has no medium in it, such as "cdrom -".
    if (words[1] == "-") {
        Fail(21);  // ERROR_NOT_READY
        return std::nullopt;
    }
    return static_cast<int64_t>(std::stoll(words[1]));
}

// A share is Remote by its form alone, whether or not it exists. For a drive, a missing entry or
// an unlisted word counts as fixed.
DriveType SimPlatform::GetDriveType(const std::string& root) {
    auto c = Canon(root);
    if (!c) return DriveType::NoRootDir;
    if ((*c)[0] == '\\') return DriveType::Remote;
    if (!paths_.DriveFolder((*c)[0])) return DriveType::NoRootDir;
    std::vector<std::string> words;
    SplitWords(machine_.Get("Drives", std::string(1, (*c)[0]), ""), words);
    std::string type = words.empty() ? "fixed" : LowerAscii(words[0]);
    if (type == "removable") return DriveType::Removable;
    if (type == "remote") return DriveType::Remote;
    if (type == "cdrom") return DriveType::CdRom;
    if (type == "ramdisk") return DriveType::RamDisk;
    if (type == "unknown") return DriveType::Unknown;
    return DriveType::Fixed;
}

// [Folders] entries win over the defaults. The system, font and temp defaults hang on the Windows
// folder, so setting Windows to D:\Win moves Temp to D:\Win\Temp, while the desktop and the
// program menu stay on C: unless they are set themselves.
std::string SimPlatform::GetSpecialFolder(SpecialFolder folder) {
    std::string windows = Fact("Folders", "Windows", "C:\\Windows");
    switch (folder) {
        case SpecialFolder::Windows: return windows;
        case SpecialFolder::SystemX86:
            return Fact("Folders", "SystemX86", windows + (Is64Bit() ? "\\SysWOW64" : "\\System32"));
        case SpecialFolder::ProgramFiles:
            return Fact("Folders", "ProgramFiles", Is64Bit() ? "C:\\Program Files (x86)" : "C:\\Program Files");
        case SpecialFolder::CommonDesktop: return Fact("Folders", "CommonDesktop", "C:\\Users\\Public\\Desktop");
        case SpecialFolder::CommonPrograms:
            return Fact("Folders", "CommonPrograms", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
        case SpecialFolder::Fonts: return Fact("Folders", "Fonts", windows + "\\Fonts");
        case SpecialFolder::Temp: return Fact("Folders", "Temp", windows + "\\Temp");
    }
    return "";
}

// Versions come from [FileVersions], not from the file's content, but the file must still exist.
std::optional<FileVersion> SimPlatform::GetFileVersion(const std::string& path) {
    auto c = Canon(path);
    if (!c || !FileExists(*c)) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    std::string text;
    // Listed paths are made canonical before the comparison, so their spelling does not matter.
    // The loop runs to its end, so the last matching entry wins.
    for (const auto& [file, version] : machine_.Section("FileVersions")) {
        auto listed = paths_.Canonical(file, Fact("Program", "CurrentDirectory", "C:\\"));
        if (listed && EqualsNoCase(*listed, *c)) text = version;
    }
    // The setup program reports the version of this build unless machine.ini lists another for it.
    if (text.empty() && EqualsNoCase(*c, Canon(ProgramPath()).value_or(""))) text = TALVONA_VERSION_TEXT;
    FileVersion version;
    // A file without a listed version arrives here with an empty text, which ParseVersion refuses;
    // it is then reported like a file that holds no version resource.
    if (!ParseVersion(text, version)) {
        Fail(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return std::nullopt;
    }
    return version;
}

// A file marked as in use cannot be read. An empty file is a success with an empty string, so
// callers must test the optional and not the text.
std::optional<std::string> SimPlatform::ReadFileBytes(const std::string& path) {
    auto c = Canon(path);
    if (!c) return std::nullopt;
    if (InUse(*c)) {
        Fail(winerr::SharingViolation);
        return std::nullopt;
    }
    auto bytes = ReadHostFile(paths_.ToHost(*c));
    if (!bytes) Fail(winerr::FileNotFound);
    return bytes;
}

// Replaces the whole content. When the target check fails it has already set the exact code, so
// AccessDenied is added only for a write that fails on the host.
bool SimPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    auto c = Canon(path);
    if (!c || !CheckWritableTarget(*c)) return false;
    return WriteHostFile(paths_.ToHost(*c), bytes, false) || Fail(winerr::AccessDenied);
}

bool SimPlatform::AppendFileBytes(const std::string& path, const std::string& bytes) {
    auto c = Canon(path);
    if (!c || !CheckWritableTarget(*c)) return false;
    return WriteHostFile(paths_.ToHost(*c), bytes, true) || Fail(winerr::AccessDenied);
}

// ---- system facts -------------------------------------------------------------------------------------

std::optional<OsVersionReport> SimPlatform::QueryOsVersion() {
    // ReportedVersion lets the PC claim another version than its real one, as Windows may do for
    // older programs. Without it Version counts, and "none" makes the query itself fail.
    std::string reported = Fact("Windows", "ReportedVersion", Fact("Windows", "Version", "10.0"));
    if (LowerAscii(reported) == "none") return std::nullopt;
    OsVersionReport report;
    unsigned major = 0, minor = 0, build = 0;
    // Missing parts stay 0: "6.1.7601" fills all three numbers, while "10.0" leaves the build at
    // 0.
    std::sscanf(reported.c_str(), "%u.%u.%u", &major, &minor, &build);
    report.major = major;
    report.minor = minor;
    report.build = build;
    // These entries must be numbers, because stoul throws on other text. An absent or empty one
    // takes its default.
    report.platformId = static_cast<uint32_t>(std::stoul(Fact("Windows", "PlatformId", "2")));
    report.servicePackMajor = static_cast<uint32_t>(std::stoul(Fact("Windows", "ServicePack", "0")));
    report.productType = static_cast<uint32_t>(std::stoul(Fact("Windows", "ProductType", "1")));
    // Base 0 accepts hexadecimal as well, so "0x10" and "16" give the same mask. A leading zero
    // means octal.
    report.suiteMask = static_cast<uint32_t>(std::stoul(Fact("Windows", "SuiteMask", "0"), nullptr, 0));
    return report;
}

// "none" makes the question unanswerable, as on a system that lacks the call. A word not
// recognised here gives 0, the same answer as for x86.
std::optional<uint16_t> SimPlatform::NativeArchitecture() {
    std::string arch = LowerAscii(Fact("Windows", "Architecture", "x86"));
    if (arch == "none") return std::nullopt;
    if (arch == "x64" || arch == "amd64") return uint16_t{9};
    if (arch == "ia64") return uint16_t{6};
    return uint16_t{0};
}

// Accepts decimal or hexadecimal: 1042 and 0x412 are the same language.
uint16_t SimPlatform::DefaultLanguage() {
    return static_cast<uint16_t>(std::stoul(Fact("Windows", "Language", "1042"), nullptr, 0));
}

std::string SimPlatform::ComputerName() { return Fact("Windows", "ComputerName", "POS-PC"); }
std::string SimPlatform::ProgramPath() { return Fact("Program", "Path", "C:\\Setup\\TalvonaSetup.exe"); }
std::string SimPlatform::CommandLine() { return commandLine_; }
std::string SimPlatform::CurrentDirectory() {
    return Fact("Program", "CurrentDirectory", ExcludeBackslash(ExtractFilePath(ProgramPath())));
}

LocalTime SimPlatform::Now() {
    // A clock that has been set replaces the host's time completely, which makes the times of a
    // run repeatable.
    if (clock_) return clock_();
    auto now = std::chrono::system_clock::now();
    LocalTime time = HostLocalTime(std::chrono::system_clock::to_time_t(now));
    // HostLocalTime works to the second, so the milliseconds are taken from the same instant: a
    // count ending in 123 gives 123. Reading the clock a second time could pair them with the
    // wrong second.
    time.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return time;
}

std::string SimPlatform::ToAnsi(const std::string& utf8) {
    return ConvertFromUtf8(utf8, "CP" + Fact("Windows", "CodePage", "949"));
}

// Bytes that cannot be converted give an empty string, which the caller cannot tell from empty
// input.
std::string SimPlatform::FromAnsi(const std::string& ansi) {
    return ConvertToUtf8(ansi, "CP" + Fact("Windows", "CodePage", "949")).value_or("");
}

std::string SimPlatform::SystemMessage(uint32_t code) { return KoreanSystemMessage(code); }

// Only a question uses up script steps. Other boxes are journalled as answered with ok and return
// false, so their result carries no meaning.
bool SimPlatform::MessageBox(const std::string& text, const std::string& title, BoxKind kind) {
    if (kind != BoxKind::Question) {
        journal_.Write("box", {{"kind", kind == BoxKind::Error ? "error" : "information"}, {"title", title},
                               {"text", text}, {"answer", "ok"}});
        return false;
    }
    // The operator closes the programs named in the script before answering.
    while (auto release = script_.TakeRelease()) {
        // The files are released before the answer is returned, so a caller that tries again after
        // "yes" finds them free.
        for (const std::string& path : release->args) SetFileInUse(path, false);
        journal_.Write("release", {{"files", release->args.empty() ? "" : release->args[0]}});
    }
    auto answer = script_.TakeAnswer();
    // A script that has run out counts as "no", as does an answer other than "yes". The journal
    // marks the first case as unanswered, so it can be told from a real "no".
    bool yes = answer && LowerAscii(answer->args[0]) == "yes";
    std::vector<std::pair<std::string, std::string>> fields = {
        {"kind", "question"}, {"title", title}, {"text", text}, {"answer", yes ? "yes" : "no"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("box", fields);
    return yes;
}

std::optional<std::string> SimPlatform::BrowseForFolder(const std::string& text) {
    auto answer = script_.TakeBrowse();
    // A missing step, a step without a folder and the word "cancel" all count as the operator
    // backing out, and the caller gets nothing.
    const bool chosen = answer && !answer->args.empty() && LowerAscii(answer->args[0]) != "cancel";
    std::vector<std::pair<std::string, std::string>> fields = {{"text", text},
                                                               {"answer", chosen ? answer->args[0] : "cancel"}};
    if (!answer) fields.emplace_back("unanswered", "yes");
    journal_.Write("browse", fields);
    if (!chosen) return std::nullopt;
    // The browser returns the folder as the system spells it, without a trailing backslash.
    return ExcludeBackslash(answer->args[0]);
}

// ---- file times, programs, windows, HTTP ------------------------------------------------------------

std::optional<LocalTime> SimPlatform::GetFileModified(const std::string& path) {
    auto c = Canon(path);
    std::error_code ec;
    if (!c || !fs::exists(paths_.ToHost(*c), ec)) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    struct stat info{};
    if (::stat(paths_.ToHost(*c).c_str(), &info) != 0) {
        Fail(winerr::AccessDenied);
        return std::nullopt;
    }
    return HostLocalTime(info.st_mtime);
}

bool SimPlatform::SetFileModified(const std::string& path, const LocalTime& time) {
    auto c = Canon(path);
    std::error_code ec;
    if (!c || !fs::exists(paths_.ToHost(*c), ec)) return Fail(winerr::FileNotFound);
    std::tm tm{};
    // The C library counts years from 1900 and months from 0: March 2024 becomes 124 and 2. Day,
    // hour, minute and second need no shift.
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 would shift summer times by an hour against what GetFileModified reads back.
    tm.tm_isdst = -1;
    // The first entry is the access time, which is left as it is; only the modification time is
    // set, to whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&tm), 0}};
    return ::utimensat(AT_FDCWD, paths_.ToHost(*c).c_str(), times, 0) == 0 || Fail(winerr::AccessDenied);
}

std::optional<std::string> SimPlatform::FullPathName(const std::string& path) { return Canon(path); }

std::string SimPlatform::LongPathName(const std::string& path) {
    // The simulated PC has no 8.3 names: the long form is the names' own case on disk.
    auto canonical = paths_.Canonical(path, Fact("Program", "CurrentDirectory", "C:\\"));
    if (!canonical) return path;
    std::string longPath = SimPaths::RootOf(*canonical);
    std::string rest = canonical->substr(std::min(longPath.size(), canonical->size()));
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        // Each name is looked up as a pattern in the part already resolved. With App\ReadMe.txt on
        // disk, "c:\APP\readme.txt" grows from "C:\" to "C:\App" and then to "C:\App\ReadMe.txt".
        const std::vector<FileEntry> found = FindFiles(IncludeBackslash(longPath) + part);
        // A name that is missing keeps the caller's spelling and the walk goes on, so a path that
        // exists only in part is still returned whole.
        longPath = IncludeBackslash(longPath) + (found.size() == 1 ? found[0].name : part);
    }
    return longPath;
}

bool SimPlatform::CreatePrivateDirectory(const std::string& path) {
    // CreateDirectory refuses a folder that already exists, so only one made by this very call is
    // recorded as private.
    if (!CreateDirectory(path)) return false;
    if (auto c = Canon(path)) privateFolders_.insert(LowerAscii(*c));
    // The restriction is recorded in the set and in the journal; the host folder's permissions are
    // not changed.
    journal_.Write("folder", {{"path", path}, {"access", "Administrators and SYSTEM only"}});
    return true;
}

bool SimPlatform::OwnedByAdministrators(const std::string& path) {
    // machine.ini [Owners] names the owner of a path ("C:\Temp\7ZipSfx.000=User"); any other path
    // belongs to Administrators, as what an administrator's setup creates does.
    auto c = Canon(path);
    if (!c) return false;
    for (const auto& [owned, owner] : machine_.Section("Owners")) {
        auto ownedCanonical = paths_.Canonical(owned, "C:\\");
        // The first entry for the path decides. Whether the path exists is not asked, so callers
        // test that themselves.
        if (ownedCanonical && LowerAscii(*ownedCanonical) == LowerAscii(*c)) {
            const std::string name = LowerAscii(Trim(owner));
            return name == "administrators" || name == "system";
        }
    }
    return true;
}

// A refused start is journalled with its reason before the call returns, so the attempt stays
// visible. The working folder is tested before the program, and its error wins when both are
// missing.
std::optional<ProcessHandle> SimPlatform::ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                    const std::string& workingFolder) {
    if (!workingFolder.empty() && !DirectoryExists(workingFolder)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "no working folder"}});
        Fail(winerr::PathNotFound);
        return std::nullopt;
    }
    // The shell finds the system's own programs by name; anything else must exist.
    const std::string name = LowerAscii(ExtractFileName(file));
    const std::string folder = LowerAscii(ExcludeBackslash(ExtractFilePath(file)));
    // System32 is named separately because SystemX86 is by default SysWOW64 on 64-bit Windows. A
    // bare name has an empty folder and counts as found.
    const bool inSystemFolder = folder.empty() || folder == LowerAscii(GetSpecialFolder(SpecialFolder::Windows)) ||
                                folder == LowerAscii(GetSpecialFolder(SpecialFolder::SystemX86)) ||
                                folder == LowerAscii(GetSpecialFolder(SpecialFolder::Windows)) + "\\system32";
    // The name alone is not enough: msiexec.exe in C:\Temp is treated like any other program and
    // must exist as a file there.
    const bool systemProgram = inSystemFolder &&
                               (name == "netsh" || name == "netsh.exe" || name == "msiexec.exe" || name == "msiexec" ||
                                name == "regsvr32.exe" || name == "regsvr32" || name == "regedit.exe" || name == "regedit");
    if (!systemProgram && !FileExists(file)) {
        journal_.Write("program", {{"file", file}, {"parameters", parameters}, {"refused", "file not found"}});
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    // The program runs to its end inside this call. Its exit code is therefore known before the
    // caller gets the handle, and ProcessExitCode never has to wait.
    const int exitCode = RunProgram(*this, file, parameters, show);
    exitCodes_[nextProcess_] = static_cast<uint32_t>(exitCode);
    return nextProcess_++;
}

std::optional<uint32_t> SimPlatform::ProcessExitCode(ProcessHandle process) {
    auto it = exitCodes_.find(process);
    if (it == exitCodes_.end()) return std::nullopt;
    return it->second;
}

// An empty class or title matches any window, and the comparison respects case. The handle is the
// position plus 1, which keeps 0 free for "not found". Closed windows are skipped, so repeated
// calls move on to the next open match.
WindowHandle SimPlatform::FindTopWindow(const std::string& windowClass, const std::string& title) {
    for (size_t i = 0; i < windows_.size(); ++i) {
        const OpenWindow& w = windows_[i];
        if (!w.open) continue;
        if (!windowClass.empty() && w.windowClass != windowClass) continue;
        if (!title.empty() && w.title != title) continue;
        return i + 1;
    }
    return 0;
}

// True means that the window answered, not that it closed: one that "stays" also returns true. The
// caller has to look for the window again to learn whether it is gone.
bool SimPlatform::SendQueryEndSession(WindowHandle window, int timeoutMs) {
    if (window == 0 || window > windows_.size()) return false;
    OpenWindow& w = windows_[window - 1];
    journal_.Write("message", {{"window", w.windowClass + "|" + w.title}, {"message", "WM_QUERYENDSESSION"},
                               {"outcome", w.behaviour}});
    if (w.behaviour == "hangs") {
        // The timeout is added to the simulated waiting time and not really waited for, so a
        // hanging program does not slow the run.
        sleptMs_ += timeoutMs;
        return false;
    }
    if (w.behaviour == "closes") w.open = false;
    return true;
}

HttpResponse SimPlatform::HttpHead(const std::string& url, const HttpOptions& options) { return CurlHead(url, options); }

HttpResponse SimPlatform::HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                  const HttpProgress& progress) {
    auto c = Canon(bodyFile);
    // The target is checked before any request goes out, so a body file that cannot be written
    // costs no traffic. The Windows error becomes part of the response's text.
    if (!c || !CheckWritableTarget(*c)) {
        HttpResponse refused;
        refused.error = "cannot write " + bodyFile + ": " + SystemMessage(lastError_);
        return refused;
    }
    // The HTTP code writes straight to the host's disk, so it needs the host path and not the
    // Windows one.
    return CurlGet(url, options, paths_.ToHost(*c), progress);
}

int SimPlatform::AnsiCodePage() const { return std::stoi(Fact("Windows", "CodePage", "949")); }

// Name and state are both stored in lower case, so lookups ignore the case of the name and callers
// compare states in lower case.
void SimPlatform::SetService(const std::string& name, const std::string& state) {
    services_[LowerAscii(name)] = LowerAscii(state);
}

// A service the PC does not know gives an empty string, which the caller can tell from a stored
// state such as "running".
std::string SimPlatform::ServiceState(const std::string& name) const {
    auto it = services_.find(LowerAscii(name));
    return it == services_.end() ? "" : it->second;
}

// Sorts out the outcome first, then journals it, and only then throws, so failed registrations
// leave a trace too. Returning normally is the only sign of success.
void SimPlatform::RegisterComLibrary(const std::string& file) {
    // A library of the simulated PC is a file whose first line is "#!talvona-com", optionally followed
    // by "fail" (its registration reports a failure) or "noentry" (it has no registration entry).
    std::optional<std::string> bytes = FileExists(file) ? ReadFileBytes(file) : std::nullopt;
    std::string outcome = "ok";
    uint32_t error = 0;
    if (!bytes) {
        // No bytes means that the file is missing or that it is held open, since ReadFileBytes
        // refuses files in use; both end in the same outcome.
        outcome = "not found";
        error = 126;
    } else if (bytes->rfind("#!talvona-com", 0) != 0) {
        outcome = "not a library";
        error = 193;
    } else if (const std::string first = SplitLines(*bytes).front(); first.find("noentry") != std::string::npos) {
        outcome = "no DllRegisterServer";
    } else if (first.find("fail") != std::string::npos) {
        outcome = "failed";
    }
    journal_.Write("register", {{"file", file}, {"outcome", outcome}});
    if (error != 0) {
        // Only a library that could not be loaded sets lastError_. The two failures below are told
        // through the exception alone.
        lastError_ = error;
        throw SetupError(SystemMessage(error) + ": " + file);
    }
    if (outcome == "no DllRegisterServer") throw SetupError(file + ": DllRegisterServer가 없습니다.");
    if (outcome == "failed") throw SetupError(file + ": " + SystemMessage(0x80004005u));
}

void SimPlatform::RegisterSecret(const std::string& value) { journal_.AddSecret(value); }

}  // namespace talvona::sim
