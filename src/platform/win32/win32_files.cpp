// The file half of Win32Platform: files, folders, drives, special folders and version resources.
#include <algorithm>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

// An open file handle, closed when it goes out of scope without disturbing the last error.
class OpenedFile {
public:
    explicit OpenedFile(HANDLE handle) : handle_(handle) {}
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (!ok()) return;
        const DWORD saved = ::GetLastError();
        ::CloseHandle(handle_);
        ::SetLastError(saved);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);  // nothing more goes in: a write that made no progress
            return false;
        }
        done += written;
    }
    return true;
}

// Appends to an open file, all or nothing: a part written to a full drive is cut off again, so that the
// file never holds half a line glued to the next.
bool AppendAll(HANDLE file, const std::string& bytes) {
    LARGE_INTEGER zero = {};
    LARGE_INTEGER end = {};
    if (!::SetFilePointerEx(file, zero, &end, FILE_END)) return false;
    if (WriteAll(file, bytes)) return true;
    const DWORD error = ::GetLastError();
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
    ::SetLastError(error);
    return false;
}

// Cuts an open file to its first size bytes; one no longer than that stays as it is.
bool CutTo(HANDLE file, uint64_t size) {
    LARGE_INTEGER length = {};
    if (!::GetFileSizeEx(file, &length)) return false;
    if (static_cast<uint64_t>(length.QuadPart) <= size) return true;
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// CreateFile with CREATE_ALWAYS or OPEN_ALWAYS sets the last error even when it succeeds (0, or 183 for a
// file that was there); the platform sets it only on failure, so the caller's value is put back. Else a
// log line written between an error and its report (a missing program's, say) would replace it.
HANDLE CreateForWriting(const std::string& path, DWORD share, DWORD disposition) {
    const DWORD saved = ::GetLastError();
    const HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, share, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) ::SetLastError(saved);
    return handle;
}

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(Widen(path).c_str()); }

std::string WithoutTrailingBackslash(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return Narrow(path);
}

std::string ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    const HRESULT result = ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(result)) {
        ::SetLastError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : ERROR_PATH_NOT_FOUND);
        return {};
    }
    return WithoutTrailingBackslash(path);
}

// The 64-bit Program Files on 64-bit Windows, which a 32-bit process reads only from the environment
// (ProgramW6432, Windows 7 and later) or the 64-bit registry view; elsewhere the one Program Files.
std::string NativeProgramFiles() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return WithoutTrailingBackslash(path);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                        KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof(path) - sizeof(wchar_t);
        const LONG read = ::RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
        ::RegCloseKey(key);
        if (read == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && path[0] != L'\0') {
            return WithoutTrailingBackslash(path);
        }
    }
    return ShellFolder(CSIDL_PROGRAM_FILES);
}

// The folder that holds every user's profile: the ProfileList's ProfilesDirectory, expanded, or else
// the parent of this user's profile.
std::string ProfilesFolder() {
    HKEY key = nullptr;
    wchar_t raw[MAX_PATH] = {};
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                        KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        DWORD type = 0, size = sizeof(raw) - sizeof(wchar_t);
        const LONG read = ::RegQueryValueExW(key, L"ProfilesDirectory", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size);
        ::RegCloseKey(key);
        wchar_t expanded[MAX_PATH] = {};
        if (read == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && raw[0] != L'\0') {
            const DWORD length = ::ExpandEnvironmentStringsW(raw, expanded, MAX_PATH);
            if (length > 0 && length <= MAX_PATH) return WithoutTrailingBackslash(expanded);
        }
    }
    std::string profile = ShellFolder(CSIDL_PROFILE);
    const size_t slash = profile.find_last_of('\\');
    return slash == std::string::npos || slash < 3 ? profile : profile.substr(0, slash);
}

}  // namespace

