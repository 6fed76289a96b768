// File digests and detached signature checks on the simulated PC, computed by OpenSSL on the host file.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "platform/sim/sim_platform.h"

namespace talvona::sim {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Hands the host file's bytes to consume piece by piece; false when the file cannot be read whole.
bool ReadInPieces(const std::string& hostPath, const std::function<bool(const unsigned char*, size_t)>& consume) {
    std::unique_ptr<FILE, decltype(&fclose)> file(fopen(hostPath.c_str(), "rb"), &fclose);
    if (!file) return false;
    unsigned char buffer[64 * 1024];
    for (;;) {
        const size_t got = fread(buffer, 1, sizeof buffer, file.get());
        if (got > 0 && !consume(buffer, got)) return false;
        if (got < sizeof buffer) return ferror(file.get()) == 0;
    }
}

std::string Hex(const unsigned char* bytes, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

std::optional<std::string> SimPlatform::FileSha256(const std::string& path) {
    auto c = Canon(path);
    if (!c) return std::nullopt;
    if (InUse(*c)) {
        Fail(winerr::SharingViolation);
        return std::nullopt;
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    const bool read = ReadInPieces(paths_.ToHost(*c), [&](const unsigned char* bytes, size_t length) {
        return EVP_DigestUpdate(context.get(), bytes, length) == 1;
    });
    if (!read) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    return Hex(digest, length);
}

SignatureCheck SimPlatform::VerifyFileSignature(const std::string& path, const std::string& signature,
                                                const std::string& publicKeyDer) {
    const unsigned char* der = reinterpret_cast<const unsigned char*>(publicKeyDer.data());
    PublicKey key(d2i_PUBKEY(nullptr, &der, static_cast<long>(publicKeyDer.size())), &EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return SignatureCheck::KeyUnusable;
    auto c = Canon(path);
    if (!c) return SignatureCheck::Unreadable;
    if (InUse(*c)) {
        Fail(winerr::SharingViolation);
        return SignatureCheck::Unreadable;
    }
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // EVP_DigestVerifyInit uses PKCS#1 v1.5 padding for an RSA key unless told otherwise.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        return SignatureCheck::KeyUnusable;
    }
    const bool read = ReadInPieces(paths_.ToHost(*c), [&](const unsigned char* bytes, size_t length) {
        return EVP_DigestVerifyUpdate(context.get(), bytes, length) == 1;
    });
    if (!read) {
        Fail(winerr::FileNotFound);
        return SignatureCheck::Unreadable;
    }
    const int verified = EVP_DigestVerifyFinal(
        context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    return verified == 1 ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace talvona::sim
