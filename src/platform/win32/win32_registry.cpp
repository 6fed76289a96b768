// The registry half of Win32Platform. The Normal view is always the 32-bit view, also in the x86-64
// build, so that the twin under Wine reads and writes where the 32-bit setup does.
#include <cstring>

#include "platform/reg_value_data.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

// Longest key name is 255 characters, longest value name 16383 (plus the terminator).
constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxValueName = 16384;

// The handles returned are Windows' predefined roots, which need no opening or closing.
// LocalMachine breaks out to the last return, so a value outside the enumeration lands there too.
HKEY RootHandle(RegRoot root) {
    switch (root) {
        case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegRoot::Users: return HKEY_USERS;
        case RegRoot::LocalMachine: break;
    }
    return HKEY_LOCAL_MACHINE;
}

// Every open, create and tree deletion here passes this flag. Leaving it out of one would let the
// x86-64 build work in the 64-bit view there and in the 32-bit view elsewhere.
REGSAM ViewFlag(RegView view) { return view == RegView::Native64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// An open key, closed when it goes out of scope.
class OpenedKey {
public:
    OpenedKey() = default;
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey() {
        if (handle_ != nullptr) ::RegCloseKey(handle_);
    }
    // Use an object for one Open or Create only: a second call would overwrite handle_ and leave
    // the first key open.
    LSTATUS Open(const RegKey& key, REGSAM access) {
        return ::RegOpenKeyExW(RootHandle(key.root), Widen(key.path).c_str(), 0, access | ViewFlag(key.view),
                               &handle_);
    }
    // RegCreateKeyExW also creates missing parent keys, and opens the key if it is already there,
    // so an existing key counts as success.
    LSTATUS Create(const RegKey& key) {
        return ::RegCreateKeyExW(RootHandle(key.root), Widen(key.path).c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_WRITE | ViewFlag(key.view), nullptr, &handle_, nullptr);
    }
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

// Turns a registry status into the platform's answer: Windows' last error carries the code.
bool Report(LSTATUS status) {
    // Success leaves the last error untouched, so the code there has a meaning only after a false
    // answer.
    if (status == ERROR_SUCCESS) return true;
    ::SetLastError(static_cast<DWORD>(status));
    return false;
}

LSTATUS ListSubKeys(HKEY key, std::vector<std::wstring>& names) {
    wchar_t name[kMaxKeyName];
    for (DWORD index = 0;; ++index) {
        // The length is both input and output, so it is set anew each round. After a name of 3
        // characters it would hold 3, and a longer name would then fail with ERROR_MORE_DATA.
        DWORD length = kMaxKeyName;
        const LSTATUS status = ::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        names.emplace_back(name, length);
    }
}

LSTATUS ListValueNames(HKEY key, std::vector<std::wstring>& names) {
    // At two bytes a character this buffer takes 32 KB, so it lives on the heap and is reused for
    // each name.
    std::wstring name(kMaxValueName, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxValueName;
        const LSTATUS status = ::RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        // The returned length leaves out the terminator. A length of 0 is the key's default value,
        // kept as an empty name.
        names.emplace_back(name.data(), length);
    }
}

using RegDeleteKeyExWFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// Deletes a key and everything below it, leaves first. XP has neither RegDeleteTreeW nor (32-bit)
// RegDeleteKeyExW; where the latter exists it is needed so that the delete honours the view.
LSTATUS DeleteTree(HKEY root, const std::wstring& path, REGSAM view, RegDeleteKeyExWFn deleteKeyEx) {
    // The child names are all collected before the first deletion. Enumeration goes by index, so
    // deleting child 0 while listing would move child 1 into its place and the next round would
    // skip it.
    std::vector<std::wstring> children;
    {
        HKEY key = nullptr;
        LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, &key);
        if (status != ERROR_SUCCESS) return status;
        status = ListSubKeys(key, children);
        ::RegCloseKey(key);
        if (status != ERROR_SUCCESS) return status;
    }
    // The first failure ends the whole deletion with its status. Subkeys deleted before it stay
    // deleted; nothing is rolled back.
    for (const std::wstring& child : children) {
        const LSTATUS status = DeleteTree(root, path + L"\\" + child, view, deleteKeyEx);
        if (status != ERROR_SUCCESS) return status;
    }
    // Both functions refuse a key that still has subkeys, which is why the children had to go
    // first.
    return deleteKeyEx != nullptr ? deleteKeyEx(root, path.c_str(), view, 0) : ::RegDeleteKeyW(root, path.c_str());
}

// Whole characters only: with 5 bytes of data the text gets 2 characters and the odd last byte is
// dropped.
std::wstring WideFromBytes(const std::vector<BYTE>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

// A REG_SZ may be stored with or without its terminator (or with several); the text ends at the first.
std::string DecodeString(const std::vector<BYTE>& data) {
    const std::wstring text = WideFromBytes(data);
    // The search for the terminator is bounded by the text's size. Stored as "ab" and two
    // terminators, 4 characters give a length of 2; without a terminator the full size is used.
    return Narrow(text.c_str(), ::wcsnlen(text.c_str(), text.size()));
}

// The strings of a REG_MULTI_SZ end at the first empty one (the list's terminator).
std::vector<std::string> DecodeMulti(const std::vector<BYTE>& data) {
    const std::wstring text = WideFromBytes(data);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // For "a", 0, "bc", 0, 0 the rounds find the ends 1 and 4 and keep "a" and "bc"; then
        // start and end are both 5 and the loop stops.
        size_t end = text.find(L'\0', start);
        // Data without a final terminator still yields its last string; start then passes the size
        // and ends the loop.
        if (end == std::wstring::npos) end = text.size();
        if (end == start) break;
        lines.push_back(Narrow(text.data() + start, end - start));
        start = end + 1;
    }
    return lines;
}

LSTATUS QueryValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    // With no buffer this call only asks for the size. The type is fetched again along with the
    // data below, so that the two belong together.
    LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between the two calls; ask again with the new size until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(size);
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
        if (status == ERROR_SUCCESS) {
            // The value may also have shrunk since the size was asked; cutting to the size now
            // reported drops the unused tail.
            data.resize(size);
            return ERROR_SUCCESS;
        }
    }
    return status;
}

}  // namespace

