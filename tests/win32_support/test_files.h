// Files, folders and environment for the tests that run under Wine, done with the Win32 API directly,
// independently of the layer under test.
#pragma once

#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <optional>
#include <string>

namespace talvona::win32test {

// The value of an environment variable, empty when it is not set.
std::string Environment(const wchar_t* name);
// A path with its slashes turned into backslashes, in UTF-16.
std::wstring Backslashed(std::string path);
// Creates every missing folder above a file.
void MakeParents(const std::wstring& file);
// Writes a whole file; raises std::runtime_error when it cannot.
void WriteWhole(const std::wstring& path, const std::string& bytes);
// Reads a whole file that another program may hold open; nothing when it cannot be opened.
std::optional<std::string> ReadWhole(const std::wstring& path);
// Deletes a folder tree, read-only entries included; what cannot be deleted is left.
void RemoveTree(const std::wstring& folder);
// Sets a file's last-write time from a local time, by the system's own time zone rules.
void SetLastWriteLocal(const std::wstring& path, const LocalTime& modified);

}  // namespace talvona::win32test
