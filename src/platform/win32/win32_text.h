// UTF-8 <-> UTF-16 at the Win32 boundary; everything inside the setup is UTF-8.
#pragma once

#include <string>

namespace talvona::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, size_t length);

}  // namespace talvona::win32
