// The SQL Server connection of Win32Platform through ODBC: the "SQL Server" driver, Windows
// authentication, no prompt. odbc32.dll is not a KnownDLL, so it is loaded from the system folder by
// its full path at first use, never imported: a planted copy beside the setup is never picked up.
#include "platform/win32/win32_platform.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

// The ODBC functions the connection uses, looked up once in the system's odbc32.dll.
struct OdbcApi {
    SQLRETURN(SQL_API* AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN(SQL_API* FreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN(SQL_API* SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* SetConnectAttrW)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* DriverConnectW)(SQLHDBC, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                       SQLSMALLINT*, SQLUSMALLINT) = nullptr;
    SQLRETURN(SQL_API* Disconnect)(SQLHDBC) = nullptr;
    SQLRETURN(SQL_API* ExecDirectW)(SQLHSTMT, SQLWCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN(SQL_API* Fetch)(SQLHSTMT) = nullptr;
    SQLRETURN(SQL_API* GetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) = nullptr;
    SQLRETURN(SQL_API* MoreResults)(SQLHSTMT) = nullptr;
    SQLRETURN(SQL_API* NumResultCols)(SQLHSTMT, SQLSMALLINT*) = nullptr;
    SQLRETURN(SQL_API* GetDiagRecW)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*, SQLWCHAR*,
                                    SQLSMALLINT, SQLSMALLINT*) = nullptr;
};

template <typename Fn>
bool Find(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    return fn != nullptr;
}

// The API, or a SetupError naming the library and what is missing.
const OdbcApi& Odbc() {
    static OdbcApi api;
    static bool loaded = false;
    if (loaded) return api;
    const win32::SystemDll dll = win32::LoadSystemDll(L"odbc32.dll");
    const std::wstring path = win32::SystemDllPath(L"odbc32.dll");
    if (dll.module == nullptr) throw SetupError(Narrow(path) + ": cannot be loaded (error " + std::to_string(dll.error) + ")");
    HMODULE module = dll.module;
    const bool complete =
        Find(module, "SQLAllocHandle", api.AllocHandle) && Find(module, "SQLFreeHandle", api.FreeHandle) &&
        Find(module, "SQLSetEnvAttr", api.SetEnvAttr) && Find(module, "SQLSetConnectAttrW", api.SetConnectAttrW) &&
        Find(module, "SQLDriverConnectW", api.DriverConnectW) && Find(module, "SQLDisconnect", api.Disconnect) &&
        Find(module, "SQLExecDirectW", api.ExecDirectW) && Find(module, "SQLFetch", api.Fetch) &&
        Find(module, "SQLGetData", api.GetData) && Find(module, "SQLMoreResults", api.MoreResults) &&
        Find(module, "SQLNumResultCols", api.NumResultCols) && Find(module, "SQLGetDiagRecW", api.GetDiagRecW);
    if (!complete) throw SetupError(Narrow(path) + ": an ODBC 3 function is missing");
    loaded = true;
    return api;
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA; }

// The driver's messages for a handle, one per line; the call and its return code when the driver
// gives none.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char* call, SQLRETURN rc = SQL_ERROR) {
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = Odbc().GetDiagRecW(type, handle, record, state, &native, message,
                                                static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        if (!text.empty()) text += "\r";
        text += Narrow(reinterpret_cast<const wchar_t*>(message));
    }
    return text.empty() ? std::string(call) + " failed (return code " + std::to_string(rc) + ")" : text;
}

// A statement handle, freed when it goes out of scope.
class Statement {
public:
    explicit Statement(SQLHDBC connection) {
        if (!Succeeded(Odbc().AllocHandle(SQL_HANDLE_STMT, connection, &handle_))) {
            handle_ = nullptr;
            throw SetupError(Diagnostics(SQL_HANDLE_DBC, connection, "SQLAllocHandle"));
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (handle_ != nullptr) Odbc().FreeHandle(SQL_HANDLE_STMT, handle_);
    }
    SQLHSTMT get() const { return handle_; }
    // Raises the statement's error when rc is a failure.
    void Check(SQLRETURN rc, const char* call) const {
        if (!Succeeded(rc)) throw SetupError(Diagnostics(SQL_HANDLE_STMT, handle_, call, rc));
    }

private:
    SQLHSTMT handle_ = nullptr;
};

// The first column of the current row as text, read in pieces however long it is.
std::optional<std::string> FirstColumn(const Statement& statement) {
    std::wstring value;
    std::vector<wchar_t> buffer(512);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = Odbc().GetData(statement.get(), 1, SQL_C_WCHAR, buffer.data(),
                                            static_cast<SQLLEN>(buffer.size() * sizeof(wchar_t)), &indicator);
        if (rc == SQL_NO_DATA) break;
        statement.Check(rc, "SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        value += buffer.data();
        if (rc == SQL_SUCCESS) break;  // with info: the piece was cut, more follows
    }
    return Narrow(value);
}

}  // namespace

