// The preflight against the real run, on every sample PC of the demo: the preflight leaves the PC as it
// was, and what it predicts (files, registry values, programs, boxes, restart, exit code) is what the
// installation then does with the same answers. What comes out of an archive or an outside installer
// cannot be known before the download and is checked apart: each such file is an entry of a predicted
// archive, each such registry key one the case names as an installer's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/main_form.h"
#include "platform/sim/journal.h"
#include "platform/sim/sim_platform.h"
#include "preflight/preflight_run.h"
#include "base/text.h"
#include "support/demo_server.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

struct SampleCase {
    const char* pc;
    const char* answers;      // the answer file's text, placed at C:\Setup\preflight.ini; nullptr: the PC's own
    const char* answersPath;  // where the answers lie on the PC
    int exitCode;
    // What outside installers (an MSI, a vendor's setup, regedit with a downloaded file) write, which the
    // preflight cannot predict: fragments of file paths and registry keys, lower-case.
    std::vector<std::string> installerEffects;
};

// The Korean font's own setup; on a PC without the Fonts key it makes the key, and only then does the
// fonts step register the second font there.
const std::vector<std::string> kFontSetup = {"fonts\\malgun.ttf", "currentversion\\fonts|"};
// The engine's MSI, the Korean font's setup and the extras' registry file.
const std::vector<std::string> kEngineAndExtras = {
    "mariadb", "services\\talvodb", "fonts\\malgun.ttf", "currentversion\\fonts|", "services\\tcpip\\parameters",
    "control panel\\desktop|fontsmoothing"};

const SampleCase kCases[] = {
    {"win10-en", "[Setup]\r\nPOS=yes\r\n", "C:\\Setup\\preflight.ini", 1603, {}},
    {"winxp-sp2", "[Setup]\r\nPOS=yes\r\n", "C:\\Setup\\preflight.ini", 1603, {}},
    // The saved option set of an earlier start chooses; the answers add nothing.
    // .NET 3.5 and PowerShell 1.0 by their own setups.
    {"winxp-sp3-restart", "[Setup]\r\n", "C:\\Setup\\preflight.ini", 3010,
     {"microsoft.net\\framework", "windowspowershell", "microsoft\\updates", "net framework setup", "microsoft\\powershell"}},
    {"win10-silent-ko", nullptr, "D:\\rollout\\store.ini", 0, kEngineAndExtras},
    {"win10-x64-ko", "[Setup]\r\nPOS=yes\r\nBackOffice=yes\r\nEngine=yes\r\nDealerName=한빛 POS\r\n",
     "C:\\Setup\\preflight.ini", 0, kEngineAndExtras},
    // The Visual C++ runtimes by their own setups; the module's registry file out of its archive.
    {"win10-van-ko", "[Setup]\r\nVAN=KIS\r\nReader=auth\r\n", "C:\\Setup\\preflight.ini", 0,
     {"classes\\installer\\products", "kis"}},
    // The product's own engine runs here: the engine row is locked, and the answer cannot choose it.
    {"win10-engine-ko", "[Setup]\r\nPOS=yes\r\n", "C:\\Setup\\preflight.ini", 0, kFontSetup},
    {"win10-uninstall-ko", "[Setup]\r\nPOS=yes\r\n", "C:\\Setup\\preflight.ini", 0, kFontSetup},
};

using Snapshot = std::map<std::string, std::string>;  // a file's path below the PC folder → its bytes

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Snapshot TakeSnapshot(const fs::path& pc) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(pc)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), pc).string()] = ReadHostFile(entry.path());
    }
    return files;
}

// The Windows path of a file of a drive folder (C/X/y → c:\x\y, lower-cased for comparing); empty for
// the PC's own files (machine.ini, registry.reg, journal.log).
std::string WindowsPathOf(const std::string& relative) {
    if (relative.size() < 3 || relative[1] != '/') return "";
    std::string path = relative.substr(0, 1) + ":\\" + relative.substr(2);
    for (char& c : path) c = c == '/' ? '\\' : c;
    return LowerAscii(path);
}

