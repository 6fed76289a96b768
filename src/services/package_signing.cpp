#include "services/package_signing.h"

#include "services/text.h"

namespace talvona {
namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64: whole groups of four, "=" only as the last one or two characters.
std::optional<std::string> DecodeBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    std::string bytes;
    uint32_t bits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pad = i >= text.size() - padding;
        const int value = pad ? 0 : Base64Value(text[i]);
        if (value < 0) return std::nullopt;
        bits = bits << 6 | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            bytes += static_cast<char>(bits >> 16 & 0xFF);
            bytes += static_cast<char>(bits >> 8 & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
        }
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

std::string WithoutArmour(std::string text) {
    for (const char* armour : {"-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"}) {
        const size_t at = text.find(armour);
        if (at != std::string::npos) text.erase(at, std::string(armour).size());
    }
    std::string compact;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    }
    return compact;
}

bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::optional<std::string> PublicKeyFromSetting(const std::string& setting) {
    return DecodeBase64(WithoutArmour(setting));
}

std::optional<std::string> DigestList::Find(const std::string& path) const {
    const auto found = digestByPath.find(LowerAscii(path));
    if (found == digestByPath.end()) return std::nullopt;
    return found->second;
}

DigestList ParseDigestList(const std::string& text, const std::string& fileName, std::vector<std::string>& problems) {
    DigestList list;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = FormatText("%s %s번째 줄", {fileName, std::to_string(i + 1)});
        const size_t gap = line.find(' ');
        std::string path = gap == std::string::npos ? "" : Trim(line.substr(gap));
        if (!path.empty() && path[0] == '*') path.erase(0, 1);
        const std::string digest = line.substr(0, gap);
        if (!IsSha256Hex(digest) || path.empty()) {
            problems.push_back(where + ": '<SHA-256 16진수 64자>  <경로>' 형식이 아닙니다: " + line);
            continue;
        }
        if (!list.digestByPath.emplace(LowerAscii(path), LowerAscii(digest)).second) {
            problems.push_back(where + ": 같은 경로가 두 번 있습니다: " + path);
        }
    }
    return list;
}

std::string DigestListPath(const std::string& baseUrl, const std::string& folderUrl, const std::string& entry) {
    const std::string root = WithoutTrailingSlash(baseUrl) + "/";
    if (root.size() <= 1 || folderUrl.size() < root.size() || LowerAscii(folderUrl.substr(0, root.size())) != LowerAscii(root)) {
        return "";
    }
    return folderUrl.substr(root.size()) + entry;
}

}  // namespace talvona
