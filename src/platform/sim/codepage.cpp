#include "platform/sim/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace talvona::sim {
namespace {

// Runs iconv over the whole input; with lossy set, unconvertible characters become replacement.
std::optional<std::string> Iconv(const std::string& in, const char* to, const char* from, bool lossy,
                                 const std::string& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::vector<char> buffer(4096);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (!lossy) { ok = false; break; }
        // Skip one UTF-8 character of the input and put the replacement in its place.
        size_t skip = 1;
        while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
        src += skip;
        srcLeft -= skip;
        out += replacement;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::string ConvertFromUtf8(const std::string& utf8, const std::string& encoding) {
    std::string replacement = encoding.rfind("UTF-16", 0) == 0 ? std::string("?\0", 2) : "?";
    return Iconv(utf8, encoding.c_str(), "UTF-8", true, replacement).value_or("");
}

std::optional<std::string> ConvertToUtf8(const std::string& bytes, const std::string& encoding) {
    return Iconv(bytes, "UTF-8", encoding.c_str(), false, "");
}

bool IsValidUtf8(const std::string& bytes) { return ConvertToUtf8(bytes, "UTF-8").has_value(); }

std::string DecodeText(const std::string& bytes, const std::string& ansiEncoding) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return ConvertToUtf8(bytes.substr(2), "UTF-16LE").value_or("");
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (IsValidUtf8(bytes)) return bytes;
    return ConvertToUtf8(bytes, ansiEncoding).value_or("");
}

}  // namespace talvona::sim
