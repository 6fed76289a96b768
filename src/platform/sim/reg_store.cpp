/*
 * Holds a registry as a tree of nodes under one unnamed root and converts it to and from .reg
 * text. Find, Create and Delete normalise their path first, so short hive names and stray
 * backslashes reach the same node. Import joins continued lines, checks the header, then applies
 * each key and value in turn through Create, SetValue, Delete and DeleteValue; Export walks the
 * tree and writes it back. Value data stays as raw bytes, strings as UTF-16LE with their
 * terminator, and the functions at the end convert those to and from UTF-8.
 */
#include "platform/sim/reg_store.h"

#include <cstdio>
#include <sstream>

#include "platform/sim/codepage.h"
#include "base/text.h"

namespace talvona::sim {
namespace {

std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Each comma, and the end of the text, flushes one byte. Blank tokens are skipped, so "01,,02,"
// gives two bytes; a token that does not parse as hex up to FF fails the whole text, with the
// earlier bytes left in data.
bool ParseHexBytes(const std::string& text, std::string& data) {
    data.clear();
    std::string token;
    auto flush = [&]() -> bool {
        std::string t = Trim(token);
        token.clear();
        if (t.empty()) return true;
        std::optional<uint64_t> byte = ParseUnsigned(t, 16, 0xFF);
        if (!byte) return false;
        data += static_cast<char>(*byte);
        return true;
    };
    for (char c : text) {
        if (c == ',') {
            if (!flush()) return false;
        } else {
            token += c;
        }
    }
    return flush();
}

// Escapes just the two characters that ReadQuoted treats specially: C:\a becomes "C:\\a".
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= text.size() || text[pos] != '"') return false;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '\\' && pos + 1 < text.size()) {
            out += text[++pos];
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

std::string ValueText(const RawValue& v) {
    switch (v.type) {
        case regtype::Sz:
            return Quote(RegStringToUtf8(v.data));
        case regtype::Dword:
            if (v.data.size() == 4) {
                uint32_t n = 0;
                // The data is little-endian, so it is read from the last byte down: 12 00 00 00
                // gives 0x12, written as dword:00000012.
                for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", n);
                return buf;
            }
            // A dword whose data is not four bytes long is written below as typed hex, which keeps
            // its type and its bytes.
            break;
        case regtype::Binary:
            return "hex:" + HexText(v.data, ",");
        default:
            break;
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
    return prefix + HexText(v.data, ",");
}

void ExportNode(const RegNode& node, const std::string& path, std::ostringstream& out) {
    // Every key is written, even an empty one, since a key's existence is what some readers test;
    // a hive itself only when it holds values.
    bool isHive = path.find('\\') == std::string::npos;
    if (!path.empty() && (!isHive || !node.values.empty())) {
        out << "\r\n[" << path << "]\r\n";
        for (const auto& [name, value] : node.values) {
            out << (name.empty() ? std::string("@") : Quote(name)) << "=" << ValueText(value) << "\r\n";
        }
    }
    for (const auto& [key, child] : node.children) {
        // The root passes an empty path, so its children start without a backslash; that missing
        // backslash is how the call for a child knows it is a hive.
        ExportNode(*child, path.empty() ? child->name : path + "\\" + child->name, out);
    }
}

// Joins the physical lines that end in a backslash continuation, as regedit does for hex data.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> out;
    std::string pending;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = raw;
        bool continued = !line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos;
        if (!pending.empty()) {
            std::string t = Trim(line);
            continued = !t.empty() && t.back() == '\\';
            line = t;
        }
        if (continued) {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        out.push_back(pending + line);
        pending.clear();
    }
    // Text that ends in the middle of a continuation still yields what was gathered.
    if (!pending.empty()) out.push_back(pending);
    return out;
}

// A name that is not a short form comes back in upper case, so hkey_users matches KnownRoot's
// exact comparison, and an unknown name is left for KnownRoot to turn down.
std::string CanonicalRoot(const std::string& name) {
    std::string upper = UpperAscii(name);
    if (upper == "HKLM") return "HKEY_LOCAL_MACHINE";
    if (upper == "HKCU") return "HKEY_CURRENT_USER";
    if (upper == "HKU") return "HKEY_USERS";
    if (upper == "HKCR") return "HKEY_CLASSES_ROOT";
    return upper;
}

bool KnownRoot(const std::string& root) {
    return root == "HKEY_LOCAL_MACHINE" || root == "HKEY_CURRENT_USER" || root == "HKEY_USERS" ||
           root == "HKEY_CLASSES_ROOT" || root == "HKEY_CURRENT_CONFIG";
}

// A value's name as a message names it: "Name" or @ for the default value.
std::string Setting(const std::string& valueName) { return valueName.empty() ? "@" : Quote(valueName); }

std::string NormaliseKeyPath(const std::string& path) {
    std::vector<std::string> parts = SplitKeyPath(path);
    if (parts.empty()) return "";
    parts[0] = CanonicalRoot(parts[0]);
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "\\") + p;
    return out;
}

