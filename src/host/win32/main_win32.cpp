// The program's entry: guard the DLL search order, then run the setup on real Windows.
#include "host/win32/setup_program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    talvona::ProtectDllSearch();
    talvona::Win32Platform platform;
    return talvona::RunSetupProgram(platform, instance);
}
