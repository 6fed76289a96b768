// The rules of registering an installation with Windows, as data and pure functions: the uninstall
// entry, Config.ini's defaults and dealer entry, the shortcuts asked for and the firewall's netsh texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "product/dealer_fields.h"
#include "product/product.h"

namespace talvona {

// ---- setup copy and uninstall entry (src/product/registration_rules.cpp) ------------------------------

// The fixed name of the setup's copy in the Windows folder, which the entry and the removal link start.
inline constexpr const char* kSetupCopyName = "TalvonaSetup.exe";
// The key that holds the uninstall entries (HKEY_LOCAL_MACHINE).
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The arguments that start an uninstall of a folder (which ends with a backslash), without the product.
std::string RemovalArguments(const std::string& installFolder);
// The uninstall entry's command line: the quoted setup copy, the removal arguments and the product key.
std::string UninstallCommandLine(const std::string& setupCopy, const std::string& installFolder);

// ---- Config.ini -------------------------------------------------------------------------------------

struct ConfigDefault {
    const char* section;
    const char* key;
    const char* value;
};
// The keys Config.ini gets when it lacks them, in writing order.
const std::vector<ConfigDefault>& ConfigDefaults();
// The "설치대리점" value from the dealer edits, as DealerName and DealerPhone give them; nothing when
// both are empty.
std::optional<std::string> DealerEntry(const std::string& nameEdit, const std::string& phoneEdit);

// ---- shortcuts -----------------------------------------------------------------------------------------

// The program group under the common programs folder.
inline constexpr const char* kProgramGroup = "젠트라\\젠트라 벨모라";
struct ShortcutRequest {
    std::string target, arguments, name;
    bool desktop, programGroup;
};
// The three links of an installation in order: back-office, POS and removal.
std::vector<ShortcutRequest> InstallShortcuts(const std::string& installFolder, const std::string& setupCopy);

// ---- firewall (src/product/firewall_rules.cpp) ----------------------------------------------------------

struct FirewallProgram {
    bool pos;  // the POS option's file, else the back-office option's
    const char* file;
    const char* ruleName;
};
const std::vector<FirewallProgram>& FirewallPrograms();
// The name of the rule that opens the database port.
inline constexpr const char* kPortRuleName = "Maria DB";
// The netsh parameters that add (after deleting the same rule, so none stands twice) or remove a
// program's rules; legacy is the "firewall" command set of Windows XP and Server 2003.
std::vector<std::string> ProgramRuleCommands(bool add, bool legacy, const std::string& path, const std::string& ruleName);
// The netsh parameters that open the database port (after deleting the same rule).
std::vector<std::string> PortRuleCommands(bool legacy, int port);
// The value of --defaults-file= in a service's command line, quoted or not; nothing when absent.
std::optional<std::string> DefaultsFileOf(const std::string& imagePath);

}  // namespace talvona
