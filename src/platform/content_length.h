// The one reading of an HTTP Content-Length header, shared by the Win32 layer and the simulated PC, so
// that a length no 64-bit count can hold is an error in both and never an overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace talvona {

// The longest Content-Length accepted: 18 digits stay below 2^63 whatever they are.
constexpr size_t kMaxContentLengthDigits = 18;

// The byte count of a Content-Length value (surrounding blanks ignored): 1 to 18 decimal digits;
// nothing for any other text.
inline std::optional<int64_t> ParseContentLength(const std::string& value) {
    size_t first = value.find_first_not_of(" \t");
    size_t last = value.find_last_not_of(" \t\r\n");
    if (first == std::string::npos || last == std::string::npos) return std::nullopt;
    const std::string digits = value.substr(first, last - first + 1);
    if (digits.size() > kMaxContentLengthDigits) return std::nullopt;
    int64_t count = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + (c - '0');
    }
    return count;
}

// What HttpResponse.error says about a Content-Length that ParseContentLength refused.
inline std::string BadContentLengthError(const std::string& value) {
    return "the Content-Length header \"" + value + "\" is not a byte count of at most " +
           std::to_string(kMaxContentLengthDigits) + " digits";
}

// The first byte and the whole length of a "bytes FIRST-LAST/LENGTH" Content-Range value; nothing for any
// other text (an unknown length "*" included).
inline std::optional<std::pair<int64_t, int64_t>> ParseContentRange(const std::string& value) {
    const auto number = [&value](size_t& at, char end) -> std::optional<int64_t> {
        const size_t stop = value.find(end, at);
        if (stop == std::string::npos && end != '\0') return std::nullopt;
        const std::optional<int64_t> count = ParseContentLength(value.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
        at = stop == std::string::npos ? value.size() : stop + 1;
        return count;
    };
    if (value.rfind("bytes ", 0) != 0) return std::nullopt;
    size_t at = 6;
    const std::optional<int64_t> first = number(at, '-');
    const std::optional<int64_t> last = first ? number(at, '/') : std::nullopt;
    const std::optional<int64_t> length = last ? number(at, '\0') : std::nullopt;
    if (!length || *last < *first || *length <= *last) return std::nullopt;
    return std::make_pair(*first, *length);
}

}  // namespace talvona
