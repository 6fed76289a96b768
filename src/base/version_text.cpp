#include "base/version_text.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace talvona {

int32_t TextToInt(const std::string& text) {
    std::string t = (text.empty() || text.size() > 9) ? "0" : text;
    static const std::regex decimal(R"(^\s*[+-]?\d+$)");
    static const std::regex hex(R"(^\s*[+-]?(\$|0[xX])[0-9a-fA-F]+$)");
    if (std::regex_match(t, decimal)) return static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10));
    if (std::regex_match(t, hex)) {
        size_t at = t.find_first_of("$xX");
        long value = std::strtol(t.c_str() + at + 1, nullptr, 16);
        return static_cast<int32_t>(t.find('-') != std::string::npos ? -value : value);
    }
    return 0;
}

bool TextToVersion(const std::string& text, TVersion& pair) {
    pair = {};
    std::string t = text.empty() ? "0" : text;
    // One optional decimal point and an optional exponent, as the runtime's number reader accepts.
    static const std::regex number(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)");
    if (!std::regex_match(t, number)) return false;
    long double value = std::strtold(t.c_str(), nullptr);
    long double scaled = std::nearbyint(value * 10000.0L);
    if (std::fabs(scaled) > 9.2e18L) return false;
    auto r = static_cast<long long>(scaled);
    long long major = static_cast<long long>(std::floor(static_cast<long double>(r) / 10000.0L));
    long long minor = static_cast<long long>(std::floor(static_cast<long double>(r - major * 10000) * 100.0L / 10000.0L));
    pair.major = static_cast<int32_t>(major);
    pair.minor = static_cast<int32_t>(minor);
    return true;
}

}  // namespace talvona
