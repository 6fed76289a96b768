// The one place the Win32 layer includes <windows.h>. Windows' A/W name macros (CopyFile, MoveFile,
// DeleteFile, CreateDirectory, RemoveDirectory, MessageBox, GetDriveType) would rename the Platform
// members of the same names, so they are removed here and the layer calls the wide functions by their
// full names.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#undef CopyFile
#undef MoveFile
#undef DeleteFile
#undef CreateDirectory
#undef MessageBox
#undef GetDriveType
#undef AddFontResource
#undef RemoveDirectory

namespace talvona::win32 {

// A function that older Windows versions lack, looked up in an already loaded module; null when missing.
template <typename Fn>
Fn FindProc(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(handle, name)));
}

}  // namespace talvona::win32
