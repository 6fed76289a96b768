#include "services/package_signing.h"

#include <cstdio>
#include <tuple>

#include "base/text.h"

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
    // Only these last one or two characters may be "=". Anywhere else Base64Value gives -1 for it
    // and the whole text is refused.
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    std::string bytes;
    uint32_t bits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool pad = i >= text.size() - padding;
        const int value = pad ? 0 : Base64Value(text[i]);
        if (value < 0) return std::nullopt;
        // Four characters of six bits fill 24 bits, written out as three bytes. "QQ==" gives 16,
        // 16, 0, 0, so bits is 0x410000 and the bytes are 41 00 00; the resize below drops the two
        // that stand for padding and leaves "A".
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
    // The markers contain blanks themselves, so they must go before the blanks are dropped, or
    // find would no longer match them.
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

// One DER element: its tag and where its content lies; nothing when the bytes are no such element.
struct DerElement {
    unsigned char tag = 0;
    size_t begin = 0, end = 0;  // the content
};

// Reads the element starting at at. limit is the end of the enclosing element, so an inner length
// can't reach beyond its parent; the caller continues with a sibling by passing the returned end
// as the next at.
std::optional<DerElement> ReadDer(const std::string& der, size_t at, size_t limit) {
    if (at + 2 > limit) return std::nullopt;
    DerElement element;
    element.tag = static_cast<unsigned char>(der[at]);
    size_t length = static_cast<unsigned char>(der[at + 1]);
    at += 2;
    // The high bit marks the long form, whose low seven bits count the length bytes that follow:
    // 82 01 22 means two bytes and a length of 0x122, or 290.
    if (length & 0x80) {
        const size_t bytes = length & 0x7F;
        // A count of zero would be the indefinite length, which DER forbids. Three bytes at most
        // keep the length below 16 MiB.
        if (bytes == 0 || bytes > 3 || at + bytes > limit) return std::nullopt;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(der[at + i]);
        at += bytes;
    }
    // at is never above limit here, so the subtraction can't wrap, whereas adding a large length
    // to at is avoided.
    if (length > limit - at) return std::nullopt;
    element.begin = at;
    element.end = at + length;
    return element;
}

// The number of significant bits of a DER INTEGER's content.
size_t IntegerBits(const std::string& der, const DerElement& integer) {
    // DER puts a zero byte before a positive number whose top bit is set; it adds nothing to the
    // key size and is skipped.
    size_t at = integer.begin;
    while (at < integer.end && der[at] == '\0') ++at;
    if (at == integer.end) return 0;
    size_t bits = (integer.end - at) * 8;
    // Takes off the leading zero bits of the first non-zero byte. The exponent 01 00 01 starts
    // with 24 bits, loses seven, and counts 17. The loop ends because top has at least one bit
    // set.
    for (unsigned char top = static_cast<unsigned char>(der[at]); (top & 0x80) == 0; top <<= 1) --bits;
    return bits;
}

// The object identifier of rsaEncryption, 1.2.840.113549.1.1.1, as DER content.
constexpr char kRsaEncryption[] = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";
constexpr size_t kMinKeyBits = 1024, kMaxKeyBits = 16384;

std::optional<uint32_t> ListSerial(const std::string& text) {
    // The upper bound makes the narrowing cast below lossless. Signs and inner blanks are refused,
    // leading zeros are not.
    const std::optional<uint64_t> serial = ParseUnsigned(text, 10, UINT32_MAX);
    if (!serial) return std::nullopt;
    return static_cast<uint32_t>(*serial);
}

