// Fonts for Win32Platform: loading a font file into the session, and telling the windows about it.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace talvona {

int Win32Platform::AddFontResource(const std::string& fontFile) {
    // gdi32 is a KnownDLL, so the static import cannot be taken from a planted copy.
    return ::AddFontResourceW(win32::Widen(fontFile).c_str());
}

void Win32Platform::BroadcastFontChange() {
    // Posted, not sent: a window that does not answer must not hold up the installation.
    ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace talvona
