// Upgrades that move only what changed, and installs from an offline bundle: whole runs of the setup on
// the demo's Windows 10 PC against the demo's update server tree, signed with a throw-away maker's key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "host/sim/operator_driver.h"
#include "services/install_record.h"
#include "platform/sim/sim_platform.h"
#include "support/demo_server.h"
#include "support/pc_snapshot.h"
#include "support/signing_keys.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

constexpr const char* kFolder = testing::kDemoInstallFolder;
constexpr const char* kInstallScript = testing::kDemoInstallScript;
// The program files that stay the same from the first version of the tree to the second.
const char* const kUnchangedFiles[] = {"Velmora.exe", "Demon.exe", "WOSDemon.exe", "FORM/Receipt.frm",
                                       "PosChart.ocx", "VelmoraUpdate.zip", "manual.chm"};

// Reads raw bytes without newline translation. A file that cannot be opened gives an empty string,
// not an error.
std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the missing folders and replaces old content. The temporary stream is closed at the end
// of the statement, so the bytes are on disk for the next call.
void WriteHost(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// How many GETs of a product file a part of the server's request log holds.
int ProductGets(const std::vector<std::string>& requests, size_t from, const std::string& name) {
    // The line is compared from the start of the request and includes the status, so "Velmora.exe
    // 200" does not count VelmoraPOS.exe, and a request that was not answered with 200 is left
    // out.
    const std::string line = std::string("GET /") + testing::UpdateServer::kProductFolder + "/" + name + " 200";
    int gets = 0;
    for (size_t i = from; i < requests.size(); ++i) gets += requests[i].rfind(line, 0) == 0;
    return gets;
}

// The table rows change the server through the fixture, so its helpers are public.
class UpgradeOfflineTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time apart; remove_all clears
        // what an earlier process with the same id may have left.
        work_ = new fs::path(fs::temp_directory_path() / ("talvona-upgrade-" + std::to_string(::getpid())));
        fs::remove_all(*work_);
        fs::create_directories(*work_ / "base");
        // The demo tree is prepared once for the suite, and SetUp copies it for each test, so a
        // test may change its tree freely.
        ASSERT_TRUE(testing::PrepareDemoServer(TALVONA_SOURCE_DIR, *work_ / "base"));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*work_);
        delete work_;
    }
    // Each test serves its own copy of the demo tree, signed by the maker with a serial that stays.
    void SetUp() override {
        // The test's name gives it a folder of its own, with the server tree and the PCs side by
        // side.
        const fs::path root = *work_ / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "server";
        fs::remove_all(root);
        fs::create_directories(root.parent_path());
        fs::copy(*work_ / "base/server", root, fs::copy_options::recursive);
        // Signed before the server starts, so no request can meet an unsigned tree.
        Sign(root);
        server_.emplace(root.string());
        testFolder_ = root.parent_path();
    }
    // Tests call this again after changing a product file, since the signed list holds the files'
    // SHA-256 values. A failed assertion here leaves only this function; the calling test is
    // marked failed but goes on.
    static void Sign(const fs::path& root) { ASSERT_TRUE(testing::SignServerTree(root.string(), "maker", "--serial 100")); }
    fs::path Product() const { return fs::path(server_->Root()) / testing::UpdateServer::kProductFolder; }

    // Copies the demo's Windows 10 PC. A PC of the same name is deleted first, so a loop can reuse
    // one name and still start each row from a clean PC.
    fs::path FreshPc(const std::string& name) {
        const fs::path pc = testFolder_ / name;
        fs::remove_all(pc);
        fs::copy(fs::path(TALVONA_SOURCE_DIR) / "demo/pcs/win10-x64-ko", pc, fs::copy_options::recursive);
        return pc;
    }
    // A PC that starts the setup from the bundle folder D:\Bundle, made there from the dealer's bundle.
    fs::path StorePcWithBundle(const std::string& name, const fs::path& dealer) {
        const fs::path pc = FreshPc(name);
        fs::copy(dealer / "D/Bundle", pc / "D/Bundle", fs::copy_options::recursive);
        std::string machine = ReadHost(pc / "machine.ini");
        // Both the program's path and the current directory move to the bundle, as when the
        // operator starts the setup from there.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"Path=C:\\Setup\\TalvonaSetup.exe", "Path=D:\\Bundle\\TalvonaSetup.exe"},
                                       {"CurrentDirectory=C:\\Setup", "CurrentDirectory=D:\\Bundle"}}) {
            // If machine.ini no longer holds one of these lines, find gives npos and replace
            // throws, so a changed demo PC fails here and not later with a puzzling result.
            machine.replace(machine.find(from), from.size(), to);
        }
        WriteHost(pc / "machine.ini", machine);
        return pc;
    }

    // Runs the setup on a PC with the maker's key and the test server, unless prepare changes them; the
    // PC is saved and the form gone when it returns, with the run's exit code.
    int Run(const fs::path& pc, const std::string& script, const std::function<void(TSetupMainForm&)>& prepare = {},
            const std::vector<std::string>& args = {}) {
        sim::SimPlatform os(pc.string(), script, args.empty() ? nullptr : &args);
        int exitCode = -1;
        {
            // The form works on os, so the inner block destroys it before the PC is saved, and
            // whatever it does while closing is part of the saved state.
            TSetupMainForm form(os);
            form.Config.UpdateBaseUrl = server_->BaseUrl();
            form.Config.UpdatePublicKey = testing::TestKeys().PublicKey("maker");
            form.Config.DbRootPassword = "demoRoot9";
            // Runs after the defaults are set and before Start, so a test can clear the key or
            // replace the whole Config.
            if (prepare) prepare(form);
            form.Start();
            // Start comes first, then the script plays the operator's part; the exit code is final
            // only after that.
            sim::RunOperator(form, os);
            exitCode = form.ExitCode();
        }
        // Later runs on the same folder, and the checks through Log and Journal, read the PC from
        // the host's disk, so an unsaved PC would show them the old state.
        EXPECT_TRUE(os.Save());
        return exitCode;
    }
    // Makes the dealer's bundle in D:\Bundle of a PC of its own.
    fs::path MakeBundle() {
        const fs::path dealer = FreshPc("dealer");
        // No operator script: /layout makes the bundle without anyone at the window. The maker's
        // key that Run sets is needed, since a layout without it is refused.
        EXPECT_EQ(Run(dealer, "", {}, {"/layout", "D:\\Bundle"}), 0);
        return dealer;
    }

    // Joins the logs in a folder into one text. The directory is read in no fixed order, so the
    // result suits searches for a line but not checks of the order between files.
    static std::string Log(const fs::path& pc, const std::string& logFolder = "D/Talvona/ZentraVelmora/Log") {
        std::string text;
        // A run that ended before it logged has no folder, and directory_iterator would throw on
        // it.
        if (!fs::exists(pc / logFolder)) return text;
        for (const fs::directory_entry& entry : fs::directory_iterator(pc / logFolder)) text += ReadHost(entry.path());
        // The logs are in the PC's ANSI code page. This platform object serves the conversion
        // alone and is not saved, so the PC stays as the run left it.
        sim::SimPlatform os(pc.string(), "");
        return os.FromAnsi(text);
    }
    static std::string Journal(const fs::path& pc) { return ReadHost(pc / "journal.log"); }
    // The files the last run of the PC's install record placed, replaced or removed (a copy over a file
    // takes the old one aside first).
    static std::vector<std::string> FilesTheLastRunChanged(const fs::path& pc) {
        const RecordText record = ReadRecordText(ReadHost(testing::RecordOnHost(pc.string(), kFolder)));
        std::vector<std::string> files;
        for (const RecordEntry& e : record.entries) {
            // The record keeps the entries of earlier runs too. Clearing at each RunStarted leaves
            // those after the last one: after an install and an upgrade, the upgrade's.
            if (e.kind == RecordKind::RunStarted) files.clear();
            if (e.kind == RecordKind::FilePlaced || e.kind == RecordKind::FileReplaced || e.kind == RecordKind::FileRemoved) {
                files.push_back(e.a);
            }
        }
        return files;
    }
    // Compares whole strings, so callers pass the path as the record writes it: the Windows
    // install folder, then backslashes.
    static bool Listed(const std::vector<std::string>& files, const std::string& file) {
        return std::find(files.begin(), files.end(), file) != files.end();
    }

    static fs::path* work_;
    // Optional, so that SetUp can start it for each test and a test can stop it with reset.
    std::optional<testing::UpdateServer> server_;
    fs::path testFolder_;  // the test's own: its server tree and PCs
};

