/*
 * Exercises the setup form's opening and closing of its SQL Server connection, then the simulated
 * server behind it. A case builds its own SimPc, states facts about the services and the server,
 * and connects before it sends statements through DbExecute or DbQueryValue. What happened is read
 * back from the open connection, from the journal of the simulated PC and from the setup log. The
 * later tests pin down the simulation's own masking, refusals and database ids.
 */
#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// The same folder goes into SetupFolderEdit and into SetupLog, so the tests read the log that the
// form under test wrote.
constexpr const char* kFolder = "D:\\POS\\";

// A PC whose default instance runs; the simulated server's other facts come from the case.
SimPc& RunningServer(SimPc& pc) {
    // Both facts are stated together: the service runs and a server is present. Version, databases
    // and failures are left to the case.
    pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes");
    pc.Form().SetupFolderEdit.Text = kFolder;
    return pc;
}

TEST(ConnectDB, OpensMasterOnThisComputerWithWindowsAuthentication) {
    SimPc pc;
    pc.Fact("Windows", "ComputerName", "STORE-7");
    RunningServer(pc);
    EXPECT_TRUE(pc.Form().ConnectDB("InstallDBFile", true));
    EXPECT_EQ(pc.Os().DbDatabase(), "master");
    ASSERT_EQ(pc.Journal().size(), 1u);
    // One unbroken fragment is searched for, so the order of the fields counts as well as their
    // values. STORE-7 can only come from the ComputerName fact.
    EXPECT_NE(pc.Journal()[0].find("server=STORE-7 database=master authentication=windows timeout=2 outcome=ok"),
              std::string::npos) << pc.Journal()[0];
}

TEST(ConnectDB, AnOpenConnectionStaysOnItsDatabase) {
    SimPc pc;
    RunningServer(pc);
    // Opened past the form, on a database other than the master that ConnectDB would choose. This
    // open is the one journal line counted below.
    pc.Os().DbOpen({"POS-PC", "VelmoraDB", 2});
    EXPECT_TRUE(pc.Form().ConnectDB("InstallDBFile", true));
    EXPECT_EQ(pc.Os().DbDatabase(), "VelmoraDB");
    EXPECT_EQ(pc.Journal().size(), 1u) << "no second connect";
}

TEST(ConnectDB, AFailureIsLoggedOnceAndShownOnlyWhenAsked) {
    // Each case has a single cause: the stopped service would accept the login, and the running
    // one refuses it. Both run with and without the box, which makes four runs.
    const struct {
        const char* name;
        const char* windowsLogin;
        const char* service;
        const char* driverText;
    } cases[] = {
        {"ServerStopped", "accepted", "stopped", "SQL Server가 없거나 액세스가 거부되었습니다."},
        {"LoginRefused", "refused", "running", "로그인하지 못했습니다."},
    };
    for (const auto& c : cases) {
        for (bool showError : {true, false}) {
            SimPc pc;
            pc.Fact("Services", "MSSQLSERVER", c.service).Fact("SqlServer", "Present", "yes")
                .Fact("SqlServer", "WindowsLogin", c.windowsLogin);
            TSetupMainForm& f = pc.Form();
            f.SetupFolderEdit.Text = kFolder;
            EXPECT_FALSE(f.ConnectDB("InstallDBFile", showError)) << c.name;
            const std::string log = pc.SetupLog(kFolder);
            // Counting line ends checks two things at once: the failure is logged a single time,
            // and its entry does not spread over several lines.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << log;
            EXPECT_NE(log.find("<InstallDBFile-ConnectDB"), std::string::npos) << c.name << log;
            EXPECT_NE(log.find(c.driverText), std::string::npos) << c.name << log;
            int boxes = 0;
            for (const std::string& line : pc.Journal()) {
                if (line.rfind("box ", 0) != 0) continue;
                ++boxes;
                // The journal writes a carriage return as a backslash and an r, so the doubled
                // backslash here matches those two characters and not a real line break.
                EXPECT_NE(line.find("데이터베이스에 접속하지 못했습니다.\\r"), std::string::npos) << line;
            }
            EXPECT_EQ(boxes, showError ? 1 : 0) << c.name;
        }
    }
}

TEST(DisconnectDB, ClosedAfterwardsWhetherOrNotItWasOpen) {
    SimPc pc;
    RunningServer(pc);
    // Nothing has been opened yet: closing a closed connection must count as success too.
    EXPECT_TRUE(pc.Form().DisconnectDB("InstallDBFile"));
    ASSERT_TRUE(pc.Form().ConnectDB("InstallDBFile", false));
    EXPECT_TRUE(pc.Form().DisconnectDB("InstallDBFile"));
    EXPECT_FALSE(pc.Os().DbIsOpen());
}

TEST(SimulatedSqlServer, StatementsAreJournaledWithPasswordsMasked) {
    SimPc pc;
    pc.Fact("SqlServerFailures", "sp_attach_db", "파일을 열 수 없습니다.");
    RunningServer(pc);
    pc.Os().RegisterSecret("Store!Pass1");
    ASSERT_TRUE(pc.Form().ConnectDB("InstallDBFile", false));
    // The doubled quote belongs to the literal. Masking that stopped at the first quote would
    // leave the rest of the password in the journal, where the search below finds it.
    pc.Os().DbExecute("CREATE LOGIN [velmora] WITH PASSWORD = N'it''s secret', CHECK_POLICY = OFF");
    pc.Os().DbExecute("ALTER LOGIN [pos] WITH PASSWORD = 'Store!Pass1'");
    EXPECT_THROW(pc.Os().DbExecute("EXEC sp_attach_db 'VelmoraDB'"), SetupError);
    const std::vector<std::string> journal = pc.Journal();
    ASSERT_EQ(journal.size(), 4u);
    for (const std::string& line : journal) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("Store!Pass1"), std::string::npos) << line;
    }
    EXPECT_NE(journal[1].find("PASSWORD = N'********'"), std::string::npos) << journal[1];
    EXPECT_NE(journal[3].find("outcome=failed message=\"파일을 열 수 없습니다.\""), std::string::npos) << journal[3];
}

