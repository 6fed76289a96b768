// Fonts on the simulated PC: a font file loaded into the session, and the font-change broadcast.
#include "platform/sim/sim_platform.h"

#include <algorithm>

namespace talvona::sim {
namespace {

// ERROR_INVALID_DATA: what GDI leaves when a file holds no font it can read.
constexpr uint32_t kInvalidData = 13;

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// How many fonts a file holds by its header: one for a TrueType or OpenType font, the count of a
// TrueType collection ("ttcf"), none for anything else.
int FontsInFile(const std::string& bytes) {
    if (bytes.size() < 12) return 0;
    const std::string tag = bytes.substr(0, 4);
    if (tag == "ttcf") return static_cast<int>(std::min<uint32_t>(BigEndian32(bytes, 8), 0xFFFF));
    if (tag == std::string("\0\1\0\0", 4) || tag == "true" || tag == "OTTO") return 1;
    return 0;
}

}  // namespace

int SimPlatform::AddFontResource(const std::string& fontFile) {
    std::optional<std::string> bytes = FileExists(fontFile) ? ReadFileBytes(fontFile) : std::nullopt;
    const int fonts = bytes ? FontsInFile(*bytes) : 0;
    const std::string outcome = !bytes ? "not found" : fonts == 0 ? "not a font" : "ok";
    journal_.Write("font", {{"action", "add"}, {"file", fontFile}, {"outcome", outcome}, {"fonts", std::to_string(fonts)}});
    if (!bytes) {
        Fail(winerr::FileNotFound);
    } else if (fonts == 0) {
        Fail(kInvalidData);
    }
    return fonts;
}

void SimPlatform::BroadcastFontChange() { journal_.Write("font", {{"action", "changed"}, {"message", "WM_FONTCHANGE"}}); }

}  // namespace talvona::sim
