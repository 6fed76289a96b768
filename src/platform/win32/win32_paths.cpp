// Path forms and access rights of Win32Platform: full and long paths, the private working folder and
// who owns a file.
#include "platform/win32/win32_platform.h"

#include <aclapi.h>

#include <vector>

#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

using win32::Narrow;
using win32::Widen;

// A well-known SID built once per call and freed on every way out.
class WellKnownSid {
public:
    WellKnownSid(DWORD first, DWORD second, BYTE count) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (!::AllocateAndInitializeSid(&nt, count, first, second, 0, 0, 0, 0, 0, 0, &sid_)) sid_ = nullptr;
    }
    ~WellKnownSid() {
        if (sid_ != nullptr) ::FreeSid(sid_);
    }
    WellKnownSid(const WellKnownSid&) = delete;
    WellKnownSid& operator=(const WellKnownSid&) = delete;
    PSID Get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

// The length of a path's root: "C:\\" or "C:", "\\\\server\\share\\", a leading "\\"; 0 for a relative path.
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
    if (path.rfind(L"\\\\", 0) == 0) {
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return !path.empty() && path[0] == L'\\' ? 1 : 0;
}

// The name of an existing file or folder as the disk spells it (an 8.3 name expanded); nothing when it
// does not exist. A wildcard matches nothing here: it would name some other file.
std::optional<std::wstring> NameOnDisk(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) return std::nullopt;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(search);
    return std::wstring(found.cFileName);
}

WellKnownSid Administrators() { return {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2}; }
WellKnownSid LocalSystem() { return {SECURITY_LOCAL_SYSTEM_RID, 0, 1}; }

// Wine keeps no owner for a file: it reports the Unix user, which is this process's own user, for every
// one, and there is no other Windows user whose files it could be.
bool RunningUnderWine() {
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

bool IsThisProcessUser(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> bytes(size);
    const bool same = size > 0 && ::GetTokenInformation(token, TokenUser, bytes.data(), size, &size) &&
                      ::EqualSid(reinterpret_cast<TOKEN_USER*>(bytes.data())->User.Sid, sid);
    ::CloseHandle(token);
    return same;
}

}  // namespace

std::optional<std::string> Win32Platform::FullPathName(const std::string& path) {
    const std::wstring wide = Widen(path);
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::nullopt;
    return Narrow(full.data(), length);
}

std::string Win32Platform::LongPathName(const std::string& path) {
    // GetLongPathName expands 8.3 names but keeps a long name's case as given, and fails for a path that
    // does not exist: look each component up instead, down to the first one that is not there.
    const std::wstring wide = Widen(path);
    size_t at = RootLength(wide);
    std::wstring result = wide.substr(0, at);
    while (at < wide.size()) {
        size_t end = wide.find(L'\\', at);
        if (end == std::wstring::npos) end = wide.size();
        const std::wstring part = wide.substr(at, end - at);
        std::wstring name = part;
        if (!part.empty() && part != L"." && part != L"..") {
            std::optional<std::wstring> found = NameOnDisk(result + part);
            if (!found) return Narrow(result) + Narrow(wide.substr(at));
            name = *found;
        }
        result += name;
        if (end < wide.size()) result += L'\\';
        at = end + 1;
    }
    return Narrow(result);
}

bool Win32Platform::ReachedThroughLink(const std::string& path) {
    // The attributes of every folder from below the root down to the path itself: this works from
    // Windows XP on, where the final path by handle does not exist yet, and a missing part ends the walk.
    const std::optional<std::string> full = FullPathName(path);
    if (!full) return false;
    const std::wstring wide = Widen(*full);
    for (size_t at = RootLength(wide); at < wide.size();) {
        size_t end = wide.find(L'\\', at);
        if (end == std::wstring::npos) end = wide.size();
        if (end > at) {
            const DWORD attributes = ::GetFileAttributesW(wide.substr(0, end).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return false;
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
        }
        at = end + 1;
    }
    return false;
}

bool Win32Platform::CreatePrivateDirectory(const std::string& path) {
    WellKnownSid admins = Administrators();
    WellKnownSid system = LocalSystem();
    if (admins.Get() == nullptr || system.Get() == nullptr) return false;
    const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                          ::GetLengthSid(admins.Get()) + ::GetLengthSid(system.Get());
    std::vector<unsigned char> aclBytes(aclSize);
    ACL* acl = reinterpret_cast<ACL*>(aclBytes.data());
    const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    SECURITY_DESCRIPTOR descriptor = {};
    // Specific rights, not GENERIC_ALL: Windows splits an inheritable generic entry into two (one mapped
    // for the folder, one inherit-only), and the folder would carry four entries instead of two.
    // Protected: the entries the parent (the user's TEMP) would hand down are not inherited.
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, admins.Get()) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system.Get()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !::SetSecurityDescriptorOwner(&descriptor, admins.Get(), FALSE)) {
        return false;
    }
    const std::wstring wide = Widen(path);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    if (::CreateDirectoryW(wide.c_str(), &attributes)) return true;
    // An administrator who is not the owner-by-default may not name Administrators as owner: create
    // the folder with the caller as owner, keeping the protected DACL.
    if (::GetLastError() != ERROR_INVALID_OWNER) return false;
    ::SetSecurityDescriptorOwner(&descriptor, nullptr, FALSE);
    return ::CreateDirectoryW(wide.c_str(), &attributes) != FALSE;
}

bool Win32Platform::OwnedByAdministrators(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = Widen(path);
    const DWORD result = ::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                 nullptr, nullptr, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        ::SetLastError(result);
        return false;
    }
    WellKnownSid admins = Administrators();
    WellKnownSid system = LocalSystem();
    const bool trusted = owner != nullptr && ((admins.Get() != nullptr && ::EqualSid(owner, admins.Get())) ||
                                              (system.Get() != nullptr && ::EqualSid(owner, system.Get())) ||
                                              (RunningUnderWine() && IsThisProcessUser(owner)));
    ::LocalFree(descriptor);
    return trusted;
}

}  // namespace talvona