fs::path* UpgradeOfflineTest::work_ = nullptr;

// Two PCs install the first version. One then upgrades with the maker's key and takes over what is
// unchanged; the other upgrades without the key and fetches everything. Equal snapshots at the end
// prove that skipping transfers loses nothing.
TEST_F(UpgradeOfflineTest, AnUpgradeFetchesOnlyWhatChangedAndEndsAsARunThatFetchedEverything) {
    const fs::path upgraded = FreshPc("upgraded");
    const fs::path fetched = FreshPc("fetched");
    ASSERT_EQ(Run(upgraded, kInstallScript), 0);
    ASSERT_EQ(Run(fetched, kInstallScript), 0);

    // The second version: a program and a library changed, the maker signs the tree again.
    WriteHost(Product() / "VelmoraPOS.exe", "POS program, version 2");
    WriteHost(Product() / "Runtime/midas.dll", "runtime library, version 2");
    Sign(server_->Root());

    // The server's request log keeps growing, so the count before the run marks where the run's
    // own requests start.
    size_t from = server_->Requests().size();
    ASSERT_EQ(Run(upgraded, kInstallScript), 0);
    const std::vector<std::string> requests = server_->Requests();
    EXPECT_EQ(ProductGets(requests, from, "VelmoraPOS.exe"), 1);
    EXPECT_EQ(ProductGets(requests, from, "Runtime/midas.dll"), 1);
    for (const char* name : kUnchangedFiles) {
        EXPECT_EQ(ProductGets(requests, from, name), 0) << name << " is unchanged and needs no transfer";
    }
    const std::string log = Log(upgraded);
    // The log line says that the file matches the SHA-256 in the maker's list and is kept without
    // a download.
    EXPECT_NE(log.find(std::string(kFolder) + "Velmora.exe: 제작사 목록의 SHA-256과 같아 받지 않고 그대로 둡니다(변경 없음)"),
              std::string::npos);
    const std::vector<std::string> placed = FilesTheLastRunChanged(upgraded);
    EXPECT_TRUE(Listed(placed, std::string(kFolder) + "VelmoraPOS.exe"));
    // Names differ between server and PC: Runtime/midas.dll is installed as DLL\midas.dll, and
    // FORM/Receipt.frm below becomes POP\FORM\Receipt.frm.
    EXPECT_TRUE(Listed(placed, std::string(kFolder) + "DLL\\midas.dll"));
    for (const char* name : {"Velmora.exe", "Demon.exe", "POP\\FORM\\Receipt.frm", "PosChart.ocx", "Download\\VelmoraUpdate.zip"}) {
        EXPECT_FALSE(Listed(placed, kFolder + std::string(name))) << name << " was kept, not placed";
    }

    // Without the key every file comes again, as before. Both PCs then hold the same.
    from = server_->Requests().size();
    // Without the public key the setup has no verified list to compare with, so an existing file
    // cannot be taken as unchanged.
    ASSERT_EQ(Run(fetched, kInstallScript, [](TSetupMainForm& f) { f.Config.UpdatePublicKey.clear(); }), 0);
    for (const char* name : kUnchangedFiles) EXPECT_EQ(ProductGets(server_->Requests(), from, name), 1) << name;
    // The install record is left out of the comparison: it lists what each run placed, and the two
    // upgrades placed different files. The snapshot takes its path relative to the PC's folder.
    const auto record = [](const fs::path& pc) {
        return fs::relative(testing::RecordOnHost(pc.string(), kFolder), pc).string();
    };
    EXPECT_EQ(testing::SnapshotDifferences(testing::PcSnapshot(upgraded, {record(upgraded)}),
                                           testing::PcSnapshot(fetched, {record(fetched)})),
              "");
    // Equal snapshots would also result if both PCs had stayed on the first version, so the new
    // content is checked by itself.
    EXPECT_EQ(ReadHost(upgraded / "D/Talvona/ZentraVelmora/VelmoraPOS.exe"), "POS program, version 2");
}