// Every value of the registry a setup process sees, as "view|ROOT\path|name" → its text.
void CollectValues(Platform& os, const RegKey& key, std::map<std::string, std::string>& values) {
    for (const std::string& name : os.ValueNames(key)) {
        const std::optional<RegValue> v = os.ReadValue(key, name);
        std::string text = v ? std::to_string(static_cast<int>(v->type)) + ":" + v->text + ":" + std::to_string(v->number) : "";
        if (v) for (const std::string& line : v->lines) text += "|" + line;
        values[std::string(key.view == RegView::Native64 ? "64" : "32") + "|" + std::to_string(static_cast<int>(key.root)) +
               "\\" + LowerAscii(key.path) + "|" + LowerAscii(name)] = text;
    }
    for (const std::string& sub : os.SubKeys(key)) {
        const std::string path = key.path.empty() ? sub : key.path + "\\" + sub;
        // The 64-bit view's WOW6432Node is the 32-bit view, collected as that.
        if (key.view == RegView::Native64 && EqualsNoCase(path, "SOFTWARE\\WOW6432Node")) continue;
        CollectValues(os, {key.root, path, key.view}, values);
    }
}

std::map<std::string, std::string> RegistryValues(Platform& os, bool both) {
    std::map<std::string, std::string> values;
    for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::Users}) {
        CollectValues(os, {root, "", RegView::Normal}, values);
        if (both) CollectValues(os, {root, "", RegView::Native64}, values);
    }
    return values;
}

// The entries' names of the archives the preflight would download, read on the server with 7-Zip.
std::set<std::string> ArchiveEntryNames(const fs::path& server, const std::vector<PredictedAction>& actions) {
    std::set<std::string> names;
    for (const PredictedAction& a : actions) {
        if (a.kind != PredictedAction::Kind::Download) continue;
        const std::string lower = LowerAscii(a.subject);
        if (lower.size() < 3 || (lower.substr(lower.size() - 3) != ".7z" && lower.substr(lower.size() - 4) != ".zip")) continue;
        const std::string file = (server / a.subject.substr(a.subject.find("/FTP/") + 1)).string();
        const fs::path listing = server.parent_path() / "listing.txt";
        std::system(("7z l -slt '" + file + "' > '" + listing.string() + "' 2>/dev/null").c_str());
        for (const std::string& line : SplitLines(ReadHostFile(listing))) {
            if (line.rfind("Path = ", 0) == 0) names.insert(LowerAscii(ExtractFileName(line.substr(7))));
        }
    }
    return names;
}

std::vector<PredictedBox> LoggedBoxes(const Snapshot& before, const Snapshot& after, Platform& os) {
    std::vector<PredictedBox> boxes;
    for (const auto& [path, bytes] : after) {
        const std::string name = LowerAscii(ExtractFileName(path));
        if (name.rfind("setup_", 0) != 0 || name.find(".log") == std::string::npos) continue;
        const auto old = before.find(path);
        const std::string added = old == before.end() ? bytes : bytes.substr(old->second.size());
        std::string step, text, kind;
        auto flush = [&] {
            if (!kind.empty() && text.rfind("unattended", 0) != 0) boxes.push_back({kind, step, text});
            kind.clear();
        };
        for (const std::string& line : SplitLines(os.FromAnsi(added))) {
            const size_t open = line.find('<'), close = line.find("> ");
            const bool entry = (line.rfind("Msg ", 0) == 0 || line.rfind("Err ", 0) == 0) && open != std::string::npos &&
                               close != std::string::npos;
            if (!entry) {
                if (!kind.empty()) text += "\r" + line;
                continue;
            }
            flush();
            const std::string fullStep = Trim(line.substr(open + 1, close - open - 1));
            for (const char* k : {"MsgBox", "ErrBox", "AskBox"}) {
                const std::string suffix = std::string("-") + k;
                if (fullStep.size() > suffix.size() && fullStep.compare(fullStep.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    kind = k;
                    step = fullStep.substr(0, fullStep.size() - suffix.size());
                    text = line.substr(close + 2);
                }
            }
        }
        flush();
    }
    return boxes;
}

class PreflightProof : public ::testing::TestWithParam<SampleCase> {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("talvona-preflight-" + std::to_string(::getpid()) + "-" + GetParam().pc);
        fs::remove_all(work_);
        fs::create_directories(work_);
        const fs::path source = TALVONA_SOURCE_DIR;
        ASSERT_TRUE(testing::PrepareSamplePc(source, work_, GetParam().pc));
        if (GetParam().answers != nullptr) {
            fs::create_directories(work_ / "pc/C/Setup");
            std::ofstream(work_ / "pc/C/Setup/preflight.ini", std::ios::binary) << "\xEF\xBB\xBF" << GetParam().answers;
        }
        // Windows' own programs are placed by the simulation when it first loads the PC.
        const std::vector<std::string> none;
        sim::SimPlatform warm((work_ / "pc").string(), "", &none);
    }
    void TearDown() override { fs::remove_all(work_); }

    void Configure(TSetupMainForm& form, const std::string& baseUrl) {
        form.Config.UpdateBaseUrl = baseUrl;
        form.Config.DbRootPassword = "demoRoot9";
        form.Os().RegisterSecret("demoRoot9");
    }

    fs::path work_;
};