// Counts UTF-16 units, not bytes or characters: é is two bytes in UTF-8 but counts as one, and an
// emoji outside the basic plane counts as two.
size_t Utf16Length(const std::string& utf8) { return ConvertFromUtf8(utf8, "UTF-16LE").size() / 2; }

}  // namespace

// Returns an empty string when the path is acceptable, otherwise words that fit into a message.
// The hive is not counted as a level, hence the one extra part allowed.
std::string RegStore::KeyPathProblem(const std::string& path) {
    const std::vector<std::string> parts = SplitKeyPath(path);
    if (parts.size() > kMaxKeyDepth + 1) return "more than " + std::to_string(kMaxKeyDepth) + " levels deep";
    for (const std::string& part : parts) {
        if (Utf16Length(part) > kMaxKeyNameLength) {
            return "a key name longer than " + std::to_string(kMaxKeyNameLength) + " characters";
        }
    }
    return "";
}

std::string RegStore::ValueNameProblem(const std::string& name) {
    if (Utf16Length(name) <= kMaxValueNameLength) return "";
    return "a value name longer than " + std::to_string(kMaxValueNameLength) + " characters";
}

// Two names that differ only in ASCII case are equivalent under this order, so a map using it
// holds one entry for both.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return LowerAscii(a) < LowerAscii(b);
}

RawValue* RegNode::FindValue(const std::string& valueName) {
    for (auto& [name, value] : values) {
        if (EqualsNoCase(name, valueName)) return &value;
    }
    return nullptr;
}

RegStore::RegStore() : root_(std::make_unique<RegNode>()) {}

RegNode* RegStore::Find(const std::string& path) {
    RegNode* node = root_.get();
    std::vector<std::string> parts = SplitKeyPath(NormaliseKeyPath(path));
    if (parts.empty()) return nullptr;
    for (const std::string& part : parts) {
        auto it = node->children.find(part);
        if (it == node->children.end()) {
            // A known hive is made on first lookup, so in an empty store Find("HKCU") returns a
            // node while Find("HKCU\\Software") returns null. Only a hive is made this way; a
            // missing key below it stays missing.
            if (node == root_.get() && KnownRoot(part)) {
                node = Create(part);
                continue;
            }
            return nullptr;
        }
        node = it->second.get();
    }
    return node;
}

RegNode* RegStore::Create(const std::string& path) {
    RegNode* node = root_.get();
    std::vector<std::string> parts = SplitKeyPath(NormaliseKeyPath(path));
    // All checks come before the loop, so a refused path leaves no partly built chain of keys.
    if (parts.empty() || !KnownRoot(parts[0]) || !KeyPathProblem(path).empty()) return nullptr;
    for (const std::string& part : parts) {
        // Missing levels are added on the way down. A node that already exists is reused with its
        // values, its children and the name it was first given.
        auto& slot = node->children[part];
        if (!slot) {
            slot = std::make_unique<RegNode>();
            slot->name = part;
        }
        node = slot.get();
    }
    return node;
}

bool RegStore::Delete(const std::string& path) {
    std::vector<std::string> parts = SplitKeyPath(NormaliseKeyPath(path));
    // A hive cannot be deleted: a path needs at least one key below it.
    if (parts.size() < 2) return false;
    std::string parentPath;
    for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += (i ? "\\" : "") + parts[i];
    RegNode* parent = Find(parentPath);
    if (parent == nullptr) return false;
    // The parent owns its children, so this removes the whole subtree, and pointers obtained
    // earlier from Find or Create to nodes in it become invalid.
    return parent->children.erase(parts.back()) > 0;
}

// Creates the key when it is missing. A bad path or an overlong name is dropped without a report,
// so a caller that wants a message must check first with KeyPathProblem and ValueNameProblem, as
// Import does.
void RegStore::SetValue(const std::string& path, const std::string& name, RawValue value) {
    RegNode* node = Create(path);
    if (node == nullptr || !ValueNameProblem(name).empty()) return;
    // Replacing keeps the value's position and the spelling of its name; a new value goes to the
    // end, and Export writes the values in that order.
    if (RawValue* existing = node->FindValue(name)) {
        *existing = std::move(value);
    } else {
        node->values.emplace_back(name, std::move(value));
    }
}