TEST_F(UpgradeOfflineTest, AFileChangedByHandInTheInstallFolderIsFetchedAgain) {
    const fs::path pc = FreshPc("changed");
    ASSERT_EQ(Run(pc, kInstallScript), 0);
    // The server's tree stays the same; just the installed copy differs from the maker's list. The
    // decision therefore has to come from hashing the file on the PC, not from a version or from
    // the last record.
    WriteHost(pc / "D/Talvona/ZentraVelmora/Velmora.exe", "patched by hand");

    const size_t from = server_->Requests().size();
    ASSERT_EQ(Run(pc, kInstallScript), 0);
    EXPECT_EQ(ProductGets(server_->Requests(), from, "Velmora.exe"), 1);
    // The damage to one file must not cause the others to be fetched again.
    EXPECT_EQ(ProductGets(server_->Requests(), from, "Demon.exe"), 0);
    EXPECT_EQ(ReadHost(pc / "D/Talvona/ZentraVelmora/Velmora.exe"), ReadHost(Product() / "Velmora.exe"));
    EXPECT_TRUE(Listed(FilesTheLastRunChanged(pc), std::string(kFolder) + "Velmora.exe"));
}

TEST_F(UpgradeOfflineTest, ABundleInstallsWithTheServerStopped) {
    const fs::path dealer = MakeBundle();
    const fs::path bundle = dealer / "D/Bundle";
    // The bundle repeats the server's tree under FTP/Update, next to the setup and its settings.
    // The two signed files come with their .sig files, so that a store without a connection can
    // still check the maker's signature.
    for (const char* file : {"TalvonaSetup.exe", "TalvonaSetup.settings", "FTP/Update/Common/Setup/7za.exe",
                             "FTP/Update/Common/Setup/mariadb-10.5.8-win64.msi", "FTP/Update/ZentraVelmora/Setup/FORM/Receipt.frm",
                             "FTP/Update/ZentraVelmora/Setup/TalvonaSetup.ini", "FTP/Update/ZentraVelmora/Setup/TalvonaSetup.ini.sig",
                             "FTP/Update/ZentraVelmora/Setup/TalvonaSetup.sha256", "FTP/Update/ZentraVelmora/Setup/TalvonaSetup.sha256.sig"}) {
        EXPECT_TRUE(fs::exists(bundle / file)) << file;
    }
    EXPECT_EQ(ReadHost(bundle / "FTP/Update/ZentraVelmora/Setup/Runtime/midas.dll"), ReadHost(Product() / "Runtime/midas.dll"));
    // The key travels in the settings file; the store's setup loads it from there and checks the
    // bundle with it.
    EXPECT_NE(ReadHost(bundle / "TalvonaSetup.settings").find("UpdatePublicKey=" + testing::TestKeys().PublicKey("maker")),
              std::string::npos);
    // A layout has no install folder, so its log is in the user's temp folder.
    const std::string layoutLog = Log(dealer, "C/Users/pos/AppData/Local/Temp/TalvonaSetup/Log");
    EXPECT_NE(layoutLog.find("<Layout-HTTPDownload"), std::string::npos) << "the progress names each file";
    EXPECT_NE(layoutLog.find("오프라인 설치 묶음을 만들었습니다: 파일 "), std::string::npos);
    EXPECT_NE(Journal(dealer).find("오프라인 설치 묶음을 만들었습니다."), std::string::npos);

    // Stopped before the store's PC starts, so every file the store installs must come from the
    // bundle.
    server_.reset();
    const fs::path store = StorePcWithBundle("store", dealer);
    // The store's setup knows no server and no key but those of the bundle's settings beside it.
    ASSERT_EQ(Run(store, kInstallScript, [](TSetupMainForm& f) { f.Config = Settings::Load(f.Os(), Settings::DefaultFile(f.Os())); }), 0);
    for (const char* file : {"VelmoraPOS.exe", "Velmora.exe", "POP/FORM/Receipt.frm", "DLL/midas.dll", "VelmoraKiosk.exe"}) {
        EXPECT_TRUE(fs::exists(store / "D/Talvona/ZentraVelmora" / file)) << file;
    }
    const std::string log = Log(store);
    // Names the bundle as the file's source. The signature check logged below shows that files
    // from the bundle are verified like downloaded ones.
    EXPECT_NE(log.find("오프라인 설치 묶음에서 가져왔습니다: D:\\Bundle\\FTP\\Update\\ZentraVelmora\\Setup\\Velmora.exe"), std::string::npos) << log;
    EXPECT_NE(log.find("제작사 서명을 확인했습니다"), std::string::npos);
    EXPECT_EQ(log.find("Err "), std::string::npos) << log;
    EXPECT_NE(Journal(store).find("젠트라 벨모라 설치가 완료 되었습니다."), std::string::npos);
}

