/*
 * Converts text between UTF-8 and other encodings through iconv, and finds the byte at which a
 * decoding stops. The conversions that use iconv share one loop, which takes either a replacement,
 * to carry on past bad input, or null, to fail on it. DecodeText reads a whole file, and
 * UndecodableNote then looks at the same bytes again to say where decoding broke down. Each call
 * opens and closes its own iconv descriptor, so no shift state passes from one call to the next.
 */
#include "platform/sim/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "base/windows_text.h"

namespace talvona::sim {
namespace {

// Runs iconv over the whole input. With a replacement, each input character that cannot be converted
// (skip(remaining input) bytes long) becomes the replacement; without one the conversion fails.
std::optional<std::string> Iconv(const std::string& in, const char* to, const char* from, const std::string* replacement,
                                 size_t (*skip)(const char*, size_t)) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::vector<char> buffer(4096);
    // iconv takes a non-const pointer but only moves it along; the input bytes are not written.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Output is kept before the result is looked at, since iconv may have converted many
        // characters before it stopped.
        out.append(buffer.data(), buffer.size() - dstLeft);
        // E2BIG only means the buffer is full: src has already moved on, so the next round takes
        // up the rest.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (replacement == nullptr) {
            ok = false;
            break;
        }
        // An incomplete character at the end is one undecodable rest.
        const size_t bytes = errno == EINVAL ? srcLeft : skip(src, srcLeft);
        // Both skips return at least 1, so the loop always ends.
        src += bytes;
        srcLeft -= bytes;
        out += *replacement;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

// Counts a lead byte and its continuation bytes, so EA B0 80 41 gives 3 and the whole character
// becomes one replacement.
size_t SkipUtf8Character(const char* src, size_t left) {
    size_t skip = 1;
    while (skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
    return skip;
}

size_t SkipOneByte(const char*, size_t) { return 1; }

}  // namespace

std::string ConvertFromUtf8(const std::string& utf8, const std::string& encoding) {
    // The replacement is appended unconverted, so it must already be in the target encoding; the
    // explicit length 2 keeps the zero byte.
    const std::string replacement = encoding.rfind("UTF-16", 0) == 0 ? std::string("?\0", 2) : "?";
    return Iconv(utf8, encoding.c_str(), "UTF-8", &replacement, SkipUtf8Character).value_or("");
}

std::optional<std::string> ConvertToUtf8(const std::string& bytes, const std::string& encoding) {
    return Iconv(bytes, "UTF-8", encoding.c_str(), nullptr, SkipOneByte);
}

std::string DecodeToUtf8(const std::string& bytes, const std::string& encoding) {
    if (encoding == "UTF-16LE") return Utf16LeToUtf8(bytes);
    const std::string replacement = kReplacementCharacter;
    // The repaired UTF-8 is the result when iconv does not know the encoding.
    return Iconv(bytes, "UTF-8", encoding.c_str(), &replacement, SkipOneByte).value_or(RepairUtf8(bytes));
}

bool KnownEncoding(const std::string& encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool IsValidUtf8(const std::string& bytes) { return RepairUtf8(bytes) == bytes; }

std::optional<size_t> FirstUndecodableByte(const std::string& bytes, const std::string& encoding) {
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return size_t{0};
    std::vector<char> buffer(4096);
    char* src = const_cast<char*>(bytes.data());
    size_t srcLeft = bytes.size();
    std::optional<size_t> offset;
    while (srcLeft > 0 && !offset) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
            // On an error iconv leaves src at the start of the sequence it could not convert.
            offset = static_cast<size_t>(src - bytes.data());
        }
    }
    iconv_close(cd);
    return offset;
}

std::string UndecodableNote(const std::string& bytes, const std::string& ansiEncoding) {
    std::optional<size_t> offset;
    std::string encoding = ansiEncoding;
    size_t mark = 0;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        encoding = "UTF-16LE", mark = 2;
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding = "UTF-8", mark = 3;
    } else if (IsValidUtf8(bytes)) {
        return "";
    }
    // The offset is counted after the mark, so it is added back: 4 behind a two-byte mark is
    // reported as byte 6.
    offset = FirstUndecodableByte(bytes.substr(mark), encoding);
    return offset ? " (byte " + std::to_string(*offset + mark) + " cannot be decoded in " + encoding + ")" : "";
}

std::string DecodeText(const std::string& bytes, const std::string& ansiEncoding) {
    return DecodeWindowsText(bytes, [&](const std::string& ansi) {
        return IsValidUtf8(ansi) ? ansi : DecodeToUtf8(ansi, ansiEncoding);
    });
}

}  // namespace talvona::sim
