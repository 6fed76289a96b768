/*
 * Runs the setup form's database checks on a simulated PC. A test first puts services, registry
 * text or SQL Server facts into a SimPc, then asks its form, and compares the returned state or
 * version with what the PC's journal, setup log and sleep counter recorded. The service states
 * come from GetSqlServiceState and GetMariaDBServiceState, and GetSqlServerVersion goes on to show
 * a box or open a connection. The parsing of the server's version text is tested alone, without a
 * PC.
 */
#include <gtest/gtest.h>

#include "inspect/database_detection.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

// Ends with a backslash because it replaces the '$' directly before a service name: "[$MySQL57]"
// becomes the full key of the service MySQL57.
constexpr const char* kServices = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kRebootBox = "재부팅해야 합니다";
constexpr const char* kOtherNameBox = "서비스 이름이 달라";

// In sqlState, 1 is a running default instance, 2 a default instance that does not run, 0 a
// running instance under another name, and -1 no server that counts.
struct ServiceSetCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> services;  // machine.ini [Services] lines
    int32_t sqlState;
    // Only a part of the message is needed here, as the test searches for it within the journal's
    // box lines.
    const char* fullModeBox;   // the box GetSqlServerVersion shows in full mode, "" for none
    const char* quietModeBox;  // and in quiet mode
};

class SqlServiceSetTest : public ::testing::TestWithParam<ServiceSetCase> {};

// Each mode gets a PC of its own, so a box shown in full mode cannot be counted in quiet mode. The
// journal is read after both calls, so a box from GetSqlServiceState would be noticed as well.
TEST_P(SqlServiceSetTest, DecidesTheStateAndTheBoxes) {
    const ServiceSetCase& c = GetParam();
    for (bool full : {true, false}) {
        SimPc pc;
        for (const auto& [name, definition] : c.services) pc.Fact("Services", name, definition);
        TSetupMainForm& f = pc.Form();
        EXPECT_EQ(f.GetSqlServiceState(), c.sqlState) << (full ? "full" : "quiet");
        TVersion version;
        f.GetSqlServerVersion(full, version);
        const std::string box = full ? c.fullModeBox : c.quietModeBox;
        std::string boxes;
        // All box lines are joined into one string. An expected text may then stand in any of
        // them, while an empty expectation fails on the first box of whatever kind.
        for (const std::string& line : pc.Journal()) {
            if (line.rfind("box ", 0) == 0) boxes += line;
        }
        if (box.empty()) EXPECT_EQ(boxes, "") << (full ? "full" : "quiet");
        else EXPECT_NE(boxes.find(box), std::string::npos) << (full ? "full" : "quiet") << boxes;
    }
}

