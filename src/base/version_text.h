// Conversions of version and number texts, as the inspection and the installation steps read them.
#pragma once

#include <cstdint>
#include <string>

namespace talvona {

// A major and a minor number; a pair read from a decimal text counts the minor number in hundredths.
struct TVersion {
    int32_t major = 0;
    int32_t minor = 0;
    bool operator==(const TVersion&) const = default;
};

// A decimal integer of at most 9 characters; anything else gives 0.
int32_t TextToInt(const std::string& text);
// Reads a decimal number such as 4.5 as (4, 50); false with (0, 0) when the text is not a number.
bool TextToVersion(const std::string& text, TVersion& pair);

}  // namespace talvona
