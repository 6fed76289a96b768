// The self-update check: an old copy of the setup is told to fetch the new one and ends.
#include "inspect/self_update.h"

#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kVersionFile = "SetupVersion.ini";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

std::optional<std::vector<uint32_t>> ParseSetupVersion(const std::string& text) {
    std::string t = text;
    // The mark is recognised only at the very start, so it has to go before blanks are trimmed;
    // its UTF-8 form is three bytes.
    if (t.rfind(kUtf8Bom, 0) == 0) t.erase(0, 3);
    t = Trim(t);
    std::vector<uint32_t> numbers;
    size_t start = 0;
    // One pass per part between dots: "2025.03.14.7" gives 2025, 3, 14 and 7. After a trailing
    // dot, start equals the text's size, which substr accepts and returns as an empty part.
    while (true) {
        const size_t dot = t.find('.', start);
        const std::string part = t.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The upper limit keeps the narrowing to 32 bits below from changing a number.
        const std::optional<uint64_t> number = ParseUnsigned(part, 10, UINT32_MAX);
        if (!number) return std::nullopt;
        numbers.push_back(static_cast<uint32_t>(*number));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (numbers.size() != 4) return std::nullopt;
    return numbers;
}

bool ServerVersionIsNewer(const std::vector<uint32_t>& server, const std::string& ownVersion) {
    // A program without a version resource (or an unreadable one) is older than any release.
    const std::optional<std::vector<uint32_t>> own = ParseSetupVersion(ownVersion);
    // Vectors compare number by number from the left: 2025.3.14.7 is newer than 2025.3.9.12
    // because 14 exceeds 9. Equal versions are not newer.
    return !own || server > *own;
}

bool SelfUpdateCheck::NewerSetupAnnounced() {
    const std::string step = "SelfUpdate";
    std::string serverLine;
    const std::string file = SourceFolder + kVersionFile;
    // The file is read only after a successful download, so a copy left in SourceFolder by an
    // earlier run is not taken for the server's answer. On failure serverLine stays empty and the
    // result is false.
    if (HTTPDownloadFile(step, Caption, kVersionFile, true, Config.CommonFolderUrl(), SourceFolder) &&
        Os().FileExists(file)) {
        const std::vector<std::string> lines = SplitLines(Os().ReadFileBytes(file).value_or(""));
        if (!lines.empty()) serverLine = lines[0];
    }
    std::optional<std::vector<uint32_t>> server;
    // A blank line or a lone byte-order mark counts as no announcement and skips the log entry
    // that other unparsable text gets.
    if (!Trim(serverLine).empty() && serverLine != kUtf8Bom) {
        server = ParseSetupVersion(serverLine);
        if (!server) {
            WriteLog(step,
                     FormatText("%s 1행 '%s'은(는) 설치 프로그램 버전(예: 2025.03.14.7)이 아니므로 무시합니다.",
                                {file, serverLine}),
                     true);
        }
    }
    // An unparsable server line ends here, before the own version is looked at; otherwise an
    // unreadable own version would make it count as newer.
    if (!server || !ServerVersionIsNewer(*server, ownVersion_)) return false;
    MsgBox(FormatText("%s 새 버전이 등록되었습니다.\r탈보나 홈페이지(%s)에서 새 버전을 다운로드 받은 후 설치 하십시오.",
                      {Caption, Config.HomepageUrl}),
           step);
    return true;
}

}  // namespace talvona
