// Shell links for Win32Platform: IShellLinkW with IPersistFile, through ole32 (a KnownDLL).
#include "platform/win32/win32_platform.h"

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_text.h"

namespace talvona {
namespace {

// COM for this thread for the length of one link operation; left alone when it was already set up.
class ComScope {
public:
    // S_FALSE, returned when the thread already has a matching apartment, also counts as success
    // and needs its own CoUninitialize. RPC_E_CHANGED_MODE, from a thread already set up as
    // multithreaded, is a failure: the existing apartment is used and the destructor leaves it
    // alone.
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

// Releases a COM interface on every way out.
template <typename T>
class ComRef {
public:
    ~ComRef() {
        if (ptr) ptr->Release();
    }
    T* ptr = nullptr;
};

// Takes the getter as a member pointer, so one body serves the getters that share the (buffer,
// size) signature. GetPath and GetIconLocation have extra parameters and are called directly. A
// failed getter gives an empty string.
std::string LinkText(IShellLinkW* link, HRESULT (STDMETHODCALLTYPE IShellLinkW::*get)(LPWSTR, int)) {
    wchar_t buffer[MAX_PATH * 4] = {};
    if (FAILED((link->*get)(buffer, MAX_PATH * 4))) return "";
    return win32::Narrow(buffer);
}

}  // namespace

bool Win32Platform::SaveShellLink(const std::string& linkFile, const ShellLink& link) {
    // Must be declared before the ComRefs: destruction runs in reverse, so the interfaces are
    // released while COM is still initialised.
    ComScope com;
    ComRef<IShellLinkW> shellLink;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shellLink.ptr));
    // Each step runs only if the ones before it succeeded, so hr keeps the first failure.
    if (SUCCEEDED(hr)) hr = shellLink.ptr->SetPath(win32::Widen(link.target).c_str());
    if (SUCCEEDED(hr)) hr = shellLink.ptr->SetArguments(win32::Widen(link.arguments).c_str());
    if (SUCCEEDED(hr)) hr = shellLink.ptr->SetWorkingDirectory(win32::Widen(link.workingFolder).c_str());
    if (SUCCEEDED(hr)) hr = shellLink.ptr->SetDescription(win32::Widen(link.description).c_str());
    // Without an icon file no icon location is set, and iconIndex is ignored.
    if (SUCCEEDED(hr) && !link.iconFile.empty()) {
        hr = shellLink.ptr->SetIconLocation(win32::Widen(link.iconFile).c_str(), link.iconIndex);
    }
    ComRef<IPersistFile> file;
    if (SUCCEEDED(hr)) hr = shellLink.ptr->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.ptr));
    if (SUCCEEDED(hr)) hr = file.ptr->Save(win32::Widen(linkFile).c_str(), TRUE);
    // The HRESULT is stored whole, not cut to a Win32 code: access denied is 0x80070005, not 5.
    if (FAILED(hr)) {
        ::SetLastError(static_cast<DWORD>(hr));
        return false;
    }
    return true;
}

std::optional<ShellLink> Win32Platform::LoadShellLink(const std::string& linkFile) {
    ComScope com;
    ComRef<IShellLinkW> shellLink;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shellLink.ptr));
    ComRef<IPersistFile> file;
    if (SUCCEEDED(hr)) hr = shellLink.ptr->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.ptr));
    // IPersistFile is a second interface on the same object, so loading through it fills what the
    // IShellLinkW getters below return.
    if (SUCCEEDED(hr)) hr = file.ptr->Load(win32::Widen(linkFile).c_str(), STGM_READ);
    if (FAILED(hr)) {
        ::SetLastError(static_cast<DWORD>(hr));
        return std::nullopt;
    }
    ShellLink link;
    wchar_t target[MAX_PATH * 4] = {};
    // SLGP_RAWPATH gives the path as stored, with environment variables such as %ProgramFiles%
    // unexpanded. From here on a failed getter only leaves its field unset; the link is still
    // returned.
    if (SUCCEEDED(shellLink.ptr->GetPath(target, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) link.target = win32::Narrow(target);
    link.arguments = LinkText(shellLink.ptr, &IShellLinkW::GetArguments);
    link.workingFolder = LinkText(shellLink.ptr, &IShellLinkW::GetWorkingDirectory);
    link.description = LinkText(shellLink.ptr, &IShellLinkW::GetDescription);
    wchar_t icon[MAX_PATH * 4] = {};
    int iconIndex = 0;
    if (SUCCEEDED(shellLink.ptr->GetIconLocation(icon, MAX_PATH * 4, &iconIndex))) {
        link.iconFile = win32::Narrow(icon);
        link.iconIndex = iconIndex;
    }
    return link;
}

}  // namespace talvona
