// Makes the Wine prefix trust the throw-away root of the https:// tests, or forget it again: adds the
// certificate (a DER file) to the local machine's "Root" store, where WinHTTP's chain check looks, or
// removes every certificate of that store whose subject names the test root.
// Usage: trust_test_root.exe add FILE.der | trust_test_root.exe remove
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The common name make-test-certificates gives its root; nothing else in a store carries it.
constexpr const wchar_t* kTestRootName = L"Talvona Test Root";

int RemoveTestRoots(HCERTSTORE store) {
    int removed = 0;
    for (;;) {
        PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                                           kTestRootName, nullptr);
        if (found == nullptr) return removed;
        // The delete frees the context, found or not.
        if (!::CertDeleteCertificateFromStore(found)) {
            std::fprintf(stderr, "trust_test_root: CertDeleteCertificateFromStore failed with error %lu\n", ::GetLastError());
            return -1;
        }
        ++removed;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool add = argc == 3 && std::wcscmp(argv[1], L"add") == 0;
    if (!add && !(argc == 2 && std::wcscmp(argv[1], L"remove") == 0)) {
        std::fprintf(stderr, "usage: trust_test_root.exe add FILE.der | trust_test_root.exe remove\n");
        return 2;
    }
    // The local machine's Root store as its registry key: through the system store, which Wine keeps as
    // one cached collection per process, an add succeeds and never reaches the registry.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\SystemCertificates\\Root", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "trust_test_root: cannot open HKLM\\Software\\Microsoft\\SystemCertificates\\Root\n");
        return 1;
    }
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key);
    if (store == nullptr) {
        std::fprintf(stderr, "trust_test_root: CertOpenStore(the Root key) failed with error %lu\n", ::GetLastError());
        ::RegCloseKey(key);
        return 1;
    }
    // A root of an earlier run goes first, so that the store never holds more than this run's.
    int code = RemoveTestRoots(store) < 0 ? 1 : 0;
    if (code == 0 && add) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (der.empty()) {
            std::fprintf(stderr, "trust_test_root: %ls holds no certificate\n", argv[2]);
            code = 1;
        } else if (!::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                       static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            std::fprintf(stderr, "trust_test_root: CertAddEncodedCertificateToStore(%ls) failed with error %lu\n", argv[2],
                         ::GetLastError());
            code = 1;
        }
    }
    ::CertCloseStore(store, 0);
    ::RegCloseKey(key);
    return code;
}