TEST_F(UpgradeOfflineTest, ATamperedOrIncompleteBundleIsRefusedAsDamaged) {
    const fs::path dealer = MakeBundle();
    // With the server gone, a damaged file cannot be made good by a download, and the refusal has
    // to name the bundle.
    server_.reset();
    struct Case {
        const char* name;
        // Gets the product folder in the store's copy of the bundle. The dealer's bundle stays
        // whole, so the second row starts from an undamaged one.
        std::function<void(const fs::path& product)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"a program changed", [](const fs::path& p) { WriteHost(p / "Velmora.exe", "not the maker's"); }, "제작사가 서명한 파일과 다릅니다."},
        {"a program missing", [](const fs::path& p) { fs::remove(p / "Velmora.exe"); }, "이 파일이 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address comparison is true for the first row alone, which gives the PCs damaged-1
        // and damaged-2.
        const fs::path store = StorePcWithBundle(std::string("damaged-") + (&c == cases ? "1" : "2"), dealer);
        c.damage(store / "D/Bundle/FTP/Update/ZentraVelmora/Setup");
        Run(store, kInstallScript);
        const std::string journal = Journal(store);
        // The message names Velmora.exe as the file that could not be obtained; the next check
        // looks for the reason, changed or missing.
        EXPECT_NE(journal.find("젠트라 벨모라 파일(Velmora.exe)을 다운로드 하지 못해 설치를 진행할 수 없습니다."), std::string::npos) << journal;
        // The journal writes a backslash of a box's text twice.
        EXPECT_NE(journal.find("오프라인 설치 묶음(D:\\\\Bundle\\\\)이 손상되었습니다: " + std::string(c.reason)), std::string::npos) << journal;
        EXPECT_EQ(journal.find("설치가 완료 되었습니다"), std::string::npos);
        EXPECT_FALSE(fs::exists(store / "D/Talvona/ZentraVelmora/VelmoraPOS.exe")) << "the run is put back";
    }
}

