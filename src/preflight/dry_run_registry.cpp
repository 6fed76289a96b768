// The dry run's registry: keys and values the run writes or removes are kept in an overlay over the
// PC's registry, so that its later reads see them while the registry stays as it was.
#include <algorithm>

#include "inspect/windows_version.h"
#include "preflight/dry_run_platform.h"
#include "base/text.h"

namespace talvona {
namespace {

// Cuts off the last component: "Software\A\B" gives "Software\A". A path without a backslash gives
// "", which ends the loops that climb through the parents.
std::string ParentPath(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Ignores case, as registry names do, so that a name found both on the PC and in the overlay is
// listed once.
bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); });
}

}  // namespace

// The overlay's lookup key. The view is part of it, so the 64-bit form of a path is an entry apart
// from the other; the path is lower-cased, so spelling does not matter. Value entries append a
// line feed and the lower-cased value name.
std::string DryRunPlatform::KeyId(const RegKey& key) const {
    return std::to_string(static_cast<int>(key.root)) + (key.view == RegView::Native64 ? "64:" : "32:") + LowerAscii(key.path);
}

// A later mark replaces the earlier one, so a key removed and then made again counts as existing.
void DryRunPlatform::MarkKey(const RegKey& key, bool exists) { keys_[KeyId(key)] = {key, exists}; }

// The key's own mark decides first. Without one, a removed ancestor at any height hides the key,
// and only then is the PC asked.
bool DryRunPlatform::KeyExists(const RegKey& key) {
    if (const auto found = keys_.find(KeyId(key)); found != keys_.end()) return found->second.exists;
    for (std::string path = ParentPath(key.path); !path.empty(); path = ParentPath(path)) {
        const auto found = keys_.find(KeyId({key.root, path, key.view}));
        if (found != keys_.end() && !found->second.exists) return false;
    }
    return inner_.KeyExists(key);
}

// Climbs from the key itself and marks the missing levels until one exists: with only "Software"
// present, "Software\A\B" marks "Software\A\B" and then "Software\A". A key that exists already
// gets no mark.
bool DryRunPlatform::CreateKey(const RegKey& key) {
    for (std::string path = key.path; !path.empty(); path = ParentPath(path)) {
        const RegKey level{key.root, path, key.view};
        if (KeyExists(level)) break;
        MarkKey(level, true);
    }
    inner_.SetLastError(winerr::Success);
    return true;
}

bool DryRunPlatform::DeleteKey(const RegKey& key) {
    if (!KeyExists(key)) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    // Subkeys and values go before the key's own mark, because SubKeys and ValueNames return
    // nothing once the key counts as removed. Marking each subkey keeps it gone even if the run
    // makes the parent again.
    for (const std::string& sub : SubKeys(key)) DeleteKey({key.root, key.path + "\\" + sub, key.view});
    // An entry without data records a removal; it hides the PC's value should the key be made
    // again.
    for (const std::string& name : ValueNames(key)) values_[KeyId(key) + "\n" + LowerAscii(name)] = {key, name, std::nullopt};
    MarkKey(key, false);
    inner_.SetLastError(winerr::Success);
    return true;
}

std::optional<RegValue> DryRunPlatform::ReadValue(const RegKey& key, const std::string& name) {
    if (!KeyExists(key)) {
        inner_.SetLastError(winerr::FileNotFound);
        return std::nullopt;
    }
    // An entry in the overlay is final: with data it is the value, without data the value is
    // reported as not found, whatever the PC holds.
    if (const auto found = values_.find(KeyId(key) + "\n" + LowerAscii(name)); found != values_.end()) {
        inner_.SetLastError(found->second.value ? winerr::Success : winerr::FileNotFound);
        return found->second.value;
    }
    return inner_.ReadValue(key, name);
}

// Does not create the key: the caller must have made it, or the write fails with FileNotFound.
bool DryRunPlatform::WriteValue(const RegKey& key, const std::string& name, const RegValue& value) {
    if (!KeyExists(key)) {
        inner_.SetLastError(winerr::FileNotFound);
        return false;
    }
    const std::string id = KeyId(key) + "\n" + LowerAscii(name);
    const auto found = values_.find(id);
    // Keeps the spelling of the first entry: writing "PATH" over "Path" changes the data, not the
    // name.
    values_[id] = {key, found == values_.end() ? name : found->second.name, value};
    inner_.SetLastError(winerr::Success);
    return true;
}

bool DryRunPlatform::DeleteValue(const RegKey& key, const std::string& name) {
    // ReadValue also covers a missing key and a value removed earlier, and has set the last error
    // by then.
    if (!ReadValue(key, name)) return false;
    values_[KeyId(key) + "\n" + LowerAscii(name)] = {key, name, std::nullopt};
    inner_.SetLastError(winerr::Success);
    return true;
}

