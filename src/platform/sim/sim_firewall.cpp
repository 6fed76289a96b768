// The simulated PC's firewall: netsh's "advfirewall firewall" and older "firewall" commands kept as a
// rule list in DIR/firewall.rules, one rule a line (see docs/sim-programs.md), so a scenario shows what
// a run added or removed and whether a rule stands twice.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_line.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_programs.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

// A rule: its kind ("rule", "allowedprogram", "portopening") and its fields in the order given.
struct FirewallRule {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string Field(const std::string& name) const {
        for (const auto& [key, value] : fields) {
            if (key == name) return value;
        }
        return "";
    }
};

std::filesystem::path RulesFile(SimPlatform& pc) { return std::filesystem::path(pc.PcFolder()) / "firewall.rules"; }

std::vector<FirewallRule> LoadRules(SimPlatform& pc) {
    std::vector<FirewallRule> rules;
    std::ifstream in(RulesFile(pc), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& line : SplitLines(text.str())) {
        std::vector<std::string> words = SplitQuotedArguments(line);
        if (words.empty()) continue;
        FirewallRule rule{words[0], {}};
        for (size_t i = 1; i < words.size(); ++i) {
            const size_t eq = words[i].find('=');
            if (eq != std::string::npos) rule.fields.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// A value as netsh's own command line would give it: quoted when it holds a blank; a backslash is
// never an escape, so paths read back as they were written.
std::string RuleValue(const std::string& value) {
    return value.empty() || value.find_first_of(" \t") != std::string::npos ? "\"" + value + "\"" : value;
}

void SaveRules(SimPlatform& pc, const std::vector<FirewallRule>& rules) {
    std::ofstream out(RulesFile(pc), std::ios::binary | std::ios::trunc);
    for (const FirewallRule& rule : rules) {
        out << rule.kind;
        for (const auto& [key, value] : rule.fields) out << ' ' << key << "=" << RuleValue(value);
        out << "\r\n";
    }
}

// "name=value" arguments as fields, names lower-cased; false when an argument has no "=".
bool NamedFields(const std::vector<std::string>& args, size_t from,
                 std::vector<std::pair<std::string, std::string>>& fields) {
    for (size_t i = from; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) return false;
        fields.emplace_back(LowerAscii(args[i].substr(0, eq)), args[i].substr(eq + 1));
    }
    return true;
}

// Whether a rule carries every field asked for; program paths compare without regard to case.
bool RuleMatches(const FirewallRule& rule, const std::string& kind,
                 const std::vector<std::pair<std::string, std::string>>& wanted) {
    if (rule.kind != kind) return false;
    for (const auto& [key, value] : wanted) {
        const std::string have = rule.Field(key);
        if (key == "program" ? !EqualsNoCase(have, value) : have != value) return false;
    }
    return true;
}

// Removes the rules that match; netsh answers 1 when none did.
int DeleteMatching(std::vector<FirewallRule>& rules, const std::string& kind,
                   const std::vector<std::pair<std::string, std::string>>& wanted) {
    const size_t before = rules.size();
    std::erase_if(rules, [&](const FirewallRule& rule) { return RuleMatches(rule, kind, wanted); });
    return rules.size() == before ? 1 : 0;
}

// advfirewall firewall add rule name=.. dir=in|out action=allow [protocol= localport=] [program=] [enable=]
int AdvancedCommand(std::vector<FirewallRule>& rules, const std::string& verb, const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (!NamedFields(args, 4, fields)) return 1;
    FirewallRule rule{"rule", fields};
    if (rule.Field("name").empty()) return 1;
    if (verb == "delete") return DeleteMatching(rules, "rule", fields);
    const std::string dir = LowerAscii(rule.Field("dir"));
    if ((dir != "in" && dir != "out") || rule.Field("action").empty()) return 1;
    rules.push_back(std::move(rule));
    return 0;
}

// firewall add allowedprogram PATH NAME [MODE] | delete allowedprogram PATH
// firewall add portopening PROTOCOL PORT NAME  | delete portopening PROTOCOL PORT
// An allowed program is kept by its path and a port by protocol and number, so an add replaces.
int LegacyCommand(std::vector<FirewallRule>& rules, const std::string& verb, const std::vector<std::string>& args) {
    const std::string what = args.size() > 2 ? LowerAscii(args[2]) : "";
    std::vector<std::string> values;
    for (size_t i = 3; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        values.push_back(eq == std::string::npos ? args[i] : args[i].substr(eq + 1));
    }
    if (what == "allowedprogram" && !values.empty()) {
        std::vector<std::pair<std::string, std::string>> key = {{"program", values[0]}};
        if (verb == "delete") return values.size() == 1 ? DeleteMatching(rules, what, key) : 1;
        if (values.size() < 2) return 1;
        DeleteMatching(rules, what, key);
        rules.push_back({what, {{"program", values[0]}, {"name", values[1]},
                                {"mode", values.size() > 2 ? UpperAscii(values[2]) : "ENABLE"}}});
        return 0;
    }
    if (what == "portopening" && values.size() >= 2) {
        std::vector<std::pair<std::string, std::string>> key = {{"protocol", UpperAscii(values[0])}, {"port", values[1]}};
        if (verb == "delete") return DeleteMatching(rules, what, key);
        if (values.size() < 3) return 1;
        DeleteMatching(rules, what, key);
        key.emplace_back("name", values[2]);
        rules.push_back({what, key});
        return 0;
    }
    return 1;
}

}  // namespace

int RunNetsh(SimPlatform& pc, const std::string& parameters) {
    const std::vector<std::string> args = SplitQuotedArguments(parameters);
    std::vector<std::string> lower;
    for (const std::string& a : args) lower.push_back(LowerAscii(a));
    std::vector<FirewallRule> rules = LoadRules(pc);
    int exitCode = 0;  // a command that only shows or sets other things changes no rule and succeeds
    if (lower.size() >= 4 && lower[0] == "advfirewall" && lower[1] == "firewall" && lower[3] == "rule" &&
        (lower[2] == "add" || lower[2] == "delete")) {
        exitCode = AdvancedCommand(rules, lower[2], args);
        if (exitCode == 0) SaveRules(pc, rules);
    } else if (lower.size() >= 3 && lower[0] == "firewall" && (lower[1] == "add" || lower[1] == "delete")) {
        exitCode = LegacyCommand(rules, lower[1], args);
        if (exitCode == 0) SaveRules(pc, rules);
    }
    return exitCode;
}

}  // namespace talvona::sim