// A day written YYYY-MM-DD that the calendar has.
std::optional<LocalTime> ListDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::optional<uint64_t> year = ParseUnsigned(text.substr(0, 4), 10, 9999);
    const std::optional<uint64_t> month = ParseUnsigned(text.substr(5, 2), 10, 12);
    const std::optional<uint64_t> day = ParseUnsigned(text.substr(8, 2), 10, 31);
    // Month zero has to be refused before kDays is indexed with month - 1.
    if (!year || !month || !day || *year < 2000 || *month == 0 || *day == 0) return std::nullopt;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    // The table grants February 29 days, and the second test takes the last one back outside leap
    // years: 2000-02-29 passes, 2100-02-29 does not.
    if (*day > static_cast<uint64_t>(kDays[*month - 1]) || (*month == 2 && *day == 29 && !leap)) return std::nullopt;
    LocalTime date;
    date.year = static_cast<int>(*year), date.month = static_cast<int>(*month), date.day = static_cast<int>(*day);
    return date;
}

std::string DayText(const LocalTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

// Reads a "#serial N" or "#expires YYYY-MM-DD" line into the list; false for any other line.
bool ReadListField(const std::string& line, const std::string& where, DigestList& list, std::vector<std::string>& problems) {
    for (const char* field : {"#serial", "#expires"}) {
        const std::string name = field;
        // The length test comes first because the character after the name is read. A bare
        // "#serial" or "#serial7" is therefore no field but a comment, and the list is later
        // reported as lacking its serial.
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || (line[name.size()] != ' ' && line[name.size()] != '\t')) {
            continue;
        }
        const std::string value = Trim(line.substr(name.size()));
        const bool serial = name == "#serial";
        // A second line is reported and the first value stays. A malformed first line leaves the
        // field empty, so a later one is still read instead of counting as a repeat.
        if (serial ? list.serial.has_value() : list.expires.has_value()) {
            problems.push_back(where + ": " + name + " 줄이 두 번 있습니다");
        } else if (serial ? !(list.serial = ListSerial(value)) : !(list.expires = ListDay(value))) {
            problems.push_back(where + ": " + (serial ? "일련번호는 0~4294967295의 10진수여야 합니다: " : "유효 기한은 YYYY-MM-DD 날짜여야 합니다: ") + value);
        }
        // A malformed or repeated field is consumed too, so the caller doesn't look at the line
        // again.
        return true;
    }
    return false;
}

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::optional<std::string> PublicKeyFromSetting(const std::string& setting) {
    return DecodeBase64(WithoutArmour(setting));
}

// Walks down the nesting: an outer sequence with the algorithm and a bit string, and in the bit
// string a sequence of modulus and exponent. The end of the outer sequence, the bit string, the
// key and the exponent must each meet the end of what encloses it, so appended bytes are refused.
std::string PublicKeyProblem(const std::string& der) {
    const std::string notKey = "공개 키(DER SubjectPublicKeyInfo)가 아닙니다";
    const std::optional<DerElement> info = ReadDer(der, 0, der.size());
    if (!info || info->tag != 0x30 || info->end != der.size()) return notKey;
    const std::optional<DerElement> algorithm = ReadDer(der, info->begin, info->end);
    if (!algorithm || algorithm->tag != 0x30) return notKey;
    const std::optional<DerElement> oid = ReadDer(der, algorithm->begin, algorithm->end);
    if (!oid || oid->tag != 0x06) return notKey;
    // sizeof counts the literal's closing NUL, so one is taken off and nine bytes are compared.
    // The algorithm's parameters after the identifier are not examined.
    if (der.compare(oid->begin, oid->end - oid->begin, kRsaEncryption, sizeof kRsaEncryption - 1) != 0) {
        return "RSA 공개 키가 아닙니다(제작사 서명은 RSA 키로만 확인합니다)";
    }
    const std::optional<DerElement> bits = ReadDer(der, algorithm->end, info->end);
    // The first content byte of a bit string counts its unused bits. It must be zero here, and the
    // key itself starts one byte later.
    if (!bits || bits->tag != 0x03 || bits->end != info->end || bits->begin == bits->end || der[bits->begin] != '\0') {
        return notKey;
    }
    const std::optional<DerElement> key = ReadDer(der, bits->begin + 1, bits->end);
    if (!key || key->tag != 0x30 || key->end != bits->end) return notKey;
    const std::optional<DerElement> modulus = ReadDer(der, key->begin, key->end);
    const std::optional<DerElement> exponent = modulus ? ReadDer(der, modulus->end, key->end) : std::nullopt;
    if (!modulus || !exponent || modulus->tag != 0x02 || exponent->tag != 0x02 || exponent->end != key->end) return notKey;
    const size_t size = IntegerBits(der, *modulus);
    if (size < kMinKeyBits || size > kMaxKeyBits) {
        return FormatText("RSA 키가 %s비트여서 쓸 수 없습니다(%s~%s비트)",
                          {std::to_string(size), std::to_string(kMinKeyBits), std::to_string(kMaxKeyBits)});
    }
    const size_t exponentBits = IntegerBits(der, *exponent);
    // Two bits and an odd last byte rule out 0, 1 and even exponents; 3 is the smallest that
    // passes, and 65537 passes with 17 bits. The bit count is tested first, which proves that
    // there is a last byte to read.
    if (exponentBits < 2 || exponentBits > 32 || (der[exponent->end - 1] & 1) == 0) return "RSA 키의 공개 지수가 올바르지 않습니다";
    return "";
}

