// The database connection and the service detection under Wine, for real: Wine's odbc32 forwards to
// unixODBC, where a test-only "SQL Server" driver alias reaches the MariaDB server that
// scripts/test-wine-database started; services of our own stand-in program are made with CreateService.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/main_form.h"
#include "inspect/database_detection.h"
#include "install/engine_service.h"
#include "platform/win32/win32_text.h"

namespace talvona::wine {
namespace {

using win32::Widen;

// "running" or "stopped": what scripts/test-wine-database says of its MariaDB server for this run.
std::string ServerState() {
    // getenv gives a null pointer for an unset variable, and a std::string must not be built from
    // one. The empty text equals neither state, so without the script the tests that need the
    // database server in a given state skip themselves.
    const char* state = std::getenv("TALVONA_TEST_DB_STATE");
    return state == nullptr ? "" : state;
}

// Drives the real form through a platform object that keeps the boxes shown in a list. form_ holds
// on to os_, so os_ must be declared first: members are built in this order and destroyed in the
// reverse one.
class WineDatabase : public ::testing::Test {
protected:
    // The step's log as inside a run that has begun to change the PC: the install folder's.
    void SetUp() override {
        // The folder has to be in the edit field before the log is moved, because
        // LogInInstallFolder takes no argument. Log() then reads the file from the same folder and
        // gives an empty text when there is none.
        form_.SetupFolderEdit.Text = folder_.Path();
        form_.LogInInstallFolder();
    }
    std::string Log() { return ReadFile(LogFile(folder_.Path())).value_or(""); }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    DriveFolder folder_;
};

TEST_F(WineDatabase, ConnectsRunsAStatementAndReadsAValue) {
    if (ServerState() != "running") GTEST_SKIP() << "needs the MariaDB server of scripts/test-wine-database";
    ASSERT_TRUE(form_.ConnectDB("WineDatabase", true)) << Log() << Describe(os_.boxes);
    EXPECT_EQ(os_.DbDatabase(), "master");
    // OR REPLACE makes the test independent of a probe table left on the server by an earlier run.
    EXPECT_NO_THROW(os_.DbExecute("CREATE OR REPLACE TABLE probe (n INT)"));
    EXPECT_NO_THROW(os_.DbExecute("INSERT INTO probe VALUES (41)"));
    EXPECT_NO_THROW(os_.DbExecute("UPDATE probe SET n = n + 1"));
    EXPECT_NO_THROW(os_.DbExecute("DELETE FROM probe WHERE n < 0")) << "no row touched is no error";
    // The row starts at 41 and the update adds one. The value comes back as text, and a query
    // without rows gives nullopt instead of an empty text.
    EXPECT_EQ(os_.DbQueryValue("SELECT MAX(n) FROM probe"), std::optional<std::string>("42"));
    EXPECT_EQ(os_.DbQueryValue("SELECT n FROM probe WHERE n < 0"), std::nullopt);
    EXPECT_THROW(os_.DbExecute("SELECT * FROM no_such_table"), SetupError);
    // A failure that comes after a first result is found by reading every result to the end.
    os_.DbExecute("CREATE OR REPLACE PROCEDURE probe_late() BEGIN SELECT 1; "
                  "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'late failure'; END");
    // The procedure first delivers the row of SELECT 1 and only then signals the error, so code
    // that stops at the first result would report success. ADD_FAILURE is reached only when
    // nothing was thrown.
    try {
        os_.DbExecute("CALL probe_late()");
        ADD_FAILURE() << "the failure after the first result was missed";
    } catch (const SetupError& e) {
        EXPECT_NE(std::string(e.what()).find("late failure"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(form_.ConnectDB("WineDatabase", true)) << "an open connection stays open";
    EXPECT_TRUE(form_.DisconnectDB("WineDatabase"));
    EXPECT_TRUE(form_.DisconnectDB("WineDatabase")) << "a closed connection is closed";
    // The statements that failed above threw to their caller. None of them, nor the repeated
    // connect and disconnect, may have shown a box.
    EXPECT_TRUE(os_.boxes.empty()) << Describe(os_.boxes);
}

TEST_F(WineDatabase, AServerTextWithoutADashGivesNoVersion) {
    if (ServerState() != "running") GTEST_SKIP() << "needs the MariaDB server of scripts/test-wine-database";
    ASSERT_TRUE(form_.ConnectDB("WineDatabase", false)) << Log();
    const std::optional<std::string> text = os_.DbQueryValue("select @@VERSION");
    // Disconnects before the assertions, because a failed ASSERT leaves the test at once and would
    // skip it.
    form_.DisconnectDB("WineDatabase");
    ASSERT_TRUE(text.has_value());
    // Makes sure that the text really is the MariaDB server's answer. Otherwise an unrelated or
    // empty text could give nullopt as well, and the last check would prove nothing.
    EXPECT_NE(text->find("MariaDB"), std::string::npos) << *text;
    EXPECT_EQ(SqlVersionFromServerText(*text), std::nullopt) << *text;
}

TEST_F(WineDatabase, AStoppedServerGivesTheDriversMessageInTheLogAndOneBox) {
    if (ServerState() != "stopped") GTEST_SKIP() << "runs once the script has stopped its MariaDB server";
    EXPECT_FALSE(form_.ConnectDB("WineDatabase", true));
    EXPECT_FALSE(os_.DbIsOpen());
    const std::string log = Log();
    EXPECT_NE(log.find("WineDatabase-ConnectDB"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't connect"), std::string::npos) << "the driver's own text: " << log;
    size_t lines = 0;
    // The comparison counts as 0 or 1, so this adds up the line ends. The whole failure, driver
    // text included, must take exactly one line of the log.
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 1u) << log;
    ASSERT_EQ(os_.boxes.size(), 1u) << Describe(os_.boxes);
    // Compares only the beginning of the box: the fixed sentence followed at once by a carriage
    // return. What comes after it is not compared here.
    EXPECT_EQ(os_.boxes[0].text.rfind("데이터베이스에 접속하지 못했습니다.\r", 0), 0u) << os_.boxes[0].text;
    EXPECT_TRUE(form_.DisconnectDB("WineDatabase"));
}

// The store database step's logins alone (the order-only edition keeps the attach phase out), with the
// names and the password of the settings; the password holds a quote and a bracket.
void ChooseLoginsOnly(TSetupMainForm& form) {
    form.SQLDBFileLabel.Caption = "젠트라 벨모라 데이터베이스 파일";
    form.Config.DbName = "master";
    form.Config.DbDataFile = "Store.mdf";
    form.Config.DbLogFile = "Store_log.ldf";
    form.Config.DbLoginName = "pos";
    form.Config.DbUserName = "pos";
    // In an SQL string literal the quote is written twice. That is why the refused-statement test
    // searches the log for the password in both forms, with one quote and with two.
    form.Config.DbLoginPassword = "Wine'Pa]ss7";
    form.SQLEngineCheckBox.SetChecked(true);
    form.SQLDBFileCheckBox.Enabled = true;
    form.SQLDBFileCheckBox.SetChecked(true);
    form.SQLEngineComboBox.Enabled = true;
    form.SQLEngineComboBox.ItemIndex = 0;
}

TEST_F(WineDatabase, AStatementTheServerRefusesEndsTheLoginsWithItsMessage) {
    if (ServerState() != "running") GTEST_SKIP() << "needs the MariaDB server of scripts/test-wine-database";
    ChooseLoginsOnly(form_);
    // MariaDB reads "use [master]" as a syntax error: the first statement is refused by a real server.
    EXPECT_TRUE(form_.InstallDBFile()) << "a refused login statement does not fail the step";
    // The connection itself works, so the one box is about the refused statement. It opens with
    // the caption that ChooseLoginsOnly set, carries the server's message, and the step still
    // returns true with the connection closed again.
    ASSERT_EQ(os_.boxes.size(), 1u) << Describe(os_.boxes);
    EXPECT_EQ(os_.boxes[0].text.rfind("젠트라 벨모라 데이터베이스 파일을 등록하지 못했습니다.\r", 0), 0u) << os_.boxes[0].text;
    EXPECT_NE(os_.boxes[0].text.find("SQL syntax"), std::string::npos) << "the server's own text: " << os_.boxes[0].text;
    EXPECT_FALSE(os_.DbIsOpen());
    const std::string log = Log();
    EXPECT_NE(log.find("<InstallDBFile"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wine'Pa]ss7"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wine''Pa]ss7"), std::string::npos) << log;
    EXPECT_TRUE(form_.SQLDBFileCheckBox.Checked());
}

TEST_F(WineDatabase, WithTheServerStoppedTheLoginsShowOnlyTheConnectionError) {
    if (ServerState() != "stopped") GTEST_SKIP() << "runs once the script has stopped its MariaDB server";
    ChooseLoginsOnly(form_);
    EXPECT_TRUE(form_.InstallDBFile());
    // A failed connection must not be reported a second time as a failed registration of the
    // database file. The log entry joins the calling step and ConnectDB in its name, which shows
    // where the attempt came from.
    ASSERT_EQ(os_.boxes.size(), 1u) << Describe(os_.boxes);
    EXPECT_EQ(os_.boxes[0].text.rfind("데이터베이스에 접속하지 못했습니다.\r", 0), 0u) << os_.boxes[0].text;
    EXPECT_NE(Log().find("InstallDBFile-ConnectDB"), std::string::npos) << Log();
}

// Services of our stand-in program, made for one test and deleted again.
class WineServices : public ::testing::Test {
protected:
    // Services stay registered after the test process ends, so each one in made_ is removed here,
    // also after a failed test. Stop comes before delete because Windows only marks a running
    // service for deletion. Stopping one that is not running fails, and that result is ignored.
    void TearDown() override {
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        for (const std::wstring& name : made_) {
            SC_HANDLE service = ::OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
            SERVICE_STATUS status = {};
            ::ControlService(service, SERVICE_CONTROL_STOP, &status);
            ::DeleteService(service);
            ::CloseServiceHandle(service);
        }
        ::CloseServiceHandle(manager);
    }
    void Make(const std::wstring& name, const std::wstring& displayName, bool start) {
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
        // The path is put in quotes because a folder name with a space would otherwise split the
        // service's command line.
        const std::wstring program = L"\"" + Widen(ProgramFolder()) + L"service_standin.exe\"";
        SC_HANDLE service = ::CreateServiceW(manager, name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                             program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr) << "CreateService error " << ::GetLastError();
        // Noted as soon as the service exists and before it is started, so TearDown also removes a
        // service whose start fails.
        made_.push_back(name);
        if (start) {
            ASSERT_TRUE(::StartServiceW(service, 0, nullptr)) << "StartService error " << ::GetLastError();
            SERVICE_STATUS status = {};
            // Looks up to 100 times with 50 ms between, about five seconds at most. Running out of
            // time is not an error here: the state checked by the test itself then shows it.
            for (int i = 0; i < 100 && ::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING; ++i) {
                ::Sleep(50);
            }
        }
        ::CloseServiceHandle(service);
        ::CloseServiceHandle(manager);
    }
    // A service of our stand-in that stays starting until it is stopped.
    void MakeStarting(const std::wstring& name) {
        Make(name, name, false);
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = ::OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
        const wchar_t* args[] = {L"pending"};
        ASSERT_TRUE(::StartServiceW(service, 1, args)) << "StartService error " << ::GetLastError();
        ::CloseServiceHandle(service);
        ::CloseServiceHandle(manager);
    }
    // Writes the value straight into the service's registry key, because the service functions
    // offer no choice of the value's type. The size counts bytes and includes the closing zero:
    // "MySQL" gives (5 + 1) * 2 = 12.
    void SetDisplayName(const std::wstring& name, DWORD type, const std::wstring& text) {
        HKEY key = nullptr;
        const std::wstring path = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        ::RegSetValueExW(key, L"DisplayName", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

    RecordingPlatform os_;
    TSetupMainForm form_{os_};
    std::vector<std::wstring> made_;
    DriveFolder folder_;  // the install folder, for the setup's log
};

TEST_F(WineServices, TheRunningEngineDecidesNotTheStoppedLauncherBeforeIt) {
    // The launcher's display name also contains MSSQLSERVER, and it is stopped. A search by a part
    // of the display name could take it for the engine.
    Make(L"MSSQLFDLauncher", L"SQL Full-text Filter Daemon Launcher (MSSQLSERVER)", false);
    Make(L"MSSQLSERVER", L"SQL Server (MSSQLSERVER)", true);
    // These are the numbers Windows uses for a service's state, 4 for running and 1 for stopped,
    // with 0 added for a service that does not exist. GetSqlServiceState counts differently: 1 for
    // a running default instance, 2 for a stopped one and 0 for none.
    EXPECT_EQ(form_.GetServiceState("MSSQLSERVER"), 4);
    EXPECT_EQ(form_.GetServiceState("MSSQLFDLauncher"), 1);
    EXPECT_EQ(form_.GetServiceState("NoSuchService"), 0);
    EXPECT_TRUE(form_.CheckMSSQLRunning());
    EXPECT_EQ(form_.GetSqlServiceState(), 1);
}

TEST_F(WineServices, AStoppedDefaultInstanceAndANamedOne) {
    Make(L"MSSQLSERVER", L"SQL Server (MSSQLSERVER)", false);
    EXPECT_EQ(form_.GetSqlServiceState(), 2);
    EXPECT_FALSE(form_.CheckMSSQLRunning());
}

TEST_F(WineServices, OnlyARunningNamedInstance) {
    Make(L"MSSQL$SQLEXPRESS", L"SQL Server (SQLEXPRESS)", true);
    // A named instance does not count, even when it is running: only the default one, MSSQLSERVER,
    // is looked at. The result is the same 0 as with no engine, and the version query fails
    // without a box.
    EXPECT_EQ(form_.GetSqlServiceState(), 0);
    TVersion version;
    EXPECT_FALSE(form_.GetSqlServerVersion(false, version));
    EXPECT_TRUE(os_.boxes.empty()) << "no box in quiet mode: " << Describe(os_.boxes);
}

TEST_F(WineServices, TheFirstEngineServiceInRegistryOrderDecides) {
    Make(L"TalvoDB", L"TalvoDB", true);
    EXPECT_EQ(form_.GetMariaDBServiceState(), 1);
    Make(L"MySQL", L"MySQL", false);
    // The stopped MySQL now hides the running TalvoDB, so the answer falls from 1 to 0. Once its
    // display name no longer counts, MySQL is passed over and TalvoDB decides again.
    EXPECT_EQ(form_.GetMariaDBServiceState(), 0) << "MySQL is enumerated before TalvoDB";
    SetDisplayName(L"MySQL", REG_EXPAND_SZ, L"MySQL");
    EXPECT_EQ(form_.GetMariaDBServiceState(), 1) << "an expandable display name counts as empty";
}

// The operator's 취소 during the wait for a starting engine service: a window of the waiting thread gets
// the click from another thread, as the window's own button would, and calls the close button's handler.
struct CancelClick {
    TSetupMainForm* form = nullptr;
    HWND window = nullptr;
    LARGE_INTEGER clickedAt = {};
};
// Global because a window procedure has no parameter for the test's own data. It is filled before
// the clicking thread starts and cleared after that thread has ended, so the two threads need no
// lock.
CancelClick g_click;

LRESULT CALLBACK CancelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Acts when the button is released, as a real click does. The form is still null while
    // CreateWindowExW sends its first messages, so the check has to come before the handler is
    // used.
    if (message == WM_LBUTTONUP && g_click.form != nullptr) g_click.form->CloseButton.OnClick();
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Waits 700 ms so that the click falls into the wait, and notes the time just before posting.
// Posted messages go to the queue of the thread that made the window, so nothing happens until the
// waiting thread handles its messages.
DWORD WINAPI ClickCancelLater(void*) {
    ::Sleep(700);
    ::QueryPerformanceCounter(&g_click.clickedAt);
    ::PostMessageW(g_click.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::PostMessageW(g_click.window, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    return 0;
}

TEST_F(WineServices, ACancelWhileTheEngineServiceStartsIsSeenAtTheWaitsNextLook) {
    form_.SetupFolderEdit.Text = folder_.Path();
    form_.LogInInstallFolder();
    MakeStarting(L"TalvoPending");
    ASSERT_EQ(form_.GetServiceState("TalvoPending"), 2) << "the stand-in stays starting";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = CancelWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TalvonaCancelClick";
    ::RegisterClassW(&windowClass);
    // A message-only window: the test runs without a display, and what counts is the thread's queue.
    g_click = {&form_, ::CreateWindowExW(0, L"TalvonaCancelClick", L"취소", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         windowClass.hInstance, nullptr), {}};
    ASSERT_NE(g_click.window, nullptr) << "CreateWindow error " << ::GetLastError();
    form_.WriteLog("InstallMariaDB", "test: the wait begins", false);

    // Started only after the window exists, because the thread reads its handle from g_click. The
    // wait below runs on this thread, the one that owns the window.
    HANDLE clicker = ::CreateThread(nullptr, 0, ClickCancelLater, nullptr, 0, nullptr);
    const bool goOn = AwaitEngineServiceStart(form_, "InstallMariaDB", "TalvoPending", [this] { return form_.CancelRequested(); });
    LARGE_INTEGER endedAt, frequency;
    ::QueryPerformanceCounter(&endedAt);
    ::QueryPerformanceFrequency(&frequency);
    ::WaitForSingleObject(clicker, INFINITE);
    ::CloseHandle(clicker);
    ::DestroyWindow(g_click.window);
    // Read only after the clicking thread has ended, so clickedAt is complete. Multiplying before
    // dividing keeps the milliseconds: 500000 ticks at 10000000 per second give 50, while dividing
    // first would give 0.
    const long long answeredMs = (endedAt.QuadPart - g_click.clickedAt.QuadPart) * 1000 / frequency.QuadPart;
    g_click = {};

    // Without the window's messages handled during the wait, it would run into its two minutes.
    EXPECT_FALSE(goOn) << "the cancel ends the step";
    // State 2 is start pending. The cancel ends only the waiting and does not stop the service,
    // which TearDown does later.
    EXPECT_EQ(form_.GetServiceState("TalvoPending"), 2) << "the service is left to finish by itself";
    const std::string log = ReadFile(LogFile(folder_.Path())).value_or("");
    EXPECT_NE(log.find("cancelled: 'TalvoPending'"), std::string::npos) << log;
    // The measured time is printed and recorded for the test report. Whether the test passes rests
    // on the returned value, the service's state and the log entry.
    std::printf("cancel while the service starts: answered %lld ms after the click\n%s", answeredMs, log.c_str());
    RecordProperty("cancel_answer_ms", std::to_string(answeredMs));
}

}  // namespace
}  // namespace talvona::wine
