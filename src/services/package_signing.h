// Rules of the signed update server that need no window: the maker's key setting, the digest list's
// lines and the path by which a download is listed there. See docs/signing.md.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvona {

// The digest list and the detached signatures beside the preset file in the product folder.
inline constexpr const char* kDigestListName = "TalvonaSetup.sha256";
inline constexpr const char* kSignatureSuffix = ".sig";
// The server's preset of the product's files and the VAN list, signed on its own.
inline constexpr const char* kPresetFileName = "TalvonaSetup.ini";
// The highest list serial this PC accepted, a value of the product key; it only ever rises (no rollback
// or uninstall takes it back), so that an older signed tree is never accepted again.
inline constexpr const char* kAcceptedSerialValue = "UpdateListSerial";

// The DER SubjectPublicKeyInfo the UpdatePublicKey setting holds: base64, with or without the PEM
// armour ("-----BEGIN PUBLIC KEY-----" ... "-----END PUBLIC KEY-----"), blanks and line breaks ignored;
// nothing when the text is no such base64.
std::optional<std::string> PublicKeyFromSetting(const std::string& setting);
// What is wrong with a key's DER for checking the maker's signatures: empty when it is an RSA public key
// (SubjectPublicKeyInfo of rsaEncryption) of 1024 to 16384 bits with a usable exponent.
std::string PublicKeyProblem(const std::string& der);

// The digest list: the SHA-256 digest (64 lower-case hex digits) of each listed file, by its path below
// the update root, compared without regard to ASCII case.
struct DigestList {
    std::map<std::string, std::string> digestByPath;  // key: lower-cased path with "/"
    std::vector<std::string> paths;                   // the paths as listed, in the list's order
    // The list's serial ("#serial N", N up to 4294967295) and its last valid day ("#expires YYYY-MM-DD");
    // the signature covers them, and an older setup reads them as comments.
    std::optional<uint32_t> serial;
    std::optional<LocalTime> expires;
    // The listed digest of a path, nothing when the list lacks it.
    std::optional<std::string> Find(const std::string& path) const;
};

// Reads the list's lines "<sha256 hex>  <path>" (sha256sum's text form; "*" before the path, blank
// lines and lines starting with "#" are allowed) and its "#serial" and "#expires" lines. A malformed
// line, a path listed twice, or a missing or malformed serial or expiry adds a message naming the file
// and the line to problems.
DigestList ParseDigestList(const std::string& text, const std::string& fileName, std::vector<std::string>& problems);

// Why a verified list may not be used on a day: its expiry has passed, or its serial is lower than the
// highest one this PC accepted (acceptedSerial); empty when it may be used.
std::string DigestListRefusal(const DigestList& list, const LocalTime& today, std::optional<uint32_t> acceptedSerial);

// The path below the update root by which the list names entry of the folder at folderUrl; empty when
// the folder is not below baseUrl, the server's base address.
std::string DigestListPath(const std::string& baseUrl, const std::string& folderUrl, const std::string& entry);

// Sets a flag for its own lifetime and clears it on every way out.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace talvona
