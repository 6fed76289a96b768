/*
 * Prepares and inspects the files a test works on, through free functions that share no state. A
 * typical setup turns a path into backslashed UTF-16, creates the folders above it, writes the
 * bytes and then sets the last-write time. That order matters, because the writer creates no
 * folders and the time setter opens only an existing file. Creating folders and deleting trees
 * ignore failures, while writing and setting the time throw.
 */
#include "win32_support/test_files.h"

#include <stdexcept>

#include "platform/win32/win32_text.h"

namespace talvona::win32test {

using win32::Narrow;
using win32::Widen;

std::string Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    // On success the length leaves out the terminator; for too small a buffer it is the size
    // needed. So 1024 or more means the value did not fit, and the result is empty as for an unset
    // variable.
    return length == 0 || length >= 1024 ? std::string() : Narrow(value, length);
}

std::wstring Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return Widen(path);
}

void MakeParents(const std::wstring& file) {
    // Starting at index 3 skips the root of a drive path: C:\a\b\f.txt gives C:\a and then C:\a\b.
    // The last name has no backslash after it and is not created.
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1)) {
        ::CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
    }
}

void WriteWhole(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + Narrow(path));
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    // The handle is already closed here, so a failed write does not keep the file locked.
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + Narrow(path));
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    ::CloseHandle(file);
    return bytes;
}

// Children go first because RemoveDirectoryW takes only an empty folder.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same folder and its parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

void SetLastWriteLocal(const std::wstring& path, const LocalTime& modified) {
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(modified.year);
    local.wMonth = static_cast<WORD>(modified.month);
    local.wDay = static_cast<WORD>(modified.day);
    local.wHour = static_cast<WORD>(modified.hour);
    local.wMinute = static_cast<WORD>(modified.minute);
    local.wSecond = static_cast<WORD>(modified.second);
    SYSTEMTIME utc = {};
    FILETIME written = {};
    // The null zone means the system's current one, with the offset that applies on the given date
    // rather than today's.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &written)) {
        throw std::runtime_error("cannot convert the time for " + Narrow(path));
    }
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // Null for the creation and access times leaves both as they are.
    const BOOL ok = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &written);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot set the time of " + Narrow(path));
}

}  // namespace talvona::win32test
