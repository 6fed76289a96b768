// The setup program's body on real Windows, shared by the program's entry and the test build that
// reports another Windows version.
#pragma once

#include "platform/win32/win32_platform.h"

#include <windows.h>

namespace talvona {

// Limits the DLL search to the system folder; called first, before any other library is loaded.
void ProtectDllSearch();

// Runs the start-up, the window (or the unattended run) and the close; returns the process's exit code.
int RunSetupProgram(Win32Platform& platform, HINSTANCE instance);

}  // namespace talvona