// The lambda turns the case names into test names, so they must be unique and free of spaces and
// punctuation. "start-pending 3" is a service that reaches running after three polls, which gives
// state 1 and no box. A stopped default instance is the one case that shows its box in quiet mode
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlServiceSetTest,
    ::testing::Values(
        // The launcher's display name carries the instance name and comes first; the engine's key decides.
        ServiceSetCase{"RunningEngineAndStoppedLauncher",
                       {{"MSSQLFDLauncher", "stopped | SQL Full-text Filter Daemon Launcher (MSSQLSERVER)"},
                        {"MSSQLSERVER", "running | SQL Server (MSSQLSERVER)"}},
                       1, "", ""},
        ServiceSetCase{"OnlyANamedInstanceRuns", {{"MSSQL$SQLEXPRESS", "running | SQL Server (SQLEXPRESS)"}}, 0,
                       kOtherNameBox, ""},
        ServiceSetCase{"AStoppedNamedInstanceIsIgnored", {{"MSSQL$SQLEXPRESS", "stopped | SQL Server (SQLEXPRESS)"}},
                       -1, "", ""},
        ServiceSetCase{"StoppedDefaultInstance", {{"MSSQLSERVER", "stopped | SQL Server (MSSQLSERVER)"}}, 2,
                       kRebootBox, kRebootBox},
        ServiceSetCase{"DefaultInstanceStartsAfterThreePolls", {{"MSSQLSERVER", "start-pending 3"}}, 1, "", ""},
        ServiceSetCase{"NoSqlServer", {{"Spooler", "running | Print Spooler"}}, -1, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// 120000 ms at 500 ms a poll makes 240 polls, and the message hook counts one call for each. Both
// counts are checked before GetSqlServiceState is called, because that method also waits for a
// starting service and can add polls of its own.
TEST(SqlServiceState, AServiceStuckWhileStartingIsGivenUpAfter120Seconds) {
    SimPc pc;
    pc.Fact("Services", "MSSQLSERVER", "start-pending");
    TSetupMainForm& f = pc.Form();
    // The log is read back from this folder further down, so it must be set before the wait writes
    // to it.
    f.SetupFolderEdit.Text = "D:\\POS\\";
    int pumped = 0;
    pc.Os().SetMessageHook([&pumped] { ++pumped; });
    EXPECT_FALSE(f.CheckMSSQLRunning());
    EXPECT_EQ(pc.Os().SleptMs(), 120000) << "a poll every 500 ms for 120 s";
    EXPECT_EQ(pumped, 240) << "the window is kept alive at every poll";
    EXPECT_EQ(f.GetSqlServiceState(), 2) << "a default instance that never starts counts as not running";
    const std::string log = pc.SetupLog("D:\\POS\\");
    EXPECT_NE(log.find("<CheckMSSQLRunning"), std::string::npos) << log;
    EXPECT_NE(log.find("<GetSqlServiceState"), std::string::npos) << log;
    EXPECT_NE(log.find("'MSSQLSERVER' 서비스가 120초 동안"), std::string::npos) << log;
}

TEST(SqlServiceState, AWindowClosedWhileTheServiceStartsEndsTheWaitAtTheNextPoll) {
    SimPc pc;
    pc.Fact("Services", "MSSQLSERVER", "start-pending");
    TSetupMainForm& f = pc.Form();
    f.SetupFolderEdit.Text = "D:\\POS\\";
    // With this flag set, a Close() called from inside the wait is noted in CloseDeferred, which
    // is checked at the end.
    f.InspectionsRunning = true;
    int64_t closedAt = -1;
    pc.Os().SetMessageHook([&] {
        // closedAt is -1 until the close, which keeps later hook calls from closing again. At 500
        // ms a poll, the limit of 3000 ms is far below the 120 s of a full wait, so the close is
        // what ends it.
        if (closedAt < 0 && pc.Os().SleptMs() >= 3000) {
            closedAt = pc.Os().SleptMs();
            f.Close();
        }
    });
    EXPECT_FALSE(f.CheckMSSQLRunning());
    ASSERT_GE(closedAt, 0);
    EXPECT_EQ(pc.Os().SleptMs(), closedAt) << "no poll after the close";
    EXPECT_TRUE(f.CloseDeferred) << "the close itself waits for the inspections' end";
    EXPECT_NE(pc.SetupLog("D:\\POS\\").find("cancelled: 'MSSQLSERVER' 서비스가 시작되기를 기다리지 않습니다."), std::string::npos);
}

// Both services are set to running, so the -1 results can come only from the service manager.
// GetServiceState uses another scale: its 0 here means that no state could be read.
TEST(SqlServiceState, AnUnreachableServiceManagerMeansNoServer) {
    SimPc pc;
    pc.Fact("Windows", "ServiceManager", "unavailable").Fact("Services", "MSSQLSERVER", "running").Fact("Services", "TalvoDB", "running");
    EXPECT_EQ(pc.Form().GetSqlServiceState(), -1);
    EXPECT_EQ(pc.Form().GetMariaDBServiceState(), -1);
    EXPECT_EQ(pc.Form().GetServiceState("MSSQLSERVER"), 0);
}

// The result is 1 for the product's own engine, 0 for another MySQL or MariaDB and -1 for neither.
// With both present the earlier key wins: AMySQL before TalvoDB gives 0, TalvoDB before ZMySQL
// gives 1. A DisplayName stored as hex(2), regedit's form of an expandable string, is not matched.
TEST(MariaDbServiceState, TheFirstEngineDisplayNameInRegistryOrderDecides) {
    const struct {
        const char* name;
        const char* registry;  // service keys with their display names
        int32_t state;
    } cases[] = {
        {"ProductEngine", "[" "$TalvoDB]\r\n\"DisplayName\"=\"TalvoDB\"\r\n", 1},
        {"MySqlOnly", "[$MySQL57]\r\n\"DisplayName\"=\"MySQL57\"\r\n", 0},
        {"MariaDbCountsAsMySql", "[$MariaDB]\r\n\"DisplayName\"=\"MariaDB\"\r\n", 0},
        {"MySqlKeyBeforeTalvoDB", "[$AMySQL]\r\n\"DisplayName\"=\"MySQL\"\r\n[$TalvoDB]\r\n\"DisplayName\"=\"TalvoDB\"\r\n", 0},
        {"TalvoDBKeyBeforeMySql", "[$TalvoDB]\r\n\"DisplayName\"=\"TalvoDB\"\r\n[$ZMySQL]\r\n\"DisplayName\"=\"MySQL\"\r\n", 1},
        {"ExpandStringDisplayNameIsEmpty",
         "[$TalvoDB]\r\n\"DisplayName\"=hex(2):54,00,61,00,6c,00,76,00,6f,00,44,00,42,00,00,00\r\n", -1},
        {"NeitherService", "[$Spooler]\r\n\"DisplayName\"=\"Print Spooler\"\r\n", -1},
    };
    for (const auto& c : cases) {
        SimPc pc;
        std::string reg = c.registry;
        // The search restarts at the front after each replacement and ends because kServices
        // itself holds no '$'. A registry text in this table can therefore not use '$' for
        // anything else.
        for (size_t at = reg.find('$'); at != std::string::npos; at = reg.find('$')) reg.replace(at, 1, kServices);
        pc.Registry(reg);
        EXPECT_EQ(pc.Form().GetMariaDBServiceState(), c.state) << c.name;
    }
}

// The first two numbers after the dash are kept, so "10.50.1600.1" gives {10, 50}. "12" and "12.0"
// are too short and give no version, as does a text from MariaDB.
TEST(SqlServerVersion, ReadFromTheServerText) {
    const struct {
        const char* text;
        std::optional<TVersion> version;
    } cases[] = {
        {"Microsoft SQL Server 2008 R2 (RTM) - 10.50.1600.1 (X64) Apr  2 2010", TVersion{10, 50}},
        {"Microsoft SQL Server 2014 (SP3) (KB4022619) - 12.0.6024.0 (X64)", TVersion{12, 0}},
        {"10.11.6-MariaDB-0+deb12u1", std::nullopt},
        {"Microsoft SQL Server - 12", std::nullopt},
        {"Microsoft SQL Server - 12.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SqlVersionFromServerText(c.text), c.version) << c.text;
}

TEST(SqlServerVersion, TheRunningDefaultInstanceIsAskedOverAWindowsLogin) {
    SimPc pc;
    pc.Fact("Services", "MSSQLSERVER", "running")
        .Fact("SqlServer", "Present", "yes")
        .Fact("SqlServer", "Version", "Microsoft SQL Server 2014 (SP3) - 12.0.6024.0 (X64)");
    TSetupMainForm& f = pc.Form();
    TVersion version;
    EXPECT_TRUE(f.GetSqlServerVersion(true, version));
    EXPECT_EQ(version, (TVersion{12, 0}));
    EXPECT_FALSE(pc.Os().DbIsOpen()) << "the connection is closed afterwards";
    const std::vector<std::string> journal = pc.Journal();
    // Exactly three entries also prove that full mode shows no box here. The assertion stops the
    // test before a shorter journal is indexed.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_NE(journal[0].find("action=connect server=POS-PC database=master authentication=windows timeout=2 outcome=ok"),
              std::string::npos) << journal[0];
    EXPECT_NE(journal[1].find("statement=\"select @@VERSION\""), std::string::npos) << journal[1];
    EXPECT_NE(journal[2].find("action=disconnect"), std::string::npos);
}

// The fact makes the statement containing @@VERSION fail after the connection is open. The caller
// receives a SetupError and must handle it, but has no connection left to close.
TEST(SqlServerVersion, AFailingQueryClosesTheConnectionAndPassesTheErrorOn) {
    SimPc pc;
    pc.Fact("Services", "MSSQLSERVER", "running").Fact("SqlServer", "Present", "yes");
    pc.Fact("SqlServerFailures", "@@VERSION", "서버가 응답하지 않습니다.");
    TVersion version;
    EXPECT_THROW(pc.Form().GetSqlServerVersion(false, version), SetupError);
    EXPECT_FALSE(pc.Os().DbIsOpen());
}

}  // namespace
}  // namespace talvona
