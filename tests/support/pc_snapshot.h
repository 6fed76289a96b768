// What a simulated PC holds, to compare two PCs or one PC before and after: every file and folder of
// its drives with its bytes, the registry and the firewall's rules.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace talvona::testing {

// The PC folder's state by path relative to it ("D/Talvona/ZentraVelmora/Velmora.exe"). The setup's log
// is left out, and so is every path that starts with one of leftOut; an install record's run start
// times are blanked, as two PCs' runs start at different times.
std::map<std::string, std::string> PcSnapshot(const std::filesystem::path& pc, const std::vector<std::string>& leftOut = {});

// The paths where two snapshots differ, one line each, for a readable failure; empty when they agree.
std::string SnapshotDifferences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);

}  // namespace talvona::testing
