// The simulated registry: a tree of keys with typed values, kept as Windows keeps them (subkeys sorted
// without regard to case, values in the order they were first written), read from and written to
// regedit's text format.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/reg_value_data.h"

namespace talvona::sim {

// A value as the registry stores it: the type code and the raw data (strings as UTF-16LE with the
// terminating null, as Windows keeps them).
struct RawValue {
    uint32_t type = regtype::Sz;
    std::string data;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct RegNode {
    std::string name;  // as first created
    std::map<std::string, std::unique_ptr<RegNode>, CaseInsensitiveLess> children;
    std::vector<std::pair<std::string, RawValue>> values;

    RawValue* FindValue(const std::string& valueName);
};

// Windows' limits: a key 512 levels deep below its root, 255 characters in a key's name, 16383 in a
// value's name (counted in UTF-16 units).
inline constexpr size_t kMaxKeyDepth = 512, kMaxKeyNameLength = 255, kMaxValueNameLength = 16383;

class RegStore {
public:
    // Why Windows refuses the key path ("" when it does not): too deep, or a name too long.
    static std::string KeyPathProblem(const std::string& path);
    static std::string ValueNameProblem(const std::string& name);

    RegStore();
    // A key path starts with its root: HKEY_LOCAL_MACHINE\SOFTWARE\X. Names match without regard to case.
    RegNode* Find(const std::string& path);
    // Nothing for an unknown root or a path that KeyPathProblem refuses.
    RegNode* Create(const std::string& path);
    bool Delete(const std::string& path);
    // Ignored for a name that ValueNameProblem refuses.
    void SetValue(const std::string& path, const std::string& name, RawValue value);
    bool DeleteValue(const std::string& path, const std::string& name);

    // Merges a regedit file's text (already decoded to UTF-8): keys, values, [-key] and "name"=- deletions.
    // The header says whether hex(2)/hex(7) data holds UTF-16LE (version 5.00) or ANSI bytes (REGEDIT4).
    // With view32 the keys land where a 32-bit regedit on 64-bit Windows writes them (Wow64KeyPath).
    // Returns false with a message naming the line when the text is not a registry file.
    bool Import(const std::string& text, const std::string& ansiEncoding, std::string& error, bool view32 = false);
    // The whole registry as "Windows Registry Editor Version 5.00" text (UTF-8; the caller encodes it).
    std::string Export() const;

private:
    std::unique_ptr<RegNode> root_;
};

// Where a 32-bit program on 64-bit Windows reaches a key (a full path from its root's full name): a key of
// HKEY_LOCAL_MACHINE\SOFTWARE lies under SOFTWARE\WOW6432Node (once); any other key is where it says.
std::string Wow64KeyPath(const std::string& path);

// Text helpers shared with the platform: UTF-8 <-> the UTF-16LE data of string values.
std::string Utf8ToRegString(const std::string& utf8);
std::string RegStringToUtf8(const std::string& data);
std::string Utf8ToRegMulti(const std::vector<std::string>& lines);
std::vector<std::string> RegMultiToUtf8(const std::string& data);

}  // namespace talvona::sim