std::vector<std::string> DryRunPlatform::SubKeys(const RegKey& key) {
    if (!KeyExists(key)) return {};
    std::vector<std::string> names;
    for (const std::string& sub : inner_.SubKeys(key)) {
        if (KeyExists({key.root, key.path + "\\" + sub, key.view})) names.push_back(sub);
    }
    const std::string prefix = KeyId(key) + "\\";
    for (const auto& [id, entry] : keys_) {
        // Takes direct children that the run made: the id must start with the parent's id and hold
        // no further backslash, so "Software\A\B" is passed over when listing "Software".
        if (!entry.exists || id.rfind(prefix, 0) != 0 || id.find('\\', prefix.size()) != std::string::npos) continue;
        // The name comes from the stored path, not the lower-cased id, to keep its spelling: for
        // "Software", 8 characters, it starts at position 9.
        const std::string sub = entry.key.path.substr(key.path.size() + 1);
        if (!Listed(names, sub)) names.push_back(sub);
    }
    return names;
}

std::vector<std::string> DryRunPlatform::ValueNames(const RegKey& key) {
    if (!KeyExists(key)) return {};
    std::vector<std::string> names;
    const std::string prefix = KeyId(key) + "\n";
    for (const std::string& name : inner_.ValueNames(key)) {
        const auto found = values_.find(prefix + LowerAscii(name));
        // A PC value stays listed if the overlay has not touched it or has given it new data; a
        // removal drops it.
        if (found == values_.end() || found->second.value) names.push_back(name);
    }
    for (const auto& [id, entry] : values_) {
        if (entry.value && id.rfind(prefix, 0) == 0 && !Listed(names, entry.name)) names.push_back(entry.name);
    }
    return names;
}

// Compares the PC as it is with the overlay's final state, not step by step. A value rewritten
// with the same data, or added and removed again, is therefore no change.
std::vector<PredictedValue> DryRunPlatform::ValueChanges() {
    std::vector<PredictedValue> changes;
    for (const auto& [id, entry] : values_) {
        std::optional<RegValue> before = inner_.KeyExists(entry.key) ? inner_.ReadValue(entry.key, entry.name) : std::nullopt;
        // A value under a key that the run removes afterwards goes with it.
        std::optional<RegValue> after = KeyExists(entry.key) ? entry.value : std::nullopt;
        if (before == after) continue;
        changes.push_back({entry.key, entry.name, before, after});
    }
    return changes;
}

std::vector<std::string> DryRunPlatform::KeysCreated() {
    std::vector<std::string> keys;
    const bool redirected = SoftwareRedirected();
    for (const auto& [id, entry] : keys_) {
        // A key that was removed and made again is marked as existing but is still on the PC, so
        // it is not reported as new.
        if (entry.exists && KeyExists(entry.key) && !inner_.KeyExists(entry.key)) keys.push_back(RegKeyName(entry.key, redirected));
    }
    return keys;
}

std::vector<std::string> DryRunPlatform::KeysRemoved() {
    std::vector<std::string> keys;
    const bool redirected = SoftwareRedirected();
    for (const auto& [id, entry] : keys_) {
        // A key that the run both made and removed was not on the PC, so it is left out.
        if (!entry.exists && inner_.KeyExists(entry.key)) keys.push_back(RegKeyName(entry.key, redirected));
    }
    return keys;
}

// Names the place where a 32-bit program's key really lies: "Software\A" in the normal view of
// HKEY_LOCAL_MACHINE becomes "Software\WOW6432Node\A". Other roots, the Native64 view and paths
// that already name WOW6432Node stay as they are. The order of roots must match the values of
// RegRoot.
std::string RegKeyName(const RegKey& key, bool softwareRedirected) {
    const char* roots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS"};
    std::string path = key.path;
    const std::string lower = LowerAscii(path);
    const bool software = lower == "software" || lower.rfind("software\\", 0) == 0;
    const bool redirected = lower == "software\\wow6432node" || lower.rfind("software\\wow6432node\\", 0) == 0;
    if (softwareRedirected && key.root == RegRoot::LocalMachine && key.view == RegView::Normal && software && !redirected) {
        // "Software" is 8 characters long, so the cut falls right behind it and the caller's
        // spelling is kept.
        path = path.substr(0, 8) + "\\WOW6432Node" + path.substr(8);
    }
    return std::string(roots[static_cast<int>(key.root)]) + "\\" + path;
}

bool DryRunPlatform::SoftwareRedirected() {
    // The release is a 32-bit program, as the simulated PC's setup is; the x86-64 test build for Wine
    // sees the 64-bit view as its own.
#if defined(_WIN32)
    const bool setup32bit = sizeof(void*) == 4;
#else
    const bool setup32bit = true;
#endif
    return setup32bit && Is64BitWindows(inner_);
}

}  // namespace talvona
