// A Windows Installer package's ProductCode, read from its Property table through msi.dll without
// installing anything. msi.dll is no KnownDLL: it is loaded from the system folder by its full path, and
// its functions are declared here as the library exports them.
#include "platform/win32/win32_platform.h"

#include <string>

#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using MsiHandle = unsigned long;
using MsiOpenDatabaseFn = UINT(WINAPI*)(LPCWSTR path, LPCWSTR persist, MsiHandle* database);
using MsiDatabaseOpenViewFn = UINT(WINAPI*)(MsiHandle database, LPCWSTR query, MsiHandle* view);
using MsiViewExecuteFn = UINT(WINAPI*)(MsiHandle view, MsiHandle parameters);
using MsiViewFetchFn = UINT(WINAPI*)(MsiHandle view, MsiHandle* record);
using MsiRecordGetStringFn = UINT(WINAPI*)(MsiHandle record, UINT field, LPWSTR buffer, DWORD* length);
using MsiCloseHandleFn = UINT(WINAPI*)(MsiHandle handle);

// The persistence mode that opens a database read-only is the pointer value 0.
const LPCWSTR kOpenReadOnly = nullptr;
constexpr const wchar_t* kProductCodeQuery = L"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'";

struct MsiApi {
    win32::SystemDll dll;
    MsiOpenDatabaseFn OpenDatabase = nullptr;
    MsiDatabaseOpenViewFn DatabaseOpenView = nullptr;
    MsiViewExecuteFn ViewExecute = nullptr;
    MsiViewFetchFn ViewFetch = nullptr;
    MsiRecordGetStringFn RecordGetString = nullptr;
    MsiCloseHandleFn CloseHandle = nullptr;
};

MsiApi LoadMsi() {
    MsiApi api;
    api.dll = win32::LoadSystemDll(L"msi.dll");
    win32::Bind(api.dll, api.OpenDatabase, "MsiOpenDatabaseW");
    win32::Bind(api.dll, api.DatabaseOpenView, "MsiDatabaseOpenViewW");
    win32::Bind(api.dll, api.ViewExecute, "MsiViewExecute");
    win32::Bind(api.dll, api.ViewFetch, "MsiViewFetch");
    win32::Bind(api.dll, api.RecordGetString, "MsiRecordGetStringW");
    win32::Bind(api.dll, api.CloseHandle, "MsiCloseHandle");
    return api;
}

// Loaded once, for the life of the process.
const MsiApi& Msi() {
    static const MsiApi api = LoadMsi();
    return api;
}

// An MSI handle, closed on every way out.
class ScopedMsiHandle {
public:
    explicit ScopedMsiHandle(const MsiApi& api) : api_(api) {}
    ~ScopedMsiHandle() {
        if (handle_ != 0) api_.CloseHandle(handle_);
    }
    ScopedMsiHandle(const ScopedMsiHandle&) = delete;
    ScopedMsiHandle& operator=(const ScopedMsiHandle&) = delete;
    MsiHandle* Out() { return &handle_; }
    MsiHandle Get() const { return handle_; }

private:
    const MsiApi& api_;
    MsiHandle handle_ = 0;
};

// The text of a record's field; nothing (the function's error) when it cannot be read.
std::optional<std::wstring> RecordString(const MsiApi& api, MsiHandle record, UINT field, UINT& error) {
    std::wstring value(64, L'\0');
    DWORD length = static_cast<DWORD>(value.size());
    error = api.RecordGetString(record, field, &value[0], &length);
    if (error == ERROR_MORE_DATA) {
        value.assign(length + 1, L'\0');
        length = static_cast<DWORD>(value.size());
        error = api.RecordGetString(record, field, &value[0], &length);
    }
    if (error != ERROR_SUCCESS) return std::nullopt;
    value.resize(length);
    return value;
}

}  // namespace

std::optional<std::string> Win32Platform::MsiProductCode(const std::string& package) {
    const MsiApi& api = Msi();
    if (api.dll.module == nullptr) {
        ::SetLastError(api.dll.error != ERROR_SUCCESS ? api.dll.error : ERROR_MOD_NOT_FOUND);
        return std::nullopt;
    }
    ScopedMsiHandle database(api), view(api), record(api);
    UINT error = api.OpenDatabase(win32::Widen(package).c_str(), kOpenReadOnly, database.Out());
    if (error == ERROR_SUCCESS) error = api.DatabaseOpenView(database.Get(), kProductCodeQuery, view.Out());
    if (error == ERROR_SUCCESS) error = api.ViewExecute(view.Get(), 0);
    if (error == ERROR_SUCCESS) error = api.ViewFetch(view.Get(), record.Out());
    std::optional<std::wstring> value;
    if (error == ERROR_SUCCESS) value = RecordString(api, record.Get(), 1, error);
    if (!value) {
        ::SetLastError(error);
        return std::nullopt;
    }
    return win32::Narrow(*value);
}

}  // namespace talvona