bool Win32Platform::FileExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::DirectoryExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Platform::CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    return ::CopyFileW(Widen(source).c_str(), Widen(target).c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

bool Win32Platform::MoveFile(const std::string& source, const std::string& target, bool replace) {
    // Write-through: a move that replaces a file (the store's Config.ini) is on the disk when it returns.
    const DWORD flags = MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(Widen(source).c_str(), Widen(target).c_str(), flags) != FALSE;
}

bool Win32Platform::DeleteFile(const std::string& path) { return ::DeleteFileW(Widen(path).c_str()) != FALSE; }

int Win32Platform::ShellDelete(const std::string& source) {
    // The shell reads a list of names, each ended by a null and the list by one more.
    std::wstring from = Widen(source);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner_;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // No dialog of the shell's own, errors included: a box nobody answers would stop the setup, and the
    // setup reports the returned code itself.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return ::SHFileOperationW(&operation);
}

bool Win32Platform::CreateDirectory(const std::string& path) {
    return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != FALSE;
}

std::vector<FileEntry> Win32Platform::FindFiles(const std::string& pattern) {
    std::vector<FileEntry> entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Widen(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FileEntry entry;
        entry.name = Narrow(name);
        entry.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.readOnly = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        entry.hidden = (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        entry.system = (found.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
        entry.reparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

std::optional<int64_t> Win32Platform::FreeBytes(const std::string& root) {
    ULARGE_INTEGER available = {};
    if (!::GetDiskFreeSpaceExW(Widen(root).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<int64_t>(available.QuadPart);
}

DriveType Win32Platform::GetDriveType(const std::string& root) {
    switch (::GetDriveTypeW(Widen(root).c_str())) {
        case DRIVE_NO_ROOT_DIR: return DriveType::NoRootDir;
        case DRIVE_REMOVABLE: return DriveType::Removable;
        case DRIVE_FIXED: return DriveType::Fixed;
        case DRIVE_REMOTE: return DriveType::Remote;
        case DRIVE_CDROM: return DriveType::CdRom;
        case DRIVE_RAMDISK: return DriveType::RamDisk;
        default: return DriveType::Unknown;
    }
}

std::string Win32Platform::GetSpecialFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Windows: {
            wchar_t path[MAX_PATH] = {};
            const UINT length = ::GetWindowsDirectoryW(path, MAX_PATH);
            if (length == 0 || length >= MAX_PATH) return {};
            return WithoutTrailingBackslash(path);
        }
        case SpecialFolder::Temp: {
            wchar_t path[MAX_PATH + 1] = {};
            const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
            if (length == 0 || length > MAX_PATH) return {};
            return WithoutTrailingBackslash(path);
        }
        case SpecialFolder::SystemX86: return ShellFolder(CSIDL_SYSTEMX86);
#ifdef _WIN64
        // The 32-bit setup on 64-bit Windows is given "Program Files (x86)"; the twin asks for that folder.
        case SpecialFolder::ProgramFiles: return ShellFolder(CSIDL_PROGRAM_FILESX86);
#else
        case SpecialFolder::ProgramFiles: return ShellFolder(CSIDL_PROGRAM_FILES);
#endif
        case SpecialFolder::CommonDesktop: return ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
        case SpecialFolder::CommonPrograms: return ShellFolder(CSIDL_COMMON_PROGRAMS);
        case SpecialFolder::Fonts: return ShellFolder(CSIDL_FONTS);
        case SpecialFolder::ProgramFilesNative: return NativeProgramFiles();
        case SpecialFolder::CommonAppData: return ShellFolder(CSIDL_COMMON_APPDATA);
        case SpecialFolder::Profiles: return ProfilesFolder();
        case SpecialFolder::Profile: return ShellFolder(CSIDL_PROFILE);
    }
    return {};
}

bool Win32Platform::RemoveDirectory(const std::string& path) {
    // RemoveDirectory takes a junction or a folder's symbolic link away by itself, never its target.
    return ::RemoveDirectoryW(Widen(path).c_str()) != FALSE;
}

std::optional<FileVersion> Win32Platform::GetFileVersion(const std::string& path) {
    const win32::VersionApi& version = win32::Version();
    if (version.dll.module == nullptr) {
        ::SetLastError(version.dll.error);
        return std::nullopt;
    }
    const std::wstring file = Widen(path);
    DWORD ignored = 0;
    const DWORD size = version.GetFileVersionInfoSize(file.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> block(size);
    if (!version.GetFileVersionInfo(file.c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    wchar_t root[] = L"\\";
    if (!version.VerQueryValue(block.data(), root, reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    return FileVersion{fixed->dwFileVersionMS, fixed->dwFileVersionLS};
}

std::optional<std::string> Win32Platform::ReadFileBytes(const std::string& path) {
    OpenedFile file(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return std::nullopt;
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

bool Win32Platform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    OpenedFile file(CreateForWriting(path, FILE_SHARE_READ, CREATE_ALWAYS));
    return file.ok() && WriteAll(file.get(), bytes);
}

std::optional<std::string> Win32Platform::ReadFileChunk(const std::string& path, uint64_t offset, size_t length) {
    OpenedFile file(::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return std::nullopt;
    LARGE_INTEGER at = {};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) return std::nullopt;
    std::string bytes(length, '\0');
    size_t have = 0;
    while (have < length) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(length - have, 1 << 20));
        if (!::ReadFile(file.get(), &bytes[have], want, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

bool Win32Platform::TruncateFile(const std::string& path, uint64_t size) {
    OpenedFile file(CreateForWriting(path, FILE_SHARE_READ, OPEN_EXISTING));
    return file.ok() && CutTo(file.get(), size);
}

std::optional<HeldFile> Win32Platform::HoldFile(const std::string& path) {
    // Readers may look (a technician's viewer); no one may write, move or delete it while it is held.
    const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return static_cast<HeldFile>(reinterpret_cast<uintptr_t>(file));
}

bool Win32Platform::AppendHeldFile(HeldFile held, const std::string& bytes) {
    return AppendAll(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(held)), bytes);
}

bool Win32Platform::TruncateHeldFile(HeldFile held, uint64_t size) {
    return CutTo(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(held)), size);
}

void Win32Platform::ReleaseFile(HeldFile held) { ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(held))); }

bool Win32Platform::AppendFileBytes(const std::string& path, const std::string& bytes) {
    // Shared for reading and writing, so that the log can be watched while the setup writes it.
    OpenedFile file(CreateForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
    return file.ok() && AppendAll(file.get(), bytes);
}

}  // namespace talvona
