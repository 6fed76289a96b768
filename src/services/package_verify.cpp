// The signed update server: the maker's digest list and detached signatures, checked before anything
// downloaded takes its place. Without a maker's key downloads are taken as they come, as before.
#include "product/product.h"
#include "services/downloader.h"
#include "services/package_signing.h"
#include "base/text.h"

namespace talvona {
namespace {

const char* CheckText(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Valid: return "서명이 맞습니다";
        case SignatureCheck::Mismatch: return "서명이 제작사 키로 만든 서명과 맞지 않습니다";
        case SignatureCheck::Unreadable: return "파일을 읽을 수 없습니다";
        case SignatureCheck::KeyUnusable: return "제작사 공개 키(UpdatePublicKey)를 쓸 수 없습니다";
    }
    return "";
}

std::optional<uint32_t> AcceptedSerial(Platform& os) {
    const std::optional<RegValue> value = os.ReadValue(kProductRegistryKey, kAcceptedSerialValue);
    if (!value || value->type != RegType::Dword) return std::nullopt;
    return value->number;
}

// True when the serial is kept (or a higher one already was); false with the system's text in failure.
bool RememberSerial(Platform& os, uint32_t serial, std::string& failure) {
    const std::optional<uint32_t> accepted = AcceptedSerial(os);
    if (accepted && *accepted >= serial) return true;
    if (os.CreateKey(kProductRegistryKey) && os.WriteValue(kProductRegistryKey, kAcceptedSerialValue, RegValue::Dword(serial))) return true;
    failure = os.SystemMessage(os.LastError());
    return false;
}

}  // namespace

std::string Downloader::UpdateKey() {
    if (Config.UpdatePublicKey.empty()) return "";
    return PublicKeyFromSetting(Config.UpdatePublicKey).value_or("");
}

// Settles once whether downloads can be checked, and remembers the outcome: MakerDigests after
// success, DigestListRefused after failure. Later calls answer from these without fetching again,
// so one failed check stops the downloads of the whole run. folder must end in its separator,
// since the file names are appended directly.
bool Downloader::PrepareDownloadCheck(const std::string& stepName, const std::string& folder) {
    // The list and its signature pass while they are being fetched themselves, as no digests exist
    // yet to check them against.
    if (FetchingSignatureFiles || MakerDigests) return true;
    const std::string logStep = stepName + "-Signature";
    if (DigestListRefused) {
        WriteLog(logStep, FormatText("%s 파일을 확인하지 못해 이 실행에서는 어떤 파일도 받지 않습니다.", {kDigestListName}), true);
        Os().SetLastError(winerr::InvalidData);
        return false;
    }
    const std::string key = UpdateKey();
    if (key.empty()) {
        if (!UnverifiedLogged) WriteLog(logStep, "제작사 공개 키가 설정되지 않아 받은 파일의 서명을 확인하지 않습니다.", false);
        UnverifiedLogged = true;
        return true;
    }
    const std::string list = folder + kDigestListName;
    const std::string signature = list + kSignatureSuffix;
    {
        // The flag covers just these two downloads. The block's end clears it, also on the early
        // return, so later files are checked again.
        ScopedFlag unlisted(FetchingSignatureFiles);
        if (!HTTPDownloadFile(stepName, "", kDigestListName, false, "", folder) ||
            !HTTPDownloadFile(stepName, "", std::string(kDigestListName) + kSignatureSuffix, false, "", folder)) {
            WriteLog(logStep, FormatText("%s 파일이나 그 서명을 받지 못했습니다.", {kDigestListName}), true);
            DigestListRefused = true;
            return false;
        }
    }
    const SignatureCheck check = Os().VerifyFileSignature(list, Os().ReadFileBytes(signature).value_or(""), key);
    std::vector<std::string> problems;
    // The list is parsed before the signature's verdict is looked at, so the log names its
    // malformed lines as well. Serial and expiry are judged only for a list with a valid signature
    // and no other problem.
    const DigestList digests = ParseDigestList(Os().ReadFileBytes(list).value_or(""), kDigestListName, problems);
    if (check != SignatureCheck::Valid) {
        // Put in front so that the log names the signature before the faults of single lines.
        problems.insert(problems.begin(), FormatText("%s: %s", {list, CheckText(check)}));
    } else if (problems.empty()) {
        if (const std::string refusal = DigestListRefusal(digests, Os().Now(), AcceptedSerial(Os())); !refusal.empty()) {
            problems.push_back(list + ": " + refusal);
        }
    }
    if (!problems.empty()) {
        for (const std::string& problem : problems) WriteLog(logStep, problem, true);
        Os().DeleteFile(list);
        DigestListRefused = true;
        // Set after logging and deleting, so that this is the error left for the caller.
        Os().SetLastError(winerr::InvalidData);
        return false;
    }
    // The serial is certain to be present, since ParseDigestList reports a missing one and
    // problems is empty here. Failing to store it is logged as an error but doesn't hold up the
    // downloads.
    if (std::string failure; !RememberSerial(Os(), *digests.serial, failure)) {
        WriteLog(logStep, FormatText("받아들인 목록 일련번호 %s를 기록하지 못했습니다.\r", {std::to_string(*digests.serial)}) + failure,
                 true);
    }
    WriteLog(logStep, FormatText("%s: 제작사 서명을 확인했습니다(파일 %s개, 일련번호 %s).",
                                 {list, std::to_string(digests.digestByPath.size()), std::to_string(*digests.serial)}),
             false);
    // From here on DownloadMatchesDigest compares files; until this is set it lets them pass.
    MakerDigests = digests;
    return true;
}

