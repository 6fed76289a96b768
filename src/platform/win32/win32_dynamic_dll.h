// System DLLs that are not KnownDLLs (winhttp.dll, version.dll), loaded from the system folder by their
// full path at first use and reached through tables of typed function pointers. A static import of them
// would let a copy planted beside the setup (a download folder, the self-extractor's temporary folder)
// load before the program's first line runs; the program imports only KnownDLLs.
#pragma once

#include "platform/win32/win32_api.h"

#include <wincrypt.h>
#include <winhttp.h>

#include <string>

namespace talvona::win32 {

// A DLL of the system folder, loaded once for the life of the process; module is null when it could not
// be loaded or lacks one of the functions asked for, and error then says why (a Windows error code) and
// missing names the function (empty when the DLL itself did not load).
struct SystemDll {
    HMODULE module = nullptr;
    DWORD error = ERROR_SUCCESS;
    const char* missing = "";
};

// The full path of a DLL in the system folder (GetSystemDirectory, which a 32-bit program on 64-bit
// Windows is redirected from to SysWOW64); empty when the folder cannot be read.
std::wstring SystemDllPath(const wchar_t* fileName);

// Loads fileName from the system folder by its full path; its own dependencies are looked for there too.
SystemDll LoadSystemDll(const wchar_t* fileName);

// Looks up one function of a loaded DLL into a typed pointer; on a miss the DLL is marked unusable.
template <typename Fn>
void Bind(SystemDll& dll, Fn& function, const char* name) {
    if (dll.module == nullptr) return;
    function = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(dll.module, name)));
    if (function != nullptr) return;
    dll.error = ::GetLastError();
    dll.missing = name;
    dll.module = nullptr;
}

// The WinHTTP functions the layer uses; dll.module is null when winhttp.dll is unusable.
struct WinHttpApi {
    SystemDll dll;
    decltype(&::WinHttpOpen) Open = nullptr;
    decltype(&::WinHttpCrackUrl) CrackUrl = nullptr;
    decltype(&::WinHttpConnect) Connect = nullptr;
    decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
    decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
    decltype(&::WinHttpSetOption) SetOption = nullptr;
    decltype(&::WinHttpSendRequest) SendRequest = nullptr;
    decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
    decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
    decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable = nullptr;
    decltype(&::WinHttpReadData) ReadData = nullptr;
    decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
    decltype(&::WinHttpSetStatusCallback) SetStatusCallback = nullptr;
    decltype(&::WinHttpQueryOption) QueryOption = nullptr;
};
const WinHttpApi& WinHttp();

// The version-resource functions of version.dll; dll.module is null when version.dll is unusable.
struct VersionApi {
    SystemDll dll;
    decltype(&::GetFileVersionInfoSizeW) GetFileVersionInfoSize = nullptr;
    decltype(&::GetFileVersionInfoW) GetFileVersionInfo = nullptr;
    decltype(&::VerQueryValueW) VerQueryValue = nullptr;
};
const VersionApi& Version();

// The certificate functions of crypt32.dll that turn a DER public key into a CryptoAPI key and check an
// https:// server's certificate chain; dll.module is null when crypt32.dll is unusable.
struct Crypt32Api {
    SystemDll dll;
    decltype(&::CryptDecodeObjectEx) DecodeObjectEx = nullptr;
    decltype(&::CryptImportPublicKeyInfo) ImportPublicKeyInfo = nullptr;
    decltype(&::CertGetCertificateChain) GetCertificateChain = nullptr;
    decltype(&::CertVerifyCertificateChainPolicy) VerifyCertificateChainPolicy = nullptr;
    decltype(&::CertFreeCertificateChain) FreeCertificateChain = nullptr;
    decltype(&::CertFreeCertificateContext) FreeCertificateContext = nullptr;
};
const Crypt32Api& Crypt32();

}  // namespace talvona::win32