TEST_F(UpgradeOfflineTest, ABundleMadeAgainFetchesOnlyWhatChangedEvenOnTheDealersEnglishWindows) {
    const fs::path dealer = FreshPc("dealer");
    std::string machine = ReadHost(dealer / "machine.ini");
    // Language identifier 1042 is Korean and 1033 is US English; 13 is the length of
    // "Language=1042". The dealer's bundle must not depend on a Korean Windows.
    machine.replace(machine.find("Language=1042"), 13, "Language=1033");
    WriteHost(dealer / "machine.ini", machine);
    ASSERT_EQ(Run(dealer, "", {}, {"/layout", "D:\\Bundle"}), 0);
    WriteHost(Product() / "Velmora.exe", "back office, version 2");
    Sign(server_->Root());

    const size_t from = server_->Requests().size();
    // The second layout goes into the same folder, so the files of the first one are there to be
    // compared with the newly signed list.
    ASSERT_EQ(Run(dealer, "", {}, {"/layout", "D:\\Bundle"}), 0);
    EXPECT_EQ(ProductGets(server_->Requests(), from, "Velmora.exe"), 1);
    EXPECT_EQ(ProductGets(server_->Requests(), from, "VelmoraPOS.exe"), 0);
    EXPECT_EQ(ReadHost(dealer / "D/Bundle/FTP/Update/ZentraVelmora/Setup/Velmora.exe"), "back office, version 2");
}