bool Downloader::DownloadMatchesDigest(const std::string& stepName, const std::string& folderUrl,
                                       const std::string& entry, const std::string& file) {
    if (FetchingSignatureFiles || !MakerDigests) return true;
    const std::string path = DigestListPath(Config.UpdateBaseUrl, folderUrl, entry);
    // A folder outside the update root has no path in the list, so its files count as unlisted and
    // are refused.
    const std::optional<std::string> listed = path.empty() ? std::nullopt : MakerDigests->Find(path);
    const std::optional<std::string> actual = Os().FileSha256(file);
    // The comparison is exact and the listed digests are lower-case, so FileSha256 has to deliver
    // lower-case digits too.
    if (listed && actual && *listed == *actual) return true;
    // An empty step name asks for the answer alone, without a log entry.
    if (stepName.empty()) return false;
    const std::string why = !listed ? FormatText("%s 목록에 없는 파일입니다", {kDigestListName})
                            : !actual ? Os().SystemMessage(Os().LastError())
                                      : FormatText("SHA-256이 목록(%s)과 다릅니다(%s)", {*listed, *actual});
    WriteLog(stepName + "-Signature", FormatText("%s(%s): %s", {entry, path.empty() ? folderUrl + entry : path, why}), true);
    return false;
}

// Expects the preset to lie in SourceFolder already and fetches only its signature. The preset is
// checked by its own signature, not through the digest list, and is deleted when that check fails,
// so no later step can read it.
bool Downloader::ServerPresetSigned(const std::string& stepName) {
    const std::string key = UpdateKey();
    if (key.empty()) return true;
    const std::string preset = SourceFolder + kPresetFileName;
    const std::string signatureEntry = std::string(kPresetFileName) + kSignatureSuffix;
    bool fetched = false;
    {
        ScopedFlag unlisted(FetchingSignatureFiles);
        fetched = HTTPDownloadFile(stepName, "", signatureEntry, false, "", SourceFolder);
    }
    // A signature that could not be fetched counts as a mismatch, so both failures share the path
    // below; fetched then picks the message.
    const SignatureCheck check = fetched ? Os().VerifyFileSignature(preset, Os().ReadFileBytes(SourceFolder + signatureEntry).value_or(""), key)
                                         : SignatureCheck::Mismatch;
    if (check == SignatureCheck::Valid) return true;
    WriteLog(stepName + "-Signature",
             FormatText("%s: %s", {preset, fetched ? CheckText(check) : "서명 파일(" + signatureEntry + ")을 받지 못했습니다"}), true);
    Os().DeleteFile(preset);
    return false;
}

}  // namespace talvona
