// File digests and detached signature checks on the simulated PC, computed by OpenSSL on the file's bytes.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/sim/sim_platform.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Each byte becomes two lower-case digits, high four bits first, so 0xAF gives "af" and 0x05 gives
// "05". The leading zero is kept, which makes the text exactly twice as long as the digest.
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

// Returns the digest as lower-case hex, or nothing when ReadFileBytes fails or OpenSSL cannot
// compute it. An empty file is first looked up in the CollectedFiles section of machine.ini;
// without an entry there it is hashed like any other file.
std::optional<std::string> SimPlatform::FileSha256(const std::string& path) {
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    // A file collected from a store's PC without its content: the digest it had there.
    if (bytes->empty()) {
        const std::optional<std::string> file = Canon(path);
        for (const auto& [listed, description] : machine_.Section("CollectedFiles")) {
            const std::optional<std::string> canonical = paths_.Canonical(listed, Fact("Program", "CurrentDirectory", "C:\\"));
            const size_t space = description.find(' ');
            if (file && canonical && EqualsNoCase(*canonical, *file) && space != std::string::npos) {
                // An entry reads "size sha256", so the digest is what follows the first space. It
                // is lower-cased to have the same form as the result of Hex.
                return LowerAscii(Trim(description.substr(space + 1)));
            }
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(bytes->data(), bytes->size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::nullopt;
    return Hex(digest, length);
}

// The key is examined before the file is read, so an unusable key is reported as KeyUnusable even
// when the file is unreadable too.
SignatureCheck SimPlatform::VerifyFileSignature(const std::string& path, const std::string& signature,
                                                const std::string& publicKeyDer) {
    // d2i_PUBKEY moves the pointer it is given past the bytes it parsed, so it gets this local
    // copy.
    const unsigned char* der = reinterpret_cast<const unsigned char*>(publicKeyDer.data());
    PublicKey key(d2i_PUBKEY(nullptr, &der, static_cast<long>(publicKeyDer.size())), &EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return SignatureCheck::KeyUnusable;
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return SignatureCheck::Unreadable;
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // EVP_DigestVerifyInit uses PKCS#1 v1.5 padding for an RSA key unless told otherwise.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
        return SignatureCheck::KeyUnusable;
    }
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                          signature.size(), reinterpret_cast<const unsigned char*>(bytes->data()),
                                          bytes->size());
    // OpenSSL returns 1 only for a signature that verifies. Zero and negative results, such as
    // those for a malformed signature, both count as Mismatch.
    return verified == 1 ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

}  // namespace talvona::sim
