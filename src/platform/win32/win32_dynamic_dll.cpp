// Loading of the system DLLs that are not KnownDLLs, by full path, and their function tables.
#include "platform/win32/win32_dynamic_dll.h"

#include <string>

namespace talvona::win32 {
namespace {

WinHttpApi LoadWinHttp() {
    WinHttpApi api;
    api.dll = LoadSystemDll(L"winhttp.dll");
    Bind(api.dll, api.Open, "WinHttpOpen");
    Bind(api.dll, api.CrackUrl, "WinHttpCrackUrl");
    Bind(api.dll, api.Connect, "WinHttpConnect");
    Bind(api.dll, api.OpenRequest, "WinHttpOpenRequest");
    Bind(api.dll, api.SetTimeouts, "WinHttpSetTimeouts");
    Bind(api.dll, api.SetOption, "WinHttpSetOption");
    Bind(api.dll, api.SendRequest, "WinHttpSendRequest");
    Bind(api.dll, api.ReceiveResponse, "WinHttpReceiveResponse");
    Bind(api.dll, api.QueryHeaders, "WinHttpQueryHeaders");
    Bind(api.dll, api.QueryDataAvailable, "WinHttpQueryDataAvailable");
    Bind(api.dll, api.ReadData, "WinHttpReadData");
    Bind(api.dll, api.CloseHandle, "WinHttpCloseHandle");
    Bind(api.dll, api.SetStatusCallback, "WinHttpSetStatusCallback");
    Bind(api.dll, api.QueryOption, "WinHttpQueryOption");
    return api;
}

VersionApi LoadVersion() {
    VersionApi api;
    api.dll = LoadSystemDll(L"version.dll");
    Bind(api.dll, api.GetFileVersionInfoSize, "GetFileVersionInfoSizeW");
    Bind(api.dll, api.GetFileVersionInfo, "GetFileVersionInfoW");
    Bind(api.dll, api.VerQueryValue, "VerQueryValueW");
    return api;
}

Crypt32Api LoadCrypt32() {
    Crypt32Api api;
    api.dll = LoadSystemDll(L"crypt32.dll");
    Bind(api.dll, api.DecodeObjectEx, "CryptDecodeObjectEx");
    Bind(api.dll, api.ImportPublicKeyInfo, "CryptImportPublicKeyInfo");
    Bind(api.dll, api.GetCertificateChain, "CertGetCertificateChain");
    Bind(api.dll, api.VerifyCertificateChainPolicy, "CertVerifyCertificateChainPolicy");
    Bind(api.dll, api.FreeCertificateChain, "CertFreeCertificateChain");
    Bind(api.dll, api.FreeCertificateContext, "CertFreeCertificateContext");
    return api;
}

}  // namespace

std::wstring SystemDllPath(const wchar_t* fileName) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length) + L"\\" + fileName;
}

SystemDll LoadSystemDll(const wchar_t* fileName) {
    SystemDll dll;
    const std::wstring path = SystemDllPath(fileName);
    if (path.empty()) {
        dll.error = ::GetLastError();
        return dll;
    }
    // With a full path, the altered search order looks for the DLL's own imports in its folder first
    // (XP has no LOAD_LIBRARY_SEARCH_SYSTEM32).
    dll.module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (dll.module == nullptr) dll.error = ::GetLastError();
    return dll;
}

// Loaded once: the module stays for the life of the process, as a static import would.
const WinHttpApi& WinHttp() {
    static const WinHttpApi api = LoadWinHttp();
    return api;
}

const VersionApi& Version() {
    static const VersionApi api = LoadVersion();
    return api;
}

const Crypt32Api& Crypt32() {
    static const Crypt32Api api = LoadCrypt32();
    return api;
}

}  // namespace talvona::win32