TEST_F(UpgradeOfflineTest, ALayoutIsRefusedBeforeItWritesAnythingItCannotTrust) {
    // One refused layout. before changes the server's tree through the fixture, prepare changes
    // the form's settings, and either may be empty. box is the text the journal must hold.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(UpgradeOfflineTest&)> before;
        std::function<void(TSetupMainForm&)> prepare;
        const char* box;
    };
    // The row that changes the signed list stands last: the rows share one server tree, and a row
    // after it would meet the altered list.
    const Case cases[] = {
        {"a folder that is no full path", {"/layout", "Bundle"}, {}, {}, "오프라인 설치 묶음을 만들 폴더(Bundle)는 전체 경로여야 합니다."},
        {"no folder", {"/layout"}, {}, {}, "오프라인 설치 묶음을 만들 폴더()는 전체 경로여야 합니다."},
        {"no maker's key", {"/layout", "D:\\Bundle"}, {}, [](TSetupMainForm& f) { f.Config.UpdatePublicKey.clear(); },
         "제작사 공개 키(UpdatePublicKey)가 설정되지 않아 오프라인 설치 묶음을 만들 수 없습니다."},
        {"a listed path that leaves the bundle", {"/layout", "D:\\Bundle"},
         [](UpgradeOfflineTest& t) {
             // The maker's key signs a list that names a file above the bundle (a list made by hand).
             const fs::path list = t.Product() / "TalvonaSetup.sha256";
             // The line has the list's form, 64 hex digits, two spaces and a path. In the path two
             // of the ".." undo FTP and Update, and the third leaves the bundle folder.
             WriteHost(list, ReadHost(list) + std::string(64, 'a') + "  FTP/Update/../../../Windows/evil.dll\n");
             // The altered list gets a valid signature from the maker's key, so the refusal must
             // come from the path and not from the signature check.
             ASSERT_EQ(std::system(("openssl dgst -sha256 -sign " + testing::TestKeys().PrivateKey("maker") + " -out '" +
                                    list.string() + ".sig' '" + list.string() + "'")
                                       .c_str()),
                       0);
         },
         {}, "젠트라 벨모라 파일(FTP/Update/../../../Windows/evil.dll)을 다운로드 하지 못해 설치를 진행할 수 없습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before(*this);
        const fs::path pc = FreshPc("refused");
        // These runs are not silent, yet a refused layout still ends with 1603 for the script that
        // started it.
        EXPECT_EQ(Run(pc, "", c.prepare, c.args), 1603);
        EXPECT_NE(Journal(pc).find(c.box), std::string::npos) << Journal(pc);
        // The setup's own copy is part of a finished bundle, so its absence shows that the refused
        // run made none.
        EXPECT_FALSE(fs::exists(pc / "D/Bundle/TalvonaSetup.exe"));
        EXPECT_FALSE(fs::exists(pc / "C/Windows/evil.dll"));
    }
}

}  // namespace
}  // namespace talvona
