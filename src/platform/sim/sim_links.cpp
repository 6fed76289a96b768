// Shell links on the simulated PC: a .lnk file is a small text stand-in that records what a real link
// holds (see docs/pc-folder.md), so a scenario can read what the setup made.
#include <string>

#include "platform/sim/sim_platform.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

constexpr const char* kLinkMagic = "#!talvona-link";

// The value of "key=" on a line of the stand-in, when the line holds that key.
bool LinkField(const std::string& line, const std::string& key, std::string& value) {
    if (line.rfind(key + "=", 0) != 0) return false;
    value = line.substr(key.size() + 1);
    return true;
}

}  // namespace

bool SimPlatform::SaveShellLink(const std::string& linkFile, const ShellLink& link) {
    const std::string text = std::string(kLinkMagic) + "\r\ntarget=" + link.target + "\r\narguments=" + link.arguments +
                             "\r\nworkingfolder=" + link.workingFolder + "\r\ndescription=" + link.description +
                             "\r\nicon=" + link.iconFile + "," + std::to_string(link.iconIndex) + "\r\n";
    return WriteFileBytes(linkFile, text);
}

std::optional<ShellLink> SimPlatform::LoadShellLink(const std::string& linkFile) {
    const std::optional<std::string> bytes = ReadFileBytes(linkFile);
    if (!bytes) return std::nullopt;
    const std::vector<std::string> lines = SplitLines(*bytes);
    if (lines.empty() || lines[0] != kLinkMagic) {
        SetLastError(0x80004005u);  // E_FAIL: the shell cannot load the file as a link
        return std::nullopt;
    }
    ShellLink link;
    for (const std::string& line : lines) {
        std::string icon;
        if (LinkField(line, "target", link.target) || LinkField(line, "arguments", link.arguments) ||
            LinkField(line, "workingfolder", link.workingFolder) || LinkField(line, "description", link.description)) {
            continue;
        }
        if (LinkField(line, "icon", icon)) {
            const size_t comma = icon.rfind(',');
            link.iconFile = icon.substr(0, comma);
            if (comma != std::string::npos) link.iconIndex = std::atoi(icon.c_str() + comma + 1);
        }
    }
    return link;
}

}  // namespace talvona::sim
