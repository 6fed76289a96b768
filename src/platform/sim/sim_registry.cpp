// The simulated PC's registry operations: the 32-bit view's redirection and Windows' error codes.
#include "platform/sim/sim_platform.h"

#include "base/text.h"

namespace talvona::sim {
namespace {

// What Windows answers for a key or value name beyond its limits (ERROR_INVALID_PARAMETER).
constexpr uint32_t kInvalidParameter = 87;

// Spelled in full, because the store's paths start with the root's long name; RegPath puts the
// key's path behind it.
std::string RootName(RegRoot root) {
    switch (root) {
        case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case RegRoot::Users: return "HKEY_USERS";
    }
    return "";
}


}  // namespace

std::string SimPlatform::RegPath(const RegKey& key) const {
    std::string path = key.path;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const std::string full = RootName(key.root) + (path.empty() ? "" : "\\" + path);
    // Redirection applies just to the normal view on a 64-bit PC. A key asked for in another view,
    // or on a 32-bit PC, keeps its plain path.
    return key.view == RegView::Normal && Is64Bit() ? Wow64KeyPath(full) : full;
}

bool SimPlatform::KeyExists(const RegKey& key) {
    if (registry_.Find(RegPath(key)) != nullptr) return true;
    return Fail(winerr::FileNotFound);
}

bool SimPlatform::CreateKey(const RegKey& key) {
    // Checked before Create so that a path beyond the limits gets its own error; a refusal by
    // Create itself is reported as access denied.
    if (!RegStore::KeyPathProblem(RegPath(key)).empty()) return Fail(kInvalidParameter);
    if (registry_.Create(RegPath(key)) != nullptr) return true;
    return Fail(winerr::AccessDenied);
}

bool SimPlatform::DeleteKey(const RegKey& key) {
    if (registry_.Delete(RegPath(key))) return true;
    return Fail(winerr::FileNotFound);
}

std::optional<RegValue> SimPlatform::ReadValue(const RegKey& key, const std::string& name) {
    RegNode* node = registry_.Find(RegPath(key));
    // A missing key and a missing value both end as a null raw, and so as the same FileNotFound.
    RawValue* raw = node ? node->FindValue(name) : nullptr;
    if (raw == nullptr) {
        Fail(winerr::FileNotFound);
        return std::nullopt;
    }
    // The text types are stored as registry bytes and are turned into UTF-8 here; WriteValue does
    // the reverse. Other types go by their type number and raw data.
    switch (raw->type) {
        case regtype::Sz: return RegValue::String(RegStringToUtf8(raw->data));
        case regtype::ExpandSz: return RegValue::Expand(RegStringToUtf8(raw->data));
        case regtype::MultiSz: return RegValue::Multi(RegMultiToUtf8(raw->data));
        default: return RegValueOfData(raw->type, raw->data);
    }
}

// Never creates the key: callers use CreateKey first, as AddService does. A missing key is
// reported before a bad value name.
bool SimPlatform::WriteValue(const RegKey& key, const std::string& name, const RegValue& value) {
    std::string path = RegPath(key);
    if (registry_.Find(path) == nullptr) return Fail(winerr::FileNotFound);
    if (!RegStore::ValueNameProblem(name).empty()) return Fail(kInvalidParameter);
    RawValue raw{RegTypeNumber(value), RegDataOf(value)};
    // RegDataOf filled the data above; for text types it is replaced by the form that ReadValue
    // decodes, so that a value written here reads back through the matching conversion.
    if (value.type == RegType::String || value.type == RegType::ExpandString) raw.data = Utf8ToRegString(value.text);
    if (value.type == RegType::MultiString) raw.data = Utf8ToRegMulti(value.lines);
    registry_.SetValue(path, name, std::move(raw));
    return true;
}

bool SimPlatform::DeleteValue(const RegKey& key, const std::string& name) {
    if (registry_.DeleteValue(RegPath(key), name)) return true;
    return Fail(winerr::FileNotFound);
}

// An empty list can mean a key without subkeys or no key at all; only the latter goes through
// Fail. The names come from the child nodes, not from the map's keys.
std::vector<std::string> SimPlatform::SubKeys(const RegKey& key) {
    std::vector<std::string> names;
    RegNode* node = registry_.Find(RegPath(key));
    if (node == nullptr) {
        Fail(winerr::FileNotFound);
        return names;
    }
    for (const auto& [unused, child] : node->children) names.push_back(child->name);
    return names;
}

// Returns copies of the names, so a caller may delete values while going through the list, as
// PlayLogon does.
std::vector<std::string> SimPlatform::ValueNames(const RegKey& key) {
    std::vector<std::string> names;
    RegNode* node = registry_.Find(RegPath(key));
    if (node == nullptr) {
        Fail(winerr::FileNotFound);
        return names;
    }
    for (const auto& [name, unused] : node->values) names.push_back(name);
    return names;
}

}  // namespace talvona::sim
