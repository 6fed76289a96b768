// File digests and detached signature checks through CryptoAPI. SHA-256 needs the AES provider type,
// which Windows XP SP3 names "(Prototype)"; crypt32.dll is not a KnownDLL and is loaded by full path.
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_dynamic_dll.h"
#include "platform/win32/win32_text.h"

#include <string>
#include <vector>

namespace talvona {
namespace {

using win32::Crypt32;
using win32::Widen;

// CALG_SHA_256, which the headers declare only for Windows Server 2003 SP1 and later; XP SP3's AES
// provider implements it all the same.
constexpr ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

// A verify-only context of the AES provider type; null when none can be acquired (last error set).
class CryptoContext {
public:
    CryptoContext() {
        // The type's default provider first, then the names that Vista and later, and XP SP3, give it.
        const wchar_t* const names[] = {nullptr, MS_ENH_RSA_AES_PROV_W, MS_ENH_RSA_AES_PROV_XP_W};
        for (const wchar_t* name : names) {
            if (::CryptAcquireContextW(&handle_, nullptr, name, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return;
            handle_ = 0;
        }
    }
    ~CryptoContext() {
        if (handle_ != 0) ::CryptReleaseContext(handle_, 0);
    }
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;
    HCRYPTPROV get() const { return handle_; }

private:
    HCRYPTPROV handle_ = 0;
};

class CryptoHash {
public:
    explicit CryptoHash(HCRYPTPROV provider) {
        if (provider == 0 || !::CryptCreateHash(provider, kSha256, 0, 0, &handle_)) handle_ = 0;
    }
    ~CryptoHash() {
        if (handle_ != 0) ::CryptDestroyHash(handle_);
    }
    CryptoHash(const CryptoHash&) = delete;
    CryptoHash& operator=(const CryptoHash&) = delete;
    HCRYPTHASH get() const { return handle_; }

private:
    HCRYPTHASH handle_ = 0;
};

class CryptoKey {
public:
    ~CryptoKey() {
        if (handle_ != 0) ::CryptDestroyKey(handle_);
    }
    HCRYPTKEY* out() { return &handle_; }
    HCRYPTKEY get() const { return handle_; }

private:
    HCRYPTKEY handle_ = 0;
};

// Hashes the file's bytes into hash, reading in pieces; false (last error kept) when it cannot be read.
bool HashFile(const std::string& path, HCRYPTHASH hash) {
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<BYTE> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!::CryptHashData(hash, buffer.data(), got, 0)) {
            ok = false;
            break;
        }
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!ok) ::SetLastError(error);
    return ok;
}

// Imports a DER SubjectPublicKeyInfo into the provider; false when it is no RSA key CryptoAPI takes.
bool ImportPublicKey(HCRYPTPROV provider, const std::string& der, CryptoKey& key) {
    const win32::Crypt32Api& api = Crypt32();
    if (api.dll.module == nullptr || der.empty()) return false;
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD size = 0;
    if (!api.DecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, reinterpret_cast<const BYTE*>(der.data()),
                            static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size)) {
        return false;
    }
    const bool rsa = info->Algorithm.pszObjId != nullptr && std::string(info->Algorithm.pszObjId) == szOID_RSA_RSA;
    const bool imported = rsa && api.ImportPublicKeyInfo(provider, X509_ASN_ENCODING, info, key.out());
    ::LocalFree(info);
    return imported;
}

}  // namespace

std::optional<std::string> Win32Platform::FileSha256(const std::string& path) {
    CryptoContext context;
    CryptoHash hash(context.get());
    if (hash.get() == 0 || !HashFile(path, hash.get())) return std::nullopt;
    BYTE digest[32] = {};
    DWORD length = sizeof digest;
    if (!::CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &length, 0)) return std::nullopt;
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (DWORD i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

SignatureCheck Win32Platform::VerifyFileSignature(const std::string& path, const std::string& signature,
                                                  const std::string& publicKeyDer) {
    CryptoContext context;
    CryptoKey key;
    if (context.get() == 0 || !ImportPublicKey(context.get(), publicKeyDer, key)) return SignatureCheck::KeyUnusable;
    CryptoHash hash(context.get());
    if (hash.get() == 0) return SignatureCheck::KeyUnusable;
    if (!HashFile(path, hash.get())) return SignatureCheck::Unreadable;
    // CryptoAPI reads the signature as a little-endian number; openssl writes it big-endian.
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    if (reversed.empty()) return SignatureCheck::Mismatch;
    const BOOL valid = ::CryptVerifySignatureW(hash.get(), reversed.data(), static_cast<DWORD>(reversed.size()),
                                               key.get(), nullptr, 0);
    return valid ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace talvona
