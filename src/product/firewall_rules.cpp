// The firewall's netsh texts: one table of programs and the commands for both command sets.
#include "product/registration.h"

#include "product/product.h"
#include "base/text.h"

namespace talvona {
const std::vector<FirewallProgram>& FirewallPrograms() {
    static const std::vector<FirewallProgram> programs = {
        {false, "Velmora.exe", "젠트라 벨모라 관리"},
        {true, "VelmoraPOS.exe", "젠트라 벨모라 POS"},
        {true, "Demon.exe", "젠트라 벨모라 POS Demon"},
        {true, "WOSDemon.exe", "젠트라 벨모라 스마트폰 Demon"},
    };
    return programs;
}

std::vector<std::string> ProgramRuleCommands(bool add, bool legacy, const std::string& path, const std::string& ruleName) {
    if (legacy) {
        // The older command set keeps one entry per program, so deleting first only tidies a stale name.
        std::vector<std::string> commands = {FormatText("firewall delete allowedprogram \"%s\"", {path})};
        if (add) commands.push_back(FormatText("firewall add allowedprogram \"%s\" \"%s\" ENABLE", {path, ruleName}));
        return commands;
    }
    std::vector<std::string> commands = {
        FormatText("advfirewall firewall delete rule name=\"%s\" program=\"%s\"", {ruleName, path})};
    if (add) {
        for (const char* dir : {"in", "out"}) {
            commands.push_back(FormatText("advfirewall firewall add rule name=\"%s\" dir=%s action=allow program=\"%s\" enable=yes",
                                          {ruleName, dir, path}));
        }
    }
    return commands;
}

std::vector<std::string> PortRuleCommands(bool legacy, int port) {
    const std::string number = std::to_string(port);
    if (legacy) {
        return {FormatText("firewall delete portopening TCP %s", {number}),
                FormatText("firewall add portopening TCP %s \"%s\"", {number, kPortRuleName})};
    }
    std::vector<std::string> commands = {
        FormatText("advfirewall firewall delete rule name=\"%s\" protocol=TCP localport=%s", {kPortRuleName, number})};
    for (const char* dir : {"in", "out"}) {
        commands.push_back(FormatText("advfirewall firewall add rule name=\"%s\" dir=%s action=allow protocol=TCP localport=%s",
                                      {kPortRuleName, dir, number}));
    }
    return commands;
}

std::optional<std::string> DefaultsFileOf(const std::string& imagePath) {
    const std::string option = "--defaults-file=";
    const size_t at = LowerAscii(imagePath).find(option);
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + option.size();
    // A quote may enclose the whole option ("--defaults-file=C:\x\my.ini") or only its value.
    if (at > 0 && imagePath[at - 1] == '"') {
        const size_t close = imagePath.find('"', start);
        return close == std::string::npos ? std::nullopt : std::optional(imagePath.substr(start, close - start));
    }
    if (start < imagePath.size() && imagePath[start] == '"') {
        const size_t close = imagePath.find('"', start + 1);
        if (close == std::string::npos) return std::nullopt;
        return imagePath.substr(start + 1, close - start - 1);
    }
    const size_t end = imagePath.find_first_of(" \t", start);
    const std::string value = imagePath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace talvona