// What the simulated server itself refuses, as a real one would: the step's tests rely on each refusal.
TEST(SimulatedSqlServer, AnswersTheStoreDatabaseStatementsAsAServerWould) {
    const char* r2 = "Microsoft SQL Server 2008 R2 (RTM) - 10.50.1600.1 (Intel X86)";
    const char* sql2000 = "Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)";
    const struct {
        const char* name;
        const char* version;
        const char* statement;
        // Compared as a part of the error's text, not as the whole of it.
        const char* refusal;  // "" when the server accepts it
    } cases[] = {
        {"UnclosedQuote", r2, "exec sp_detach_db N'Store", "닫히지 않은 따옴표가 있습니다."},
        {"UnclosedBracket", r2, "use [Store", "닫히지 않은 따옴표가 있습니다."},
        {"UseOfAMissingDatabase", r2, "use [Other]", "데이터베이스 'Other'이(가) 없습니다."},
        {"UseOfAnAttachedOne", r2, "use [Sto]]re]", ""},
        {"DetachOfAMissingDatabase", r2, "exec sp_detach_db N'Other'", "데이터베이스 'Other'이(가) 없습니다."},
        {"DetachOfAnAttachedOne", r2, "exec sp_detach_db N'sto]re'", ""},
        {"AttachOverAnAttachedOne", r2, "exec sp_attach_db N'Sto]re', N'D:\\Data\\it''s.mdf', N'D:\\Data\\b.ldf'",
         "데이터베이스 'Sto]re'이(가) 이미 있습니다."},
        {"AttachOfAMissingFile", r2, "exec sp_attach_db N'New', N'D:\\Data\\it''s.mdf', N'D:\\Data\\none.ldf'",
         "실제 파일 \"D:\\Data\\none.ldf\"을(를) 열 수 없습니다. 운영 체제 오류 2"},
        {"AttachOfAQuotedPath", r2, "exec sp_attach_db N'New', N'D:\\Data\\it''s.mdf', N'D:\\Data\\b.ldf'", ""},
        {"AttachWithAQuoteNotDoubled", r2, "exec sp_attach_db N'New', N'D:\\Data\\it's.mdf', N'D:\\Data\\b.ldf'",
         "닫히지 않은 따옴표가 있습니다."},
        {"AlterLoginOnSqlServer2000", sql2000, "alter login [sa] disable", "'login' 근처의 구문이 잘못되었습니다."},
        {"CatalogViewOnSqlServer2000", sql2000, "if not exists (select * from sys.server_principals where name = N'a')   "
         "create LOGIN [a] with PASSWORD=N'b'", "개체 이름 'sys.server_principals'이(가) 잘못되었습니다."},
        {"AlterLoginLater", r2, "alter login [sa] disable", ""},
    };
    // A fresh PC for each case keeps a detach or an attach from changing the databases that the
    // next case starts with.
    for (const auto& c : cases) {
        SimPc pc;
        // The bracket in the name tests the quoting: it is doubled within brackets, as in
        // [Sto]]re], but stands single within N'...'.
        pc.Fact("SqlServer", "Version", c.version).Fact("SqlServer", "Databases", "Sto]re, Other2");
        RunningServer(pc);
        // The apostrophe must be doubled in a statement. Left single, it makes five quotes in the
        // two paths together, so the last literal never closes. No none.ldf is written, which
        // gives the missing file case its refusal.
        pc.WriteFile("D:\\Data\\it's.mdf");
        pc.WriteFile("D:\\Data\\b.ldf");
        ASSERT_TRUE(pc.Form().ConnectDB("", false));
        try {
            pc.Os().DbExecute(c.statement);
            // Reached only when the server accepted the statement, so a case that expects a
            // refusal fails here.
            EXPECT_STREQ(c.refusal, "") << c.name;
        } catch (const SetupError& e) {
            // Needed beside the search below: an empty text is found in any message, so an
            // unexpected refusal of an accepted case would pass that search.
            EXPECT_NE(*c.refusal, '\0') << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(SimulatedSqlServer, DatabaseIdsFollowAttachAndDetach) {
    SimPc pc;
    pc.Fact("SqlServer", "Databases", "Store");
    RunningServer(pc);
    pc.WriteFile("D:\\Data\\a.mdf");
    pc.WriteFile("D:\\Data\\a.ldf");
    ASSERT_TRUE(pc.Form().ConnectDB("", false));
    EXPECT_NE(pc.Os().DbQueryValue("select db_id(N'store')"), std::nullopt) << "names compare without regard to case";
    // The files lie on the disk already, yet there is no id: a database exists for the server only
    // once it is attached. The missing id arrives as nullopt.
    EXPECT_EQ(pc.Os().DbQueryValue("select db_id(N'New')"), std::nullopt);
    pc.Os().DbExecute("exec sp_detach_db N'Store'");
    EXPECT_EQ(pc.Os().DbQueryValue("select db_id(N'Store')"), std::nullopt);
    // Attached under another name than the one detached, so the id follows the name given here and
    // not the earlier one.
    pc.Os().DbExecute("exec sp_attach_db N'New', N'D:\\Data\\a.mdf', N'D:\\Data\\a.ldf'");
    EXPECT_NE(pc.Os().DbQueryValue("select db_id(N'New')"), std::nullopt);
}

}  // namespace
}  // namespace talvona