// False can also mean that access was refused; the last error tells this from a missing key.
bool Win32Platform::KeyExists(const RegKey& key) {
    OpenedKey opened;
    const LSTATUS status = opened.Open(key, KEY_QUERY_VALUE);
    return Report(status);
}

bool Win32Platform::CreateKey(const RegKey& key) {
    OpenedKey opened;
    const LSTATUS status = opened.Create(key);
    return Report(status);
}

// A key that does not exist is a failure too, since DeleteTree returns the status of its failed
// open.
bool Win32Platform::DeleteKey(const RegKey& key) {
    // An empty path would be the whole hive.
    if (key.path.empty()) return Report(ERROR_INVALID_PARAMETER);
    const auto deleteKeyEx = win32::FindProc<RegDeleteKeyExWFn>(L"advapi32.dll", "RegDeleteKeyExW");
    return Report(DeleteTree(RootHandle(key.root), Widen(key.path), ViewFlag(key.view), deleteKeyEx));
}

std::optional<RegValue> Win32Platform::ReadValue(const RegKey& key, const std::string& name) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    LSTATUS status;
    {
        OpenedKey opened;
        status = opened.Open(key, KEY_QUERY_VALUE);
        if (status == ERROR_SUCCESS) status = QueryValue(opened.get(), Widen(name), type, data);
    }
    if (!Report(status)) return std::nullopt;
    switch (type) {
        case REG_SZ: return RegValue::String(DecodeString(data));
        case REG_EXPAND_SZ: return RegValue::Expand(DecodeString(data));
        case REG_MULTI_SZ: return RegValue::Multi(DecodeMulti(data));
        default: break;
    }
    return RegValueOfData(type, std::string(data.begin(), data.end()));
}

bool Win32Platform::WriteValue(const RegKey& key, const std::string& name, const RegValue& value) {
    const DWORD type = RegTypeNumber(value);
    std::string data = RegDataOf(value);
    if (TextRegType(type)) {
        std::wstring text;
        if (value.type == RegType::MultiString) {
            for (const std::string& line : value.lines) {
                text += Widen(line);
                text.push_back(L'\0');
            }
            if (value.lines.empty()) text.push_back(L'\0');
        } else {
            text = Widen(value.text);
        }
        text.push_back(L'\0');
        data.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }
    LSTATUS status;
    {
        OpenedKey opened;
        status = opened.Open(key, KEY_SET_VALUE);
        if (status == ERROR_SUCCESS) {
            status = ::RegSetValueExW(opened.get(), Widen(name).c_str(), 0, type,
                                      reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
        }
    }
    return Report(status);
}

// An empty name addresses the key's default value. Deleting a value that is not there is reported
// as a failure.
bool Win32Platform::DeleteValue(const RegKey& key, const std::string& name) {
    LSTATUS status;
    {
        OpenedKey opened;
        status = opened.Open(key, KEY_SET_VALUE);
        if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(opened.get(), Widen(name).c_str());
    }
    return Report(status);
}

// Gives the names of direct children, not paths. An empty result means either no subkeys or a
// failure, and a list broken off by an error is dropped whole.
std::vector<std::string> Win32Platform::SubKeys(const RegKey& key) {
    std::vector<std::wstring> names;
    LSTATUS status;
    {
        OpenedKey opened;
        status = opened.Open(key, KEY_ENUMERATE_SUB_KEYS);
        if (status == ERROR_SUCCESS) status = ListSubKeys(opened.get(), names);
    }
    std::vector<std::string> result;
    if (!Report(status)) return result;
    for (const std::wstring& name : names) result.push_back(Narrow(name));
    return result;
}

std::vector<std::string> Win32Platform::ValueNames(const RegKey& key) {
    std::vector<std::wstring> names;
    LSTATUS status;
    {
        OpenedKey opened;
        // Enumerating values needs the query right, unlike subkeys, which have an enumeration
        // right of their own.
        status = opened.Open(key, KEY_QUERY_VALUE);
        if (status == ERROR_SUCCESS) status = ListValueNames(opened.get(), names);
    }
    std::vector<std::string> result;
    if (!Report(status)) return result;
    for (const std::wstring& name : names) result.push_back(Narrow(name));
    return result;
}

}  // namespace talvona
