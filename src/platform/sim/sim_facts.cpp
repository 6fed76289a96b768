// machine.ini: read in its code page, and every number in it checked at start, so that a malformed fact
// stops the run with the file, the line and the setting instead of surfacing later.
#include "platform/sim/sim_platform.h"

#include <filesystem>

#include "platform/sim/codepage.h"
#include "platform/sim/host_files.h"
#include "platform/sim/operator_script.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace talvona::sim {

std::optional<std::vector<uint32_t>> ParseDottedNumbers(const std::string& text, size_t minParts, size_t maxParts) {
    std::vector<uint32_t> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // Without a further dot the part runs to the end of the text, and the loop ends after
        // storing it.
        auto number = ParseUnsigned(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start), 10,
                                    UINT32_MAX);
        if (!number) return std::nullopt;
        parts.push_back(static_cast<uint32_t>(*number));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() < minParts || parts.size() > maxParts) return std::nullopt;
    return parts;
}

// The code page needed to decode machine.ini is itself written in machine.ini. The bytes are
// therefore decoded as CP949 first, just to read that setting, and decoded again from the raw
// bytes when it names another page.
void SimPlatform::LoadMachine() {
    const fs::path file = fs::path(pc_) / "machine.ini";
    auto bytes = ReadHostFile(file);
    if (!bytes) throw SetupError("cannot read " + file.string());
    machine_ = IniText(DecodeText(*bytes, "CP949"));
    const std::string codePage = Fact("Windows", "CodePage", "949");
    // This must come before the second decoding, which relies on a known encoding. FactError can
    // already name the line here because machine_ holds the first decoding.
    if (!ParseUnsigned(codePage, 10, UINT16_MAX) || !KnownEncoding("CP" + codePage)) {
        throw FactError("Windows", "CodePage", "not a code page");
    }
    // Text that is not UTF-8 is in the PC's own code page.
    if (codePage != "949") machine_ = IniText(DecodeText(*bytes, "CP" + codePage));
}

// Builds the error without throwing it, so callers write "throw FactError(...)". The message
// quotes the value as it stands in machine_, so it needs machine.ini to be loaded.
SetupError SimPlatform::FactError(const std::string& section, const std::string& key, const std::string& problem) const {
    return SetupError((fs::path(pc_) / "machine.ini").string() + " line " + std::to_string(machine_.Line(section, key)) +
                      ": [" + section + "] " + key + "=" + machine_.Get(section, key) + ": " + problem);
}

// A missing or empty setting yields the fallback, which is not checked against maximum. A setting
// that is present but malformed or too large throws rather than falling back.
uint64_t SimPlatform::FactNumber(const std::string& section, const std::string& key, uint64_t fallback, int base,
                                 uint64_t maximum) const {
    if (Fact(section, key, "").empty()) return fallback;
    auto number = ParseUnsigned(Fact(section, key, ""), base, maximum);
    if (!number) throw FactError(section, key, "not a number up to " + std::to_string(maximum));
    return *number;
}

// The FactNumber results are dropped on purpose: the calls matter only for the error they throw.
// The ranges and bases here have to agree with those used where the facts are read later, or a bad
// value could pass this check.
void SimPlatform::CheckFacts() const {
    for (const char* key : {"ServicePack", "ProductType", "PlatformId"}) FactNumber("Windows", key, 0, 10, UINT32_MAX);
    FactNumber("Windows", "SuiteMask", 0, 0, UINT32_MAX);
    FactNumber("Windows", "Language", 0, 0, UINT16_MAX);
    for (const char* key : {"Version", "ReportedVersion"}) {
        // The default "10.0" satisfies the check, so a missing version is accepted, as is "none"
        // in any case.
        const std::string version = Fact("Windows", key, "10.0");
        if (LowerAscii(version) != "none" && !ParseDottedNumbers(version, 2, 3)) {
            throw FactError("Windows", key, "not a version major.minor[.build]");
        }
    }
    for (const auto& [drive, description] : machine_.Section("Drives")) {
        std::vector<std::string> words;
        // The free-bytes word may be left out or given as "-"; otherwise it must be a number that
        // fits a signed 64-bit integer.
        if (!SplitWords(description, words) || (words.size() > 1 && words[1] != "-" && !ParseUnsigned(words[1], 10, INT64_MAX))) {
            throw FactError("Drives", drive, "not \"type free-bytes\"");
        }
    }
    for (const auto& [file, version] : machine_.Section("FileVersions")) {
        if (LowerAscii(version) != "none" && !ParseDottedNumbers(version, 2, 4)) {
            throw FactError("FileVersions", file, "not a version a.b.c.d");
        }
    }
    for (const auto& [file, description] : machine_.Section("CollectedFiles")) {
        std::vector<std::string> words;
        // The digest must be 64 hex digits, two for each of the 32 bytes of a SHA-256. FileSha256
        // hands this text out as a file's digest without checking it again. The size test comes
        // before words[1] is touched, so a short entry is refused without reading past the vector.
        const bool digest = SplitWords(description, words) && words.size() == 2 && words[1].size() == 64 &&
                            words[1].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!digest || !ParseUnsigned(words[0], 10, INT64_MAX)) throw FactError("CollectedFiles", file, "not \"size sha256\"");
    }
}

}  // namespace talvona::sim
