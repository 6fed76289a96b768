/*
 * Drives InstallDBFile, the step that fetches the store database's archive, unpacks it, detaches
 * the old database, attaches the new files and creates the logins. A simulated PC and SQL Server
 * take its commands, a test server hands out the archive, and the tests read the journal, the
 * files and the download record afterwards. Facts and scripted answers are set first, then Ready
 * boots the form and fills the settings, then a test changes what it needs and runs the step. The
 * tests at the end check the statement texts and the choice of archive without any of that.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "install/database_statements.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona {
namespace {

using testing::SimPc;
using testing::UpdateServer;

// A Korean install folder with a quote and brackets: every path literal must survive them.
constexpr const char* kFolder = "D:\\점포's [POS]\\";
constexpr const char* kDataFolder = "D:\\점포's [POS]\\Data\\";
constexpr const char* kRecord = "D:\\점포's [POS]\\Download\\DN_FileInfo.ini";
// A quote must be doubled inside a literal and a closing bracket inside a bracketed name, so this
// name shows a mistake in either.
constexpr const char* kDatabase = "Store'DB]";
constexpr const char* kDataFile = "Store's.mdf";
constexpr const char* kLogFile = "Store's_log.ldf";
// Holds characters that SQL, and the journal's own quoting, write differently, so a leak may not
// look like the plain text.
constexpr const char* kPassword = "pa'ss]w\"d9";
constexpr const char* kR2 = "Microsoft SQL Server 2008 R2 (RTM) - 10.50.1600.1 (Intel X86)";
constexpr const char* kSql2000 = "Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)";

// A 7-Zip archive made by the host's 7z from the given files at its top level.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& files) {
    static int made = 0;
    // The process id and the counter keep the folders apart, for several archives in one test as
    // well as for test programs running side by side.
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("dbfile-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::create_directories(work);
    for (const auto& [name, bytes] : files) std::ofstream(work / name, std::ios::binary) << bytes;
    // The names hold single quotes: the shell gets them through a file list instead.
    {
        std::ofstream list(work / "list.txt");
        for (const auto& file : files) list << file.first << "\n";
    }
    const std::string command = "cd '" + work.string() + "' && 7z a -bd a.7z @list.txt >/dev/null";
    // EXPECT rather than ASSERT, because ASSERT can only leave a function that returns nothing. A
    // host without 7z is reported here, and the test goes on with whatever bytes there are.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream archive(work / "a.7z", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(archive), {}};
    std::filesystem::remove_all(work);
    return bytes;
}

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes").Fact("SqlServer", "Version", kR2);
        server.PutCommon("7za.exe", "stand-in");
        // This is the archive for version 10.50, the one Ready sets. An older version asks for
        // DB.7z, which a test has to add itself.
        server.PutProduct("DB2008.7z", Archive({{kDataFile, "new data"}, {kLogFile, "new log"}}));
    }
    // Boots the PC and chooses the database file as a restored option set does (the list of engines
    // hidden, the file's box enabled and checked).
    TSetupMainForm& Ready() {
        TSetupMainForm& f = pc.Form();
        f.Start();
        f.Config.UpdateBaseUrl = server.BaseUrl();
        f.Config.DbName = kDatabase;
        f.Config.DbDataFile = kDataFile;
        f.Config.DbLogFile = kLogFile;
        f.Config.DbLoginName = "pos'login]";
        f.Config.DbUserName = "pos'user]";
        f.Config.DbLoginPassword = kPassword;
        // Set after the start, as a settings file read at start-up would have been registered.
        pc.Os().RegisterSecret(kPassword);
        f.SetupFolderEdit.Text = kFolder;
        f.SQLEngineCheckBox.SetChecked(true);
        f.SQLDBFileCheckBox.Enabled = true;
        f.SQLDBFileCheckBox.SetChecked(true);
        // Last: every click of an option enables the list of editions again.
        f.SQLEngineComboBox.Enabled = false;
        // The minor number counts hundredths, so 10.50 is 2008 R2 and leads to DB2008.7z.
        f.SQLVersion = {10, 50};
        journalStart_ = pc.Journal().size();
        return f;
    }
    // The journal's lines of a kind since Ready.
    std::vector<std::string> Lines(const std::string& kind) {
        std::vector<std::string> lines;
        const std::vector<std::string> journal = pc.Journal();
        for (size_t i = journalStart_; i < journal.size(); ++i) {
            if (journal[i].rfind(kind + " ", 0) == 0) lines.push_back(journal[i]);
        }
        return lines;
    }
    // Whether a statement holding the text was sent (and, with accepted, the server took it).
    bool Sent(const std::string& text, bool accepted = false) {
        // Without accepted, a statement that the server refused counts as well.
        for (const std::string& line : Lines("sql")) {
            if (line.find(text) != std::string::npos && (!accepted || line.find("outcome=ok") != std::string::npos)) return true;
        }
        return false;
    }
    // The last error box since Ready; empty when none appeared.
    std::string LastBox() {
        std::string last;
        for (const std::string& line : Lines("box")) {
            if (line.find("kind=error") != std::string::npos) last = line;
        }
        return last;
    }
    void WriteRecord() {
        // The two .sql keys differ in case and both have to go, while C.exe and the key in the
        // other section have to stay. The Korean section name makes the code page matter, hence
        // Cp949.
        pc.WriteFile(kRecord, testing::Cp949("[DOWNLOADINFO]\r\nA.sql=1\r\nB.SQL=2\r\nC.exe=3\r\n[기타]\r\nD.sql=4\r\n"));
    }

    SimPc pc;
    UpdateServer server{""};
    size_t journalStart_ = 0;
};

// ---- the step's branches ----------------------------------------------------------------------------

struct Branch {
    const char* name;
    bool engine;           // the database engine box is checked
    int edition;           // -1: the list of editions is disabled; else it is enabled with this item
    bool installed;        // DBFileInstalled
    const char* script;    // the operator's answer to the overwrite question
    const char* databases; // [SqlServer] Databases
    // Cut at the first equals sign: the left part picks the statement, the right part is the
    // server's message. The left part therefore cannot hold an equals sign itself.
    const char* failure;   // a [SqlServerFailures] line "text=message", or ""
    const char* login;     // [SqlServer] WindowsLogin
    // What follows.
    bool result, fetched, detached, attached, logins, recordCleaned, boxChecked, boxEnabled;
    const char* box;  // the last box's text holds this; "" when no box appears
};

// Without this GoogleTest would print the struct as raw bytes. It is found by its argument's type,
// so it has to stay in the namespace of Branch.
void PrintTo(const Branch& b, std::ostream* os) { *os << b.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base next
// to the fixture's own.
class DatabaseFileBranches : public DatabaseFileTest, public ::testing::WithParamInterface<Branch> {};

TEST_P(DatabaseFileBranches, DoWhatTheOptionsAndTheServerAllow) {
    const Branch& b = GetParam();
    pc.Fact("SqlServer", "Databases", b.databases).Fact("SqlServer", "WindowsLogin", b.login).Script(b.script);
    if (*b.failure) {
        const std::string failure = b.failure;
        pc.Fact("SqlServerFailures", failure.substr(0, failure.find('=')), failure.substr(failure.find('=') + 1));
    }
    TSetupMainForm& f = Ready();
    f.SQLEngineCheckBox.SetChecked(b.engine);
    f.SQLDBFileCheckBox.SetChecked(true);
    // Comes after the two clicks, since each click enables the list of editions again.
    f.SQLEngineComboBox.Enabled = b.edition >= 0;
    f.SQLEngineComboBox.ItemIndex = b.edition;
    f.DBFileInstalled = b.installed;
    WriteRecord();
    pc.WriteFile(std::string(kDataFolder) + kDataFile, "the store's sales");

    EXPECT_EQ(f.InstallDBFile(), b.result);
    EXPECT_EQ(!server.Requests().empty(), b.fetched);
    // The detach only has to be sent, the attach has to be accepted. DetachRefused therefore
    // expects detached to be true, while AttachRefused expects attached to be false.
    EXPECT_EQ(Sent("sp_detach_db"), b.detached);
    EXPECT_EQ(Sent("sp_attach_db", true), b.attached);
    EXPECT_EQ(Sent("create LOGIN"), b.logins);
    const std::string record = pc.ReadFile(kRecord);
    EXPECT_EQ(record.find("A.sql") == std::string::npos && record.find("B.SQL") == std::string::npos, b.recordCleaned)
        << record;
    EXPECT_NE(record.find("C.exe=3"), std::string::npos) << record;
    EXPECT_NE(record.find("D.sql=4"), std::string::npos) << "another section keeps its keys: " << record;
    EXPECT_EQ(f.SQLDBFileCheckBox.Checked(), b.boxChecked);
    EXPECT_EQ(f.SQLDBFileCheckBox.Enabled, b.boxEnabled);
    if (*b.box) {
        EXPECT_NE(LastBox().find(b.box), std::string::npos) << LastBox();
    } else {
        EXPECT_EQ(LastBox(), "");
    }
    EXPECT_FALSE(f.Os().DbIsOpen()) << "no connection stays open after the step";
}

// A finished install leaves the box checked but disabled; a failed one leaves it unchecked and
// enabled. The record is cleaned exactly where the attach was accepted. In
// AnsweredYesButTheServerHasNoSuchDatabase the detach is left out, because the lookup finds
// nothing to detach. ConnectionFailsBeforeTheAttach shows its error box and still returns true,
// whereas a refused detach or attach returns false, so the result alone does not tell whether a
// database was installed.
const Branch kBranches[] = {
    {"EngineUnchecked", false, -1, false, "", "", "", "accepted",
     true, false, false, false, false, false, true, true, ""},
    {"OrderOnlyEditionRunsOnlyTheLogins", true, 0, false, "", kDatabase, "", "accepted",
     true, false, false, false, true, false, true, true, ""},
    {"NewDatabase", true, -1, false, "", "", "", "accepted",
     true, true, false, true, true, true, true, false, ""},
    {"ExistingDatabaseNotOverwritten", true, -1, true, "answer no\n", kDatabase, "", "accepted",
     true, false, false, false, false, false, true, true, ""},
    {"ExistingDatabaseOverwritten", true, -1, true, "answer yes\n", kDatabase, "", "accepted",
     true, true, true, true, true, true, true, false, ""},
    {"AnsweredYesButTheServerHasNoSuchDatabase", true, -1, true, "answer yes\n", "", "", "accepted",
     true, true, false, true, true, true, true, false, ""},
    {"DetachRefused", true, -1, true, "answer yes\n", kDatabase, "sp_detach_db=데이터베이스가 사용 중입니다.", "accepted",
     false, true, true, false, false, false, false, true,
     "기존 데이터베이스를 분리(사용중지)하지 못해 새로 설치할 수 없습니다.\\r[Microsoft][ODBC SQL Server Driver][SQL Server]데이터베이스가 사용 중입니다."},
    {"ConnectionFailsBeforeTheAttach", true, -1, false, "", "", "", "refused",
     true, true, false, false, false, false, false, true, "데이터베이스에 접속하지 못했습니다.\\r"},
    {"AttachRefused", true, -1, false, "", "", "sp_attach_db=파일이 손상되었습니다.", "accepted",
     false, true, false, false, false, false, false, true,
     "젠트라 벨모라 데이터베이스 파일을 등록하지 못했습니다.\\r[Microsoft][ODBC SQL Server Driver][SQL Server]파일이 손상되었습니다."},
    {"ARefusedGrantStopsTheLoginsButNotTheStep", true, -1, false, "", "", "db_ddladmin=권한이 없습니다.", "accepted",
     true, true, false, true, true, true, true, false, "젠트라 벨모라 데이터베이스 파일을 등록하지 못했습니다.\\r"},
};
INSTANTIATE_TEST_SUITE_P(Cases, DatabaseFileBranches, ::testing::ValuesIn(kBranches),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the order of the work, the files and the secrets ----------------------------------------------------

TEST_F(DatabaseFileTest, TheNewFilesAreAttachedFromTheDataFolderAndTheOldOnesMovedAside) {
    pc.Fact("SqlServer", "Databases", kDatabase).Script("answer yes\n");
    TSetupMainForm& f = Ready();
    f.DBFileInstalled = true;
    // A fixed clock makes the moved file's suffix predictable: year, month and day, a hyphen, then
    // the time, 14:30:00 giving 143000.
    pc.Os().SetClock([] { return LocalTime{2026, 12, 15, 14, 30, 0, 0}; });
    pc.WriteFile(std::string(kDataFolder) + kDataFile, "the store's sales");
    ASSERT_TRUE(f.InstallDBFile()) << LastBox();
    EXPECT_EQ(pc.ReadFile(std::string(kDataFolder) + kDataFile), "new data");
    EXPECT_EQ(pc.ReadFile(std::string(kDataFolder) + kLogFile), "new log");
    EXPECT_EQ(pc.ReadFile(std::string(kDataFolder) + kDataFile + ".20261215-143000"), "the store's sales");
    EXPECT_FALSE(pc.Exists(std::string(kDataFolder) + "Unpacked")) << "the emptied unpack folder goes";
    // The database is looked up before it is detached; attach names the data folder in Unicode literals.
    const std::vector<std::string> sql = Lines("sql");
    std::vector<std::string> statements;
    for (const std::string& line : sql) {
        if (line.rfind("sql statement=", 0) == 0) statements.push_back(line.substr(0, line.find(" outcome=")));
    }
    ASSERT_GE(statements.size(), 5u);
    // The quote in the name is doubled; the bracket stays single because it stands in a literal
    // and not in a bracketed name.
    EXPECT_EQ(statements[0], "sql statement=\"select db_id(N'Store''DB]')\"");
    EXPECT_EQ(statements[1], "sql statement=\"use [master]\"");
    EXPECT_EQ(statements[2], "sql statement=\"exec sp_detach_db N'Store''DB]'\"");
    EXPECT_EQ(statements[3], "sql statement=\"use [master]\"");
    // Each backslash appears four times: the journal writes it doubled, and the C++ literal
    // doubles it again.
    EXPECT_EQ(statements[4], "sql statement=\"exec sp_attach_db N'Store''DB]', "
                             "N'D:\\\\점포''s [POS]\\\\Data\\\\Store''s.mdf', N'D:\\\\점포''s [POS]\\\\Data\\\\Store''s_log.ldf'\"");
    // The server's database is detached only once the new files are unpacked.
    const std::vector<std::string> journal = pc.Journal();
    // Both keep the last match. unpacked would stay 0 if no program had run, but the count of
    // programs below rules that out.
    size_t unpacked = 0, detached = 0;
    for (size_t i = 0; i < journal.size(); ++i) {
        if (journal[i].rfind("program ", 0) == 0) unpacked = i;
        if (journal[i].find("sp_detach_db") != std::string::npos) detached = i;
    }
    EXPECT_LT(unpacked, detached);
    const std::vector<std::string> programs = Lines("program");
    ASSERT_EQ(programs.size(), 1u);
    // The unpacker writes into Data\Unpacked rather than Data, so the store's own files stay in
    // place until the new ones are known to be complete.
    EXPECT_NE(programs[0].find("x -y -o\\\"D:\\\\점포's [POS]\\\\Data\\\\Unpacked\\\""), std::string::npos) << programs[0];
}

TEST_F(DatabaseFileTest, NothingIsDetachedWhenTheArchiveCannotBeFetched) {
    // Takes away the archive that SetUp put on the server; the unpacker stays, so the step fails
    // at the second download.
    std::filesystem::remove(server.Root() + "/" + UpdateServer::kProductFolder + "/DB2008.7z");
    pc.Fact("SqlServer", "Databases", kDatabase).Script("answer yes\n");
    TSetupMainForm& f = Ready();
    f.DBFileInstalled = true;
    EXPECT_FALSE(f.InstallDBFile());
    EXPECT_TRUE(Lines("sql").empty()) << "the server is not even reached";
    EXPECT_NE(LastBox().find("젠트라 벨모라 데이터베이스 파일 파일(DB2008.7z)을 다운로드 하지 못해 설치를 진행할 수 없습니다."),
              std::string::npos)
        << LastBox();
    EXPECT_FALSE(f.SQLDBFileCheckBox.Checked());
}

TEST_F(DatabaseFileTest, AMissingUnpackerNamesNoArchive) {
    std::filesystem::remove(server.Root() + "/" + UpdateServer::kCommonFolder + "/7za.exe");
    TSetupMainForm& f = Ready();
    EXPECT_FALSE(f.InstallDBFile());
    // The parentheses stay empty, since the step stops at the unpacker before it asks for an
    // archive.
    EXPECT_NE(LastBox().find("젠트라 벨모라 데이터베이스 파일 파일()을 다운로드 하지 못해"), std::string::npos) << LastBox();
    for (const std::string& request : server.Requests()) {
        EXPECT_EQ(request.find("DB2008.7z"), std::string::npos) << "no archive after the unpacker failed";
    }
}

TEST_F(DatabaseFileTest, AnArchiveWithoutTheLogFileStopsBeforeTheServerIsTouched) {
    server.PutProduct("DB2008.7z", Archive({{kDataFile, "new data"}}));
    pc.Fact("SqlServer", "Databases", kDatabase).Script("answer yes\n");
    TSetupMainForm& f = Ready();
    f.DBFileInstalled = true;
    pc.WriteFile(std::string(kDataFolder) + kLogFile, "the store's log");
    EXPECT_FALSE(f.InstallDBFile());
    EXPECT_TRUE(Lines("sql").empty());
    EXPECT_NE(LastBox().find("젠트라 벨모라 데이터베이스 파일(DB2008.7z) 파일을 복사하지 못했습니다.\\r"), std::string::npos)
        << LastBox();
    EXPECT_NE(LastBox().find("Unpacked\\\\Store's_log.ldf"), std::string::npos) << "the box names the missing file";
    // The store's own log is still there under its own name: nothing is moved aside before the
    // archive proves complete.
    EXPECT_EQ(pc.ReadFile(std::string(kDataFolder) + kLogFile), "the store's log");
}

TEST_F(DatabaseFileTest, FilesLeftByAnEarlierUnpackDoNotPassForThisArchive) {
    server.PutProduct("DB2008.7z", Archive({{kDataFile, "new data"}}));
    TSetupMainForm& f = Ready();
    pc.Os().SetClock([] { return LocalTime{2026, 12, 15, 9, 0, 0, 0}; });
    // Were this folder reused, the leftover log would fill the gap in the archive and be attached
    // to the new data file. The step moves the whole folder aside instead and gives it the clock's
    // time as a suffix.
    pc.WriteFile(std::string(kDataFolder) + "Unpacked\\" + kLogFile, "an earlier run's log");
    EXPECT_FALSE(f.InstallDBFile());
    EXPECT_FALSE(Sent("sp_attach_db"));
    EXPECT_EQ(pc.ReadFile(std::string(kDataFolder) + "Unpacked.20261215-090000\\" + kLogFile), "an earlier run's log");
}

TEST_F(DatabaseFileTest, AnEmptySettingStopsTheStepNamingIt) {
    TSetupMainForm& f = Ready();
    // Cleared after Ready, which fills it. No request follows, so the settings are checked before
    // the first download.
    f.Config.DbLoginPassword.clear();
    EXPECT_FALSE(f.InstallDBFile());
    EXPECT_NE(LastBox().find("설정 DbLoginPassword이(가) 비어 있습니다."), std::string::npos) << LastBox();
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DatabaseFileTest, AFileNameSettingWithAFolderIsRefused) {
    TSetupMainForm& f = Ready();
    // The setting is a bare file name; this one would climb out of the data folder.
    f.Config.DbLogFile = "..\\..\\Windows\\x.ldf";
    EXPECT_FALSE(f.InstallDBFile());
    EXPECT_NE(LastBox().find("DbLogFile"), std::string::npos) << LastBox();
    EXPECT_TRUE(server.Requests().empty());
}

struct LoginCase {
    const char* name;
    const char* serverText;
    // Goes into the form, while serverText goes to the simulated server; the two have to describe
    // the same server.
    TVersion version;
    const char* addLogin;  // the login statement's start
    const char* lastBox;   // "" when every statement is accepted
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class DatabaseFileLogins : public DatabaseFileTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(DatabaseFileLogins, ThePasswordReachesNeitherTheLogNorTheJournal) {
    const LoginCase& c = GetParam();
    pc.Fact("SqlServer", "Version", c.serverText);
    // SQL Server 2000 asks for DB.7z, 2008 R2 for the DB2008.7z of SetUp, so both cases find their
    // archive.
    server.PutProduct("DB.7z", Archive({{kDataFile, "new data"}, {kLogFile, "new log"}}));
    TSetupMainForm& f = Ready();
    f.SQLVersion = c.version;
    // True in both cases: for SQL Server 2000 a login statement is refused and an error box
    // appears, yet the step counts as done.
    ASSERT_TRUE(f.InstallDBFile());
    EXPECT_TRUE(Sent(c.addLogin)) << "the form for the server's version";
    EXPECT_TRUE(Sent("alter login [sa] disable"));
    if (*c.lastBox) {
        EXPECT_NE(LastBox().find(c.lastBox), std::string::npos) << LastBox();
    } else {
        EXPECT_EQ(LastBox(), "");
    }
    const std::string log = pc.SetupLog(kFolder);
    // Looks for the plain password, for the form with its quote doubled for SQL, and for its
    // beginning up to the bracket, which still matches where the journal escapes the double quote
    // further on.
    for (const std::string& secret : {std::string(kPassword), std::string("pa''ss]w\"d9"), std::string("pa'ss")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        for (const std::string& line : pc.Journal()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseFileLogins,
    ::testing::Values(LoginCase{"SqlServer2008R2", kR2, {10, 50}, "create LOGIN", ""},
                      LoginCase{"SqlServer2000", kSql2000, {8, 0}, "exec sp_addlogin",
                                "젠트라 벨모라 데이터베이스 파일을 등록하지 못했습니다.\\r[Microsoft][ODBC SQL Server Driver]"
                                "[SQL Server]줄 1: 'login' 근처의 구문이 잘못되었습니다."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the rules -------------------------------------------------------------------------------------------

TEST(DatabaseFileRules, TheArchiveFitsTheServersVersion) {
    // The limit is 10.50 itself: 10.0 still gets DB.7z, and so does 0.0.
    const struct {
        TVersion version;
        const char* archive;
    } cases[] = {{{10, 50}, "DB2008.7z"}, {{12, 0}, "DB2008.7z"}, {{10, 0}, "DB.7z"}, {{8, 0}, "DB.7z"}, {{0, 0}, "DB.7z"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DatabaseArchiveName(c.version), c.archive) << c.version.major << "." << c.version.minor;
    }
}

// Every placeholder holds a quote and a bracket: each is doubled exactly where it closes its literal or name.
const StoreDatabaseNames kQuoted{"D'b]", "d.mdf", "d.ldf", "L'o]g", "U's]r", "p'w]"};

// The login L'o]g becomes N'L''o]g' as a literal and [L'o]]g] as a name. The database D'b] ends in
// three brackets, two for its own and one that closes the name. sa is disabled last, when the new
// login already has the sysadmin role, so an administrator login remains.
TEST(DatabaseFileRules, LoginStatementsOfLaterServers) {
    EXPECT_EQ(LoginStatements(kQuoted, false),
              (std::vector<std::string>{
                  "use [master]",
                  "if not exists (select * from sys.server_principals where name = N'L''o]g')   create LOGIN [L'o]]g] "
                  "with PASSWORD=N'p''w]', DEFAULT_DATABASE=[D'b]]], DEFAULT_LANGUAGE=[한국어], CHECK_EXPIRATION=OFF, "
                  "CHECK_POLICY=OFF",
                  "use [D'b]]]",
                  "if not exists (select * from sys.database_principals where name = N'U''s]r')   create USER [U's]]r] "
                  "for LOGIN [L'o]]g] with DEFAULT_SCHEMA=[dbo]",
                  "exec sp_addrolemember N'db_accessadmin', N'U''s]r'",
                  "exec sp_addrolemember N'db_backupoperator', N'U''s]r'",
                  "exec sp_addrolemember N'db_datareader', N'U''s]r'",
                  "exec sp_addrolemember N'db_datawriter', N'U''s]r'",
                  "exec sp_addrolemember N'db_ddladmin', N'U''s]r'",
                  "exec sp_addrolemember N'db_owner', N'U''s]r'",
                  "exec sp_addsrvrolemember 'L''o]g','sysadmin'",
                  "alter login [sa] disable",
              }));
}

TEST(DatabaseFileRules, LoginStatementsOfSqlServer2000) {
    // The second argument chooses the form for SQL Server 2000: its own system tables, sp_addlogin
    // and sp_adduser in place of CREATE, and literals without N. The default database is passed as
    // a literal there, so its bracket stays single, unlike in the USE statement.
    const std::vector<std::string> statements = LoginStatements(kQuoted, true);
    ASSERT_EQ(statements.size(), 12u);
    EXPECT_EQ(statements[1],
              "if not exists (select * from master.dbo.syslogins where name = 'L''o]g')   exec sp_addlogin 'L''o]g', "
              "'p''w]', 'D''b]'");
    EXPECT_EQ(statements[2], "use [D'b]]]");
    EXPECT_EQ(statements[3],
              "if not exists (select * from dbo.sysusers where name = 'U''s]r')   exec sp_adduser 'L''o]g', 'U''s]r'");
    EXPECT_EQ(statements[11], "alter login [sa] disable");
}

TEST(DatabaseFileRules, DetachAndAttachUseUnicodeLiterals) {
    // The switch to master comes first because a database cannot be detached while the connection
    // itself uses it.
    EXPECT_EQ(DetachStatements("D'b]"), (std::vector<std::string>{"use [master]", "exec sp_detach_db N'D''b]'"}));
    // Without the N, a Korean folder name would have to pass through the server's code page and
    // could lose characters.
    EXPECT_EQ(AttachStatements("D'b]", "D:\\점포's\\Data\\d.mdf", "D:\\점포's\\Data\\d.ldf"),
              (std::vector<std::string>{"use [master]",
                                        "exec sp_attach_db N'D''b]', N'D:\\점포''s\\Data\\d.mdf', N'D:\\점포''s\\Data\\d.ldf'"}));
    EXPECT_EQ(DatabaseIdQuery("D'b]"), "select db_id(N'D''b]')");
}

}  // namespace
}  // namespace talvona
