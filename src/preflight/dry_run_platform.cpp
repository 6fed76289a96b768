// The dry run's effects that are neither files nor registry values: programs, registrations, fonts,
// windows, SQL, downloads and the restart, noted instead of done; and the boxes the run would show.
#include "preflight/dry_run_platform.h"

#include <utility>

#include "base/log_line.h"
#include "services/package_signing.h"
#include "base/text.h"

namespace talvona {
namespace {

// Files the run reads to decide what to do: fetched for real, into the overlay. Every other file is a
// package, whose size the server announces and whose bytes a preflight does not fetch.
bool ManifestName(const std::string& url) {
    std::string name = LowerAscii(url.substr(url.rfind('/') + 1));
    name = name.substr(0, name.find('?'));
    for (const char* ending : {".ini", ".sig", ".sha256"}) {
        const std::string e = ending;
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// The digest a maker's list gives for the file at a URL: the list's paths are relative to the server's
// base, so the URL ends with one of them.
std::optional<std::string> ListedDigest(const std::string& list, const std::string& url) {
    const std::string lowerUrl = LowerAscii(url);
    for (const std::string& raw : SplitLines(list)) {
        const std::string line = Trim(raw);
        const size_t gap = line.find(' ');
        if (line.empty() || line[0] == '#' || gap == std::string::npos) continue;
        std::string path = Trim(line.substr(gap));
        if (!path.empty() && path[0] == '*') path.erase(0, 1);
        path = LowerAscii(path);
        if (!path.empty() && lowerUrl.size() > path.size() &&
            lowerUrl.compare(lowerUrl.size() - path.size(), path.size(), path) == 0 &&
            lowerUrl[lowerUrl.size() - path.size() - 1] == '/') {
            return LowerAscii(line.substr(0, gap));
        }
    }
    return std::nullopt;
}

}  // namespace

DryRunPlatform::DryRunPlatform(Platform& inner, std::string commandLine, std::string scratchFile)
    : ForwardingPlatform(inner), commandLine_(std::move(commandLine)), scratchFile_(std::move(scratchFile)) {}

std::string DryRunPlatform::Masked(std::string text) const { return MaskSecrets(std::move(text), secrets_); }

void DryRunPlatform::RegisterSecret(const std::string& value) {
    if (!value.empty()) secrets_.push_back(value);
    inner_.RegisterSecret(value);
}

void DryRunPlatform::NoteBoxes(const std::string& path, const std::string& bytes) {
    const std::string name = LowerAscii(ExtractFileName(path));
    if (name.rfind("setup_", 0) != 0 || !EqualsNoCase(ExtractFileName(ExcludeBackslash(ExtractFilePath(path))), "Log")) return;
    // One entry per append: "Msg|Err <date> <step, padded> message", further lines of the message after it.
    const std::vector<std::string> lines = SplitLines(inner_.FromAnsi(bytes));
    if (lines.empty()) return;
    const std::string& first = lines[0];
    const size_t open = first.find('<'), close = first.find("> ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string step = Trim(first.substr(open + 1, close - open - 1));
    for (const char* kind : {"MsgBox", "ErrBox", "AskBox"}) {
        const std::string suffix = std::string("-") + kind;
        if (step.size() <= suffix.size() || step.compare(step.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        std::string text = first.substr(close + 2);
        for (size_t i = 1; i < lines.size(); ++i) text += "\r" + lines[i];
        // The answer an unattended run took is logged under the question's step: not a box of its own.
        if (text.rfind("unattended answer:", 0) == 0 || text.rfind("unattended run:", 0) == 0) return;
        boxes_.push_back({kind, step.substr(0, step.size() - suffix.size()), text});
    }
}

template <typename Result, typename Action>
Result DryRunPlatform::WithScratchCopy(const std::string& bytes, Result failure, Action action) {
    if (scratchFile_.empty() || !inner_.WriteFileBytes(scratchFile_, bytes)) return failure;
    Result result = action(scratchFile_);
    inner_.DeleteFile(scratchFile_);
    return result;
}

bool DryRunPlatform::MessageBox(const std::string& text, const std::string&, BoxKind kind) {
    boxes_.push_back({kind == BoxKind::Error ? "ErrBox" : kind == BoxKind::Question ? "AskBox" : "MsgBox", "", text});
    return false;
}

HttpResponse DryRunPlatform::HttpGet(const std::string& url, const HttpOptions& options, const std::string& bodyFile,
                                     const HttpProgress& progress) {
    if (ManifestName(url)) {
        HttpOptions whole = options;
        whole.resumeFrom = 0;
        whole.ifRange.clear();
        HttpResponse response = scratchFile_.empty() ? HttpResponse{} : inner_.HttpGet(url, whole, scratchFile_, progress);
        if (scratchFile_.empty()) response.error = "no place for the download";
        const std::optional<std::string> bytes = inner_.ReadFileBytes(scratchFile_);
        inner_.DeleteFile(scratchFile_);
        if (ParentReady(bodyFile)) {
            OverlayFile file;
            file.bytes = bytes.value_or("");
            PutFile(bodyFile, file);
        }
        return response;
    }
    HttpOptions headOptions;
    headOptions.connectTimeoutMs = options.connectTimeoutMs;
    headOptions.readTimeoutMs = options.readTimeoutMs;
    headOptions.followRedirects = false;
    HttpResponse head = inner_.HttpHead(url, headOptions);
    if (!head.Ok() || !ParentReady(bodyFile)) return head;
    OverlayFile file;
    file.placeholder = true;
    file.size = head.contentLength < 0 ? 0 : head.contentLength;
    file.url = url;
    PutFile(bodyFile, file);
    actions_.push_back({PredictedAction::Kind::Download, url, std::to_string(file.size)});
    head.received = file.size;
    if (progress) progress(file.size);
    return head;
}

std::optional<std::string> DryRunPlatform::FileSha256(const std::string& path) {
    const OverlayFile* file = Overlaid(path);
    if (file == nullptr || !file->exists) return file == nullptr && !UnderRemovedFolder(path) ? inner_.FileSha256(path) : std::nullopt;
    if (!file->placeholder) {
        return WithScratchCopy<std::optional<std::string>>(file->bytes, std::nullopt,
                                                           [this](const std::string& scratch) { return inner_.FileSha256(scratch); });
    }
    // A package that was not fetched is taken to be what the maker's list says it is.
    for (const auto& [key, other] : files_) {
        if (other.exists && !other.placeholder && EqualsNoCase(ExtractFileName(other.path), kDigestListName)) {
            if (std::optional<std::string> digest = ListedDigest(other.bytes, file->url)) return digest;
        }
    }
    inner_.SetLastError(winerr::InvalidData);
    return std::nullopt;
}

SignatureCheck DryRunPlatform::VerifyFileSignature(const std::string& path, const std::string& signature,
                                                   const std::string& publicKeyDer) {
    const OverlayFile* file = Overlaid(path);
    if (file == nullptr) return inner_.VerifyFileSignature(path, signature, publicKeyDer);
    if (!file->exists) return SignatureCheck::Unreadable;
    return WithScratchCopy(file->bytes, SignatureCheck::Unreadable, [&](const std::string& scratch) {
        return inner_.VerifyFileSignature(scratch, signature, publicKeyDer);
    });
}

std::optional<ProcessHandle> DryRunPlatform::ShellOpen(const std::string& file, const std::string& parameters, bool show,
                                                       const std::string&) {
    actions_.push_back({PredictedAction::Kind::Program, file, Masked(parameters), show});
    inner_.SetLastError(winerr::Success);
    return ++nextProcess_;
}

std::optional<std::string> DryRunPlatform::RunForOutput(const std::string& file, const std::string& parameters) {
    // Every run is a program the report lists, 7-Zip's listing of an archive too; only the listing is
    // made for real, as it only reads the archive.
    actions_.push_back({PredictedAction::Kind::Program, file, Masked(parameters), false});
    const std::vector<std::string> args = SplitQuotedArguments(parameters);
    const bool listing = EqualsNoCase(ExtractFileName(file), "7za.exe") && !args.empty() && EqualsNoCase(args[0], "l");
    if (!listing) return std::string();
    const OverlayFile* program = Overlaid(file);
    const OverlayFile* archive = Overlaid(args.back());
    // The content of an archive that was not downloaded is not known: it is listed as empty, so that
    // the run goes on as far as the rest of it can be told (the report says so).
    if ((program != nullptr && program->placeholder) || (archive != nullptr && archive->placeholder)) {
        inner_.SetLastError(winerr::Success);
        return std::string("Path = ") + args.back() + "\r\nType = 7z\r\n\r\n----------\r\n";
    }
    return inner_.RunForOutput(file, parameters);
}

bool DryRunPlatform::SendQueryEndSession(WindowHandle window, int) {
    actions_.push_back({PredictedAction::Kind::WindowClosed, std::to_string(window), ""});
    return true;
}

void DryRunPlatform::RegisterComLibrary(const std::string& file) {
    actions_.push_back({PredictedAction::Kind::ControlRegistered, file, ""});
}

bool DryRunPlatform::UnregisterComLibrary(const std::string& file) {
    actions_.push_back({PredictedAction::Kind::ControlUnregistered, file, ""});
    return true;
}

int DryRunPlatform::AddFontResource(const std::string& fontFile) {
    actions_.push_back({PredictedAction::Kind::Font, fontFile, ""});
    return 1;
}

bool DryRunPlatform::RequestRestart() {
    restart_ = true;
    return true;
}

bool DryRunPlatform::DeleteAtRestart(const std::string& path) {
    actions_.push_back({PredictedAction::Kind::DeleteAtRestart, path, ""});
    return true;
}

void DryRunPlatform::DbOpen(const DbConnectionSettings& settings) {
    dbDatabase_ = settings.database.empty() ? "master" : settings.database;
    actions_.push_back({PredictedAction::Kind::Sql, settings.server + "\\" + dbDatabase_, "연결"});
}

void DryRunPlatform::DbExecute(const std::string&) {
    // The statements may carry a password: the prediction says only that the server would be changed.
    actions_.push_back({PredictedAction::Kind::Sql, DbDatabase(), ""});
}

}  // namespace talvona
