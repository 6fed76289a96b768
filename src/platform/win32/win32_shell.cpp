// The shell's folder browser for Win32Platform.
#include "platform/win32/win32_platform.h"

#include <shlobj.h>

#include "platform/win32/win32_text.h"

namespace talvona {

std::optional<std::string> Win32Platform::BrowseForFolder(const std::string& text) {
    // The new dialog style needs OLE on this thread; a second initialisation is harmless.
    ::OleInitialize(nullptr);
    const std::wstring title = win32::Widen(text);
    BROWSEINFOW info = {};
    info.hwndOwner = owner_;
    info.pidlRoot = nullptr;  // the desktop
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = ::SHBrowseForFolderW(&info);
    if (chosen == nullptr) return std::nullopt;
    wchar_t path[MAX_PATH + 1] = {};
    const bool ok = ::SHGetPathFromIDListW(chosen, path) != FALSE;
    ::CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    return win32::Narrow(path);
}

}  // namespace talvona
