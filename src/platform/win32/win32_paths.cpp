// Path forms and access rights of Win32Platform: full and long paths, the private working folder and
// who owns a file.
#include "platform/win32/win32_platform.h"

#include <aclapi.h>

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

WellKnownSid Administrators() { return {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2}; }
WellKnownSid LocalSystem() { return {SECURITY_LOCAL_SYSTEM_RID, 0, 1}; }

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
    // GetLongPathName fails for a path that does not exist: expand the longest part that does and keep
    // the rest as given.
    std::wstring head = Widen(path);
    std::wstring tail;
    if (head.size() > 3 && head.back() == L'\\') {
        head.pop_back();
        tail = L"\\";
    }
    for (;;) {
        const DWORD size = ::GetLongPathNameW(head.c_str(), nullptr, 0);
        if (size != 0) {
            std::wstring expanded(size, L'\0');
            const DWORD length = ::GetLongPathNameW(head.c_str(), expanded.data(), size);
            if (length != 0 && length < size) return Narrow(expanded.data(), length) + Narrow(tail.data(), tail.size());
        }
        const size_t slash = head.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash + 1 == head.size()) return path;
        tail = head.substr(slash) + tail;
        head.erase(slash);
        if (head.size() == 2 && head[1] == L':') {
            head += L'\\';
            tail.erase(0, 1);
        }
    }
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
    // Protected: the entries the parent (the user's TEMP) would hand down are not inherited.
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, GENERIC_ALL, admins.Get()) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, GENERIC_ALL, system.Get()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !::SetSecurityDescriptorOwner(&descriptor, admins.Get(), FALSE)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    if (::CreateDirectoryW(Widen(path).c_str(), &attributes)) return true;
    // An administrator who is not the owner-by-default may not name Administrators as owner: create
    // the folder with the caller as owner, keeping the protected DACL.
    if (::GetLastError() != ERROR_INVALID_OWNER) return false;
    ::SetSecurityDescriptorOwner(&descriptor, nullptr, FALSE);
    return ::CreateDirectoryW(Widen(path).c_str(), &attributes) != FALSE;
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
                                              (system.Get() != nullptr && ::EqualSid(owner, system.Get())));
    ::LocalFree(descriptor);
    return trusted;
}

}  // namespace talvona
