// What starting a program does on the simulated PC: 7za.exe runs the host's 7z, regedit imports,
// regsvr32 (un)registers, msiexec runs a sim package, netsh keeps the firewall rule list, a file starting with
// "#!talvona-sim" runs its actions, and any other program starts and does nothing. See docs/sim-programs.md.
#pragma once

#include <map>
#include <string>

namespace talvona::sim {

class SimPlatform;

// Runs the program to its end and returns its exit code; journals it. regedit, regsvr32, msiexec, netsh
// and cmd act as themselves only when systemProgram says the file is the system's own.
// With output, 7za.exe's standard output is kept there (in the system's code page).
int RunProgram(SimPlatform& pc, const std::string& file, const std::string& parameters, bool show, bool systemProgram,
               std::string* output = nullptr);

// Runs a sim program's text (of the Windows path file) with msiexec-style properties substituted for [NAME];
// returns its exit code; SetupError naming the file and the line for a malformed exit code.
int RunSimProgram(SimPlatform& pc, const std::string& file, const std::string& text,
                  const std::map<std::string, std::string>& properties);

// netsh's firewall commands against the rule list in the PC folder's firewall.rules
// (src/platform/sim/sim_firewall.cpp); returns netsh's exit code.
int RunNetsh(SimPlatform& pc, const std::string& parameters);

// NAME=value and NAME="value with blanks" pairs of a command line, names upper-cased.
std::map<std::string, std::string> ParseProperties(const std::string& parameters);

}  // namespace talvona::sim