TEST_P(PreflightProof, PredictsWhatTheRunDoesAndChangesNothing) {
    const SampleCase& c = GetParam();
    testing::UpdateServer server((work_ / "server").string());
    const fs::path pcFolder = work_ / "pc";
    const Snapshot before = TakeSnapshot(pcFolder);

    PreflightResult preflight;
    std::map<std::string, std::string> registryBefore;
    bool both = false;
    {
        const std::vector<std::string> args = {"/preflight", "/answers", c.answersPath};
        sim::SimPlatform pc(pcFolder.string(), "", &args);
        both = pc.NativeArchitecture().value_or(0) == 9;
        registryBefore = RegistryValues(pc, both);
        preflight = RunPreflight(pc, [&](TSetupMainForm& form) { Configure(form, server.BaseUrl()); });
    }
    EXPECT_EQ(preflight.exitCode, c.exitCode) << preflight.reportText;
    ASSERT_FALSE(preflight.reportFile.empty());

    // Nothing but the report was written.
    Snapshot afterPreflight = TakeSnapshot(pcFolder);
    std::string reportRelative;
    for (const auto& [path, bytes] : afterPreflight) {
        if (before.count(path) == 0 && EqualsNoCase(WindowsPathOf(path), preflight.reportFile)) reportRelative = path;
    }
    ASSERT_FALSE(reportRelative.empty()) << preflight.reportFile;
    afterPreflight.erase(reportRelative);
    EXPECT_TRUE(afterPreflight == before) << "the preflight changed the PC folder";
    fs::remove(pcFolder / reportRelative);

    // The real run with the same answers.
    const std::vector<std::string> args = {"/silent", "/answers", c.answersPath};
    sim::SimPlatform pc(pcFolder.string(), "", &args);
    {
        TSetupMainForm form(pc);
        Configure(form, server.BaseUrl());
        form.Start();
        form.FormDestroy();
        EXPECT_EQ(form.ExitCode(), preflight.exitCode);
    }
    EXPECT_EQ(pc.RestartRequested(), preflight.restart);
    ASSERT_TRUE(pc.Save());
    const Snapshot after = TakeSnapshot(pcFolder);

    // Files: every prediction came true; what was not predicted came out of a predicted archive.
    std::map<std::string, PredictedFile::Change> actual;
    for (const auto& [path, bytes] : after) {
        const std::string windows = WindowsPathOf(path);
        const auto old = before.find(path);
        if (windows.empty()) continue;
        if (old == before.end()) actual[windows] = PredictedFile::Change::Placed;
        else if (old->second != bytes) actual[windows] = PredictedFile::Change::Replaced;
    }
    for (const auto& [path, bytes] : before) {
        if (!WindowsPathOf(path).empty() && after.count(path) == 0) actual[WindowsPathOf(path)] = PredictedFile::Change::Removed;
    }
    for (const PredictedFile& file : preflight.files) {
        const auto found = actual.find(LowerAscii(file.path));
        if (file.change == PredictedFile::Change::Replaced && found == actual.end()) continue;  // rewritten alike
        ASSERT_NE(found, actual.end()) << "predicted but not done: " << file.path;
        EXPECT_EQ(static_cast<int>(found->second), static_cast<int>(file.change)) << file.path;
        actual.erase(found);
    }
    const std::set<std::string> archived = ArchiveEntryNames(work_ / "server", preflight.actions);
    const auto installerEffect = [&](const std::string& id) {
        for (const std::string& fragment : c.installerEffects) {
            if (id.find(fragment) != std::string::npos) return true;
        }
        return false;
    };
    for (const auto& [path, change] : actual) {
        EXPECT_TRUE(archived.count(ExtractFileName(path)) > 0 || installerEffect(path)) << "done but not predicted: " << path;
    }

    // Registry values: every predicted one is there; what was not predicted is an installer's own.
    std::map<std::string, std::string> registryAfter = RegistryValues(pc, both);
    std::set<std::string> changed;
    for (const auto& [id, text] : registryAfter) {
        const auto old = registryBefore.find(id);
        if (old == registryBefore.end() || old->second != text) changed.insert(id);
    }
    for (const auto& [id, text] : registryBefore) {
        if (registryAfter.count(id) == 0) changed.insert(id);
    }
    for (const PredictedValue& v : preflight.values) {
        const std::optional<RegValue> now = pc.ReadValue(v.key, v.name);
        EXPECT_EQ(now.has_value(), v.after.has_value()) << RegKeyName(v.key, true) << " : " << v.name;
        if (now && v.after) EXPECT_EQ(now->text + std::to_string(now->number), v.after->text + std::to_string(v.after->number));
        // A key that both views share shows in either.
        for (const char* view : {"32|", "64|"}) {
            changed.erase(view + std::to_string(static_cast<int>(v.key.root)) + "\\" + LowerAscii(v.key.path) + "|" + LowerAscii(v.name));
        }
    }
    for (const std::string& id : changed) EXPECT_TRUE(installerEffect(id)) << "registry value changed but not predicted: " << id;

    // Programs: the same programs with the same parameters, in the same order.
    std::vector<std::string> ran, predicted;
    for (const std::string& line : pc.GetJournal().Lines()) {
        if (line.rfind("program file=", 0) == 0) {
            ran.push_back(line.substr(0, line.find(" shown=")));
        }
    }
    for (const PredictedAction& a : preflight.actions) {
        if (a.kind == PredictedAction::Kind::Program) {
            predicted.push_back("program file=" + sim::JournalValue(a.subject) + " parameters=" + sim::JournalValue(a.detail));
        }
    }
    // In their order; a program between them is a file out of a predicted archive, or imports one.
    size_t next = 0;
    for (const std::string& line : ran) {
        if (next < predicted.size() && line == predicted[next]) {
            ++next;
            continue;
        }
        bool archivedFile = false;
        for (const std::string& name : archived) archivedFile = archivedFile || LowerAscii(line).find("\\\\" + name) != std::string::npos;
        EXPECT_TRUE(archivedFile) << "ran but not predicted: " << line;
    }
    for (; next < predicted.size(); ++next) ADD_FAILURE() << "predicted but not run: " << predicted[next];

    // Every error box is a blocker of the report, with its own message.
    const std::string blockers = preflight.reportText.substr(0, preflight.reportText.find("[표시될 메시지]"));
    for (const PredictedBox& box : preflight.boxes) {
        std::string text = box.text;
        for (char& ch : text) ch = ch == '\r' ? ' ' : ch;
        if (box.kind == "ErrBox") EXPECT_NE(blockers.find(box.step + ": " + text), std::string::npos) << text;
    }

    // Boxes: the same, in the same order.
    const std::vector<PredictedBox> shown = LoggedBoxes(before, after, pc);
    ASSERT_EQ(shown.size(), preflight.boxes.size()) << preflight.reportText;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].kind, preflight.boxes[i].kind);
        EXPECT_EQ(shown[i].step, preflight.boxes[i].step);
        EXPECT_EQ(shown[i].text, preflight.boxes[i].text);
    }
}

INSTANTIATE_TEST_SUITE_P(SamplePcs, PreflightProof, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             std::string name = info.param.pc;
                             for (char& ch : name) ch = ch == '-' ? '_' : ch;
                             return name;
                         });

}  // namespace
}  // namespace talvona
