/*
 * Turns a simulated PC's folder into a map from path to content and compares two such maps. Drives
 * C and D are walked first, with install records rewritten so that start times do not count, and
 * the registry and firewall files are added last. The comparison reports names, not contents.
 */
#include "support/pc_snapshot.h"

#include <fstream>

#include "services/install_record.h"

namespace fs = std::filesystem;

namespace talvona::testing {
namespace {

// A file that cannot be opened reads as empty, so it compares equal to an empty one.
std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::map<std::string, std::string> PcSnapshot(const fs::path& pc, const std::vector<std::string>& leftOut) {
    std::map<std::string, std::string> state;
    const auto left = [&](const std::string& relative) {
        // A plain prefix match: it drops the Log folder, all paths below it, and siblings whose
        // names begin with Log.
        if (relative.rfind("D/Talvona/ZentraVelmora/Log", 0) == 0) return true;
        for (const std::string& prefix : leftOut) {
            if (relative.rfind(prefix, 0) == 0) return true;
        }
        return false;
    };
    for (const char* drive : {"C", "D"}) {
        if (!fs::exists(pc / drive)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pc / drive)) {
            const std::string relative = fs::relative(entry.path(), pc).string();
            if (left(relative)) continue;
            state[relative] = entry.is_directory() ? "<folder>" : ReadHost(entry.path());
            // Two PCs' records differ in the times their runs started, not in what they did.
            if (entry.path().filename() == kInstallRecordName) {
                std::string lines;
                for (const RecordEntry& e : ReadRecordText(state[relative]).entries) {
                    // A run's start keeps its line but loses its other fields, so the number and
                    // order of runs still count.
                    lines += FormatRecordLine(e.kind == RecordKind::RunStarted ? RecordEntry{e.kind, "", "", ""} : e) + "\n";
                }
                state[relative] = lines;
            }
        }
    }
    state["registry.reg"] = ReadHost(pc / "registry.reg");
    state["firewall.rules"] = fs::exists(pc / "firewall.rules") ? ReadHost(pc / "firewall.rules") : "";
    return state;
}

std::string SnapshotDifferences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end()) out += "only before: " + name + "\n";
        else if (other->second != bytes) out += "changed: " + name + "\n";
    }
    for (const auto& [name, bytes] : b) {
        // Names in both maps were compared above, so only those missing from a are left.
        if (!a.count(name)) out += "only after: " + name + "\n";
    }
    return out;
}

}  // namespace talvona::testing