bool RegStore::DeleteValue(const std::string& path, const std::string& name) {
    RegNode* node = Find(path);
    if (node == nullptr) return false;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (EqualsNoCase(it->first, name)) {
            node->values.erase(it);
            return true;
        }
    }
    return false;
}

// HKEY_LOCAL_MACHINE\SOFTWARE\Demo becomes HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Demo; a path
// already under that node, or outside SOFTWARE, is returned unchanged. Only the full hive name is
// recognised, which is why Import normalises a key before redirecting it.
std::string Wow64KeyPath(const std::string& path) {
    const std::string root = "HKEY_LOCAL_MACHINE\\SOFTWARE";
    const std::string lower = LowerAscii(path);
    // The character after the prefix must be a backslash or the end, otherwise a key such as
    // SOFTWARE2 would be redirected too.
    const bool software = lower.rfind(LowerAscii(root), 0) == 0 && (path.size() == root.size() || path[root.size()] == '\\');
    const std::string redirected = LowerAscii(root) + "\\wow6432node";
    const bool alreadyThere = lower.rfind(redirected, 0) == 0 && (path.size() == redirected.size() || path[redirected.size()] == '\\');
    if (!software || alreadyThere) return path;
    return path.substr(0, root.size()) + "\\WOW6432Node" + path.substr(root.size());
}

// Changes are applied as the lines are read, so after a failure the store keeps everything before
// the line at fault. With view32 set, every key named in the text, deleted ones included, goes
// through Wow64KeyPath.
bool RegStore::Import(const std::string& text, const std::string& ansiEncoding, std::string& error, bool view32) {
    auto landing = [view32](const std::string& key) { return view32 ? Wow64KeyPath(key) : key; };
    std::vector<std::string> lines = LogicalLines(text);
    size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty()) ++first;
    if (first == lines.size()) {
        error = "empty registry file";
        return false;
    }
    std::string header = Trim(lines[first]);
    bool unicode;
    if (header == "Windows Registry Editor Version 5.00") {
        unicode = true;
    } else if (header == "REGEDIT4") {
        unicode = false;
    } else {
        error = "not a registry file: " + header;
        return false;
    }
    std::string key;
    bool skipKey = false;
    for (size_t i = first + 1; i < lines.size(); ++i) {
        std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                error = "line " + std::to_string(i + 1) + ": unclosed key";
                return false;
            }
            std::string name = line.substr(1, line.size() - 2);
            if (!name.empty() && name[0] == '-') {
                Delete(landing(NormaliseKeyPath(name.substr(1))));
                // Value lines after a [-key] header belong to no key; without this they would land
                // in the key opened before it.
                skipKey = true;
                continue;
            }
            key = landing(NormaliseKeyPath(name));
            if (const std::string problem = KeyPathProblem(key); !problem.empty()) {
                error = "line " + std::to_string(i + 1) + ": key with " + problem;
                return false;
            }
            // Create returns null for an unknown hive, so that section's values are passed over
            // without failing the import.
            skipKey = Create(key) == nullptr;
            continue;
        }
        if (key.empty() || skipKey) continue;
        std::string valueName;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!ReadQuoted(line, pos, valueName)) {
            error = "line " + std::to_string(i + 1) + ": bad value name";
            return false;
        }
        if (const std::string problem = ValueNameProblem(valueName); !problem.empty()) {
            error = "line " + std::to_string(i + 1) + ": " + problem;
            return false;
        }
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size() || line[pos] != '=') {
            error = "line " + std::to_string(i + 1) + ": missing '='";
            return false;
        }
        std::string data = Trim(line.substr(pos + 1));
        RawValue value;
        // Only a bare dash deletes; "-" in quotes is an ordinary string.
        if (data == "-") {
            DeleteValue(key, valueName);
            continue;
        }
        if (!data.empty() && data[0] == '"') {
            size_t p = 0;
            std::string s;
            if (!ReadQuoted(data, p, s)) {
                error = "line " + std::to_string(i + 1) + ": unclosed string";
                return false;
            }
            // Quoted strings are taken as UTF-8 under either header; ansiEncoding matters only for
            // the hex string types further down.
            value = {regtype::Sz, Utf8ToRegString(s)};
        } else if (LowerAscii(data).rfind("dword:", 0) == 0) {
            std::optional<uint64_t> number = ParseUnsigned(Trim(data.substr(6)), 16, UINT32_MAX);
            if (!number) {
                error = "line " + std::to_string(i + 1) + ": " + Setting(valueName) + ": not a dword of up to 8 hex digits";
                return false;
            }
            const uint32_t n = static_cast<uint32_t>(*number);
            std::string bytes;
            // Low byte first, the order ValueText reads back: dword:12 is stored as 12 00 00 00.
            for (int b = 0; b < 4; ++b) bytes += static_cast<char>((n >> (8 * b)) & 0xFF);
            value = {regtype::Dword, bytes};
        } else if (LowerAscii(data).rfind("hex", 0) == 0) {
            size_t colon = data.find(':');
            if (colon == std::string::npos) {
                error = "line " + std::to_string(i + 1) + ": bad hex value";
                return false;
            }
            std::string kind = data.substr(3, colon - 3);
            uint32_t type = regtype::Binary;
            // hex(7): leaves (7) as the kind, giving type 7, while plain hex: leaves it empty and
            // stays binary. Empty brackets are too short for this test and fail below.
            if (kind.size() >= 3 && kind.front() == '(' && kind.back() == ')') {
                std::optional<uint64_t> number = ParseUnsigned(kind.substr(1, kind.size() - 2), 16, UINT32_MAX);
                if (!number) {
                    error = "line " + std::to_string(i + 1) + ": " + Setting(valueName) + ": bad value type " + kind;
                    return false;
                }
                type = static_cast<uint32_t>(*number);
            } else if (!kind.empty()) {
                error = "line " + std::to_string(i + 1) + ": " + Setting(valueName) + ": bad value type " + kind;
                return false;
            }
            std::string bytes;
            if (!ParseHexBytes(data.substr(colon + 1), bytes)) {
                error = "line " + std::to_string(i + 1) + ": " + Setting(valueName) + ": bad hex bytes";
                return false;
            }
            // REGEDIT4 keeps string data in the ANSI code page; the registry holds UTF-16.
            if (!unicode && (type == regtype::ExpandSz || type == regtype::MultiSz)) {
                std::string ansi = bytes;
                std::string utf8 = DecodeToUtf8(ansi, ansiEncoding);
                std::string wide = ConvertFromUtf8(utf8, "UTF-16LE");
                bytes = wide;
            }
            value = {type, bytes};
        } else {
            error = "line " + std::to_string(i + 1) + ": unknown value data";
            return false;
        }
        SetValue(key, valueName, std::move(value));
    }
    return true;
}