Win32Platform::~Win32Platform() {
    try {
        DbClose();
    } catch (...) {
        // Nothing may leave a destructor; the driver drops the connection with the process.
    }
}

void Win32Platform::DbOpen(const DbConnectionSettings& settings) {
    const OdbcApi& api = Odbc();
    if (dbEnvironment_ == nullptr) {
        SQLHENV environment = nullptr;
        if (!Succeeded(api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
            throw SetupError("SQLAllocHandle(SQL_HANDLE_ENV) failed");
        }
        api.SetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        dbEnvironment_ = environment;
    }
    SQLHDBC connection = nullptr;
    if (!Succeeded(api.AllocHandle(SQL_HANDLE_DBC, dbEnvironment_, &connection))) {
        throw SetupError(Diagnostics(SQL_HANDLE_ENV, dbEnvironment_, "SQLAllocHandle"));
    }
    api.SetConnectAttrW(connection, SQL_ATTR_LOGIN_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(settings.loginTimeoutSeconds)), 0);
    std::wstring text = L"DRIVER={SQL Server};SERVER=" + Widen(settings.server) + L";DATABASE=" +
                        Widen(settings.database) + L";Trusted_Connection=Yes;";
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = api.DriverConnectW(connection, nullptr, reinterpret_cast<SQLWCHAR*>(&text[0]),
                                            static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLength,
                                            SQL_DRIVER_NOPROMPT);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        const std::string message = Diagnostics(SQL_HANDLE_DBC, connection, "SQLDriverConnectW");
        api.FreeHandle(SQL_HANDLE_DBC, connection);
        throw SetupError(message);
    }
    dbConnection_ = connection;
    dbDatabase_ = settings.database;
}

void Win32Platform::DbRun(const std::string& sql, std::optional<std::string>* value) {
    if (dbConnection_ == nullptr) throw SetupError("the database connection is not open");
    Statement statement(dbConnection_);
    std::wstring text = Widen(sql);
    statement.Check(Odbc().ExecDirectW(statement.get(), reinterpret_cast<SQLWCHAR*>(&text[0]),
                                       static_cast<SQLINTEGER>(text.size())),
                    "SQLExecDirectW");
    if (value != nullptr) {
        SQLSMALLINT columns = 0;
        statement.Check(Odbc().NumResultCols(statement.get(), &columns), "SQLNumResultCols");
        if (columns > 0) {
            const SQLRETURN fetched = Odbc().Fetch(statement.get());
            statement.Check(fetched, "SQLFetch");
            if (fetched != SQL_NO_DATA) *value = FirstColumn(statement);
        }
    }
    // Every further result is consumed: an error that follows an informational message must not be missed.
    for (;;) {
        const SQLRETURN rc = Odbc().MoreResults(statement.get());
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) statement.Check(rc, "SQLMoreResults");
        // SQL_NO_DATA ends the results; so does any code outside the API (Wine's odbc32 gives 5 after
        // a statement without a result set).
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    }
}

void Win32Platform::DbExecute(const std::string& sql) { DbRun(sql, nullptr); }

std::optional<std::string> Win32Platform::DbQueryValue(const std::string& sql) {
    std::optional<std::string> value;
    DbRun(sql, &value);
    return value;
}

void Win32Platform::DbClose() {
    if (dbConnection_ == nullptr) return;
    SQLHDBC connection = dbConnection_;
    dbConnection_ = nullptr;
    dbDatabase_.clear();
    const SQLRETURN rc = Odbc().Disconnect(connection);
    const std::string message = Succeeded(rc) ? "" : Diagnostics(SQL_HANDLE_DBC, connection, "SQLDisconnect");
    Odbc().FreeHandle(SQL_HANDLE_DBC, connection);
    if (!message.empty()) throw SetupError(message);
}

}  // namespace talvona