std::optional<std::string> DigestList::Find(const std::string& path) const {
    // The keys were lower-cased by ParseDigestList, so the path must be folded the same way.
    const auto found = digestByPath.find(LowerAscii(path));
    if (found == digestByPath.end()) return std::nullopt;
    return found->second;
}

DigestList ParseDigestList(const std::string& text, const std::string& fileName, std::vector<std::string>& problems) {
    DigestList list;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        const std::string where = FormatText("%s %s번째 줄", {fileName, std::to_string(i + 1)});
        if (ReadListField(line, where, list, problems) || line.empty() || line[0] == '#') continue;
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
        } else {
            list.paths.push_back(path);
        }
    }
    if (!list.serial) problems.push_back(fileName + ": 일련번호 줄(#serial)이 없습니다");
    if (!list.expires) problems.push_back(fileName + ": 유효 기한 줄(#expires)이 없습니다");
    return list;
}

std::string DigestListRefusal(const DigestList& list, const LocalTime& today, std::optional<uint32_t> acceptedSerial) {
    if (list.expires) {
        const LocalTime& e = *list.expires;
        // The tuples compare year, then month, then day. The expiry day itself is still allowed;
        // the list is refused from the next day on. A missing expiry passes, as ParseDigestList
        // has reported it already.
        if (std::tie(today.year, today.month, today.day) > std::tie(e.year, e.month, e.day)) {
            return FormatText("%s의 유효 기한(%s)이 지났습니다", {kDigestListName, DayText(e)});
        }
    }
    // An equal serial passes, so the list accepted last time can be used again.
    if (list.serial && acceptedSerial && *list.serial < *acceptedSerial) {
        return FormatText("%s의 일련번호 %s가 이 PC가 이미 받아들인 일련번호 %s보다 낮습니다(예전 목록)",
                          {kDigestListName, std::to_string(*list.serial), std::to_string(*acceptedSerial)});
    }
    return "";
}

std::string DigestListPath(const std::string& baseUrl, const std::string& folderUrl, const std::string& entry) {
    // Exactly one closing slash makes the match end at a folder boundary: base "srv/up" covers
    // "srv/UP/Prod/", where entry "a.exe" gives "Prod/a.exe", but not "srv/update/". folderUrl
    // must end in "/" because entry is appended directly.
    const std::string root = WithoutTrailingSlash(baseUrl) + "/";
    if (root.size() <= 1 || folderUrl.size() < root.size() || LowerAscii(folderUrl.substr(0, root.size())) != LowerAscii(root)) {
        return "";
    }
    return folderUrl.substr(root.size()) + entry;
}

}  // namespace talvona
