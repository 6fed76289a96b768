/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call, given no buffer, returns the
 * length needed, and the second fills a string of exactly that size.
 */
#include "platform/win32/win32_text.h"

#include "platform/win32/win32_api.h"

namespace talvona::win32 {

// Conversions keep the caller's last error: they run between a failing call and the report of it.
std::wstring Widen(const std::string& utf8) {
    // Empty input returns before the API, which treats a source length of zero as an error.
    if (utf8.empty()) return {};
    const DWORD saved = ::GetLastError();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    ::SetLastError(saved);
    return wide;
}

std::string Narrow(const wchar_t* utf16, size_t length) {
    if (length == 0) return {};
    const DWORD saved = ::GetLastError();
    // The explicit length, in place of -1, keeps a terminating null out of the count and the
    // result.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    ::SetLastError(saved);
    return narrow;
}

std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

}  // namespace talvona::win32