// The version 5.00 header is written whichever header was imported, because string data is held as
// UTF-16.
std::string RegStore::Export() const {
    std::ostringstream out;
    out << "Windows Registry Editor Version 5.00\r\n";
    ExportNode(*root_, "", out);
    out << "\r\n";
    return out.str();
}

std::string Utf8ToRegString(const std::string& utf8) {
    return ConvertFromUtf8(utf8, "UTF-16LE") + std::string(2, '\0');
}

std::string RegStringToUtf8(const std::string& data) {
    std::string wide = data;
    // Cut at the first UTF-16 null, as a reader of a REG_SZ does.
    for (size_t i = 0; i + 1 < wide.size(); i += 2) {
        // Stepping two bytes at a time keeps the test on whole units: in 61 00 00 01 the two
        // middle zeros belong to different characters and do not end the string.
        if (wide[i] == '\0' && wide[i + 1] == '\0') {
            wide.resize(i);
            break;
        }
    }
    // An odd last byte is half a unit and is dropped before decoding.
    if (wide.size() % 2) wide.pop_back();
    return DecodeToUtf8(wide, "UTF-16LE");
}

// Each line gets its own null and the list one more: "a" and "b" become a, null, b, null, null in
// UTF-16 units. An empty list is a single null.
std::string Utf8ToRegMulti(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += ConvertFromUtf8(line, "UTF-16LE") + std::string(2, '\0');
    return out + std::string(2, '\0');
}

std::vector<std::string> RegMultiToUtf8(const std::string& data) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        if (data[i] == '\0' && data[i + 1] == '\0') {
            // A null with nothing gathered before it is an empty string, which marks the end of
            // the list; data after it is not read.
            if (current.empty()) break;
            lines.push_back(DecodeToUtf8(current, "UTF-16LE"));
            current.clear();
        } else {
            current += data.substr(i, 2);
        }
    }
    // Data without a closing null still yields its last string.
    if (!current.empty()) lines.push_back(DecodeToUtf8(current, "UTF-16LE"));
    return lines;
}

}  // namespace talvona::sim
