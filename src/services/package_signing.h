// Rules of the signed update server that need no window: the maker's key setting, the digest list's
// lines and the path by which a download is listed there. See docs/signing.md.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvona {

// The digest list and the detached signatures beside the preset file in the product folder.
inline constexpr const char* kDigestListName = "TalvonaSetup.sha256";
inline constexpr const char* kSignatureSuffix = ".sig";
// The server's preset of the product's files and the VAN list, signed on its own.
inline constexpr const char* kPresetFileName = "TalvonaSetup.ini";

// The DER SubjectPublicKeyInfo the UpdatePublicKey setting holds: base64, with or without the PEM
// armour ("-----BEGIN PUBLIC KEY-----" ... "-----END PUBLIC KEY-----"), blanks and line breaks ignored;
// nothing when the text is no such base64.
std::optional<std::string> PublicKeyFromSetting(const std::string& setting);

// The digest list: the SHA-256 digest (64 lower-case hex digits) of each listed file, by its path below
// the update root, compared without regard to ASCII case.
struct DigestList {
    std::map<std::string, std::string> digestByPath;  // key: lower-cased path with "/"
    // The listed digest of a path, nothing when the list lacks it.
    std::optional<std::string> Find(const std::string& path) const;
};

// Reads the list's lines "<sha256 hex>  <path>" (sha256sum's text form; "*" before the path, blank
// lines and lines starting with "#" are allowed). A malformed line or a path listed twice adds a message
// naming the file and the line to problems.
DigestList ParseDigestList(const std::string& text, const std::string& fileName, std::vector<std::string>& problems);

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
