// The offline bundle: every file the maker listed, fetched and verified into a folder that a dealer
// carries to stores with no usable line.
#include "app/bundle_layout.h"

#include <cstdio>

#include "app/main_form.h"
#include "product/product.h"
#include "services/http_download.h"
#include "services/package_signing.h"
#include "base/text.h"

namespace talvona {
namespace {

constexpr const char* kStep = "Layout";


// Year 2030, month 3, day 7 gives "2030-03-07": ten characters and the terminator, within the
// buffer of 16. snprintf would cut a longer text, not overrun it.
std::string DayText(const LocalTime& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

}  // namespace

// The root must already end with a backslash, since the parts are simply joined: "E:\kit\" gives
// "E:\kit\FTP\Update\", then the product's folder name and "\Setup\".
std::string BundleProductFolder(const std::string& root) {
    return root + FormatText("FTP\\Update\\%s\\Setup\\", {kProductFolderName});
}

std::string BundleBesideProgram(Platform& os) {
    const std::string folder = ExtractFilePath(os.ProgramPath());
    if (folder.empty() || !os.FileExists(BundleProductFolder(IncludeBackslash(folder)) + kDigestListName)) return "";
    return IncludeBackslash(folder);
}

Platform& BundleLayout::Os() { return form_.Os(); }

// Returns false in both cases, so that a caller can fail with "return DownloadFailed(...)". A
// cancelled run gets only a log line; a real failure gets a message box.
bool BundleLayout::DownloadFailed(const std::string& file) {
    if (form_.CancelRequested()) {
        form_.WriteLog(kStep, "작업자가 취소해 오프라인 설치 묶음을 다 만들지 못했습니다.", false);
        return false;
    }
    form_.ErrBox(form_.DownloadFailedMessage(kProductName, file), kStep);
    return false;
}

// The steps depend on each other: the key, the folder, the signed list, the preset, the listed
// files, then the setup. The setup comes last, so a run that fails while fetching has not yet
// copied the program to the root.
bool BundleLayout::Run() {
    // Only the maker's signature makes a bundle worth carrying: without the key nothing could be checked.
    const std::string key = form_.Downloads.UpdateKey();
    if (key.empty()) {
        form_.ErrBox("제작사 공개 키(UpdatePublicKey)가 설정되지 않아 오프라인 설치 묶음을 만들 수 없습니다.\r"
                     "설정 파일의 [Settings] 섹션에 UpdatePublicKey를 지정하십시오.",
                     kStep);
        return false;
    }
    // CanonicalFolder is asked only once the folder has been made, so an empty root stands for the
    // failure of either step.
    const std::optional<std::string> root =
        form_.MakeFolder(kStep, ExcludeBackslash(folder_), "오프라인 설치 묶음") ? form_.CanonicalFolder(folder_) : std::nullopt;
    if (!root) {
        if (Os().DirectoryExists(folder_)) form_.ErrBox(FormatText("오프라인 설치 묶음의 폴더(%s)를 쓸 수 없습니다.", {folder_}), kStep);
        return false;
    }
    root_ = *root;
    form_.WriteLog(kStep, FormatText("오프라인 설치 묶음을 만듭니다: %s (업데이트 서버 %s)", {root_, form_.Config.UpdateBaseUrl}), false);
    const std::string product = BundleProductFolder(root_);
    if (!form_.MakeFolder(kStep, product, kProductName)) return false;
    // The signed list comes first, into the bundle's product folder, where the setup looks for it later.
    if (!form_.Downloads.PrepareDownloadCheck(kStep, product)) return DownloadFailed(kDigestListName);
    if (!FetchSignedPreset(key) || !FetchListedFiles() || !PlaceSetup()) return false;
    const std::optional<LocalTime> expires = form_.Downloads.MakerDigests->expires;
    form_.WriteLog(kStep, FormatText("오프라인 설치 묶음을 만들었습니다: 파일 %s개, %s MB", {std::to_string(files_), MegabytesText(bytes_)}), false);
    form_.MsgBox(FormatText("오프라인 설치 묶음을 만들었습니다.\r%s\r\r파일 %s개, %s MB. 제작사 목록은 %s까지 쓸 수 있습니다.",
                            {root_, std::to_string(files_), MegabytesText(bytes_), expires ? DayText(*expires) : "?"}),
                 kStep);
    return true;
}

// Fetches the preset and then its signature into the product folder, and accepts the pair only
// when the signature is valid for the maker's key.
bool BundleLayout::FetchSignedPreset(const std::string& key) {
    const std::string product = BundleProductFolder(root_);
    const std::string signature = std::string(kPresetFileName) + kSignatureSuffix;
    bool fetched = false;
    {
        // The preset is signed on its own and need not be listed: it is fetched as it is and checked here.
        ScopedFlag unlisted(form_.Downloads.FetchingSignatureFiles);
        fetched = form_.HTTPDownloadFile(kStep, kProductName, kPresetFileName, false, "", product) &&
                  form_.HTTPDownloadFile(kStep, kProductName, signature, false, "", product);
    }
    if (!fetched) return DownloadFailed(kPresetFileName);
    // A signature file that cannot be read is passed on as empty text, and every result other than
    // Valid takes the refusal path below.
    const SignatureCheck check =
        Os().VerifyFileSignature(product + kPresetFileName, Os().ReadFileBytes(product + signature).value_or(""), key);
    if (check == SignatureCheck::Valid) return true;
    form_.WriteLog(kStep + std::string("-Signature"), FormatText("%s: 제작사 서명과 맞지 않습니다", {product + kPresetFileName}), true);
    // The refused preset is removed so that it does not stay behind in the unfinished bundle.
    Os().DeleteFile(product + kPresetFileName);
    form_.ErrBox(FormatText(kUnsignedPresetMessage, {kPresetFileName}), kStep);
    return false;
}

// Walks the signed list in order and stops at the first path that is refused or cannot be fetched.
// Files already placed stay where they are.
bool BundleLayout::FetchListedFiles() {
    const DigestList& list = *form_.Downloads.MakerDigests;
    // All trailing slashes go and one is put back, so a base written with none, one or several
    // joins the list's paths in the same way.
    std::string base = form_.Config.UpdateBaseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += "/";
    const std::string preset = LowerAscii(FormatText("FTP/Update/%s/Setup/", {kProductFolderName}) + kPresetFileName);
    const size_t count = list.paths.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& path = list.paths[i];
        // FetchSignedPreset has already brought this file. It still takes a place in the title's
        // count but not in files_: of 40 listed paths with the preset among them, the title runs
        // to 40/40 and files_ ends at 39.
        if (LowerAscii(path) == preset) continue;
        // A path of the list becomes a path below the bundle's root: no name of it may lead elsewhere.
        if (!SafeLocalFileName(path)) {
            form_.WriteLog(kStep, FormatText("%s: 허용되지 않는 경로입니다: '%s'", {kDigestListName, path}), true);
            form_.ErrBox(FormatText(kDownloadFailedMessage, {kProductName, path}), kStep);
            return false;
        }
        const size_t slash = path.rfind('/');
        // "FTP/Update/a.zip" splits into "FTP/Update/" and "a.zip". A path without a slash has an
        // empty folder part, and its file goes to the root.
        const std::string folderPart = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const std::string name = path.substr(folderPart.size());
        const std::string target = root_ + LocalFilePath(folderPart);
        // The panel's title counts the bundle; its line names the file coming and its own megabytes.
        form_.ProgressTitleLabel.Caption = FormatText("오프라인 설치 묶음을 만드는 중입니다... %s/%s, %s MB",
                                                      {std::to_string(i + 1), std::to_string(count), MegabytesText(bytes_)});
        if (!form_.HTTPDownloadFile(kStep, "", name, true, base + folderPart, target)) return DownloadFailed(path);
        const std::vector<FileEntry> placed = Os().FindFiles(target + name);
        // The size is taken from the file on disk. If the search does not give exactly one entry,
        // the file is still counted but adds no bytes.
        if (placed.size() == 1) bytes_ += static_cast<int64_t>(placed[0].size);
        ++files_;
    }
    return true;
}

// Copies the running program, then writes the settings from the configuration in memory, converted
// to ANSI, instead of copying a settings file.
bool BundleLayout::PlaceSetup() {
    const std::string program = Os().ProgramPath();
    const std::string copy = root_ + ExtractFileName(program);
    // A bundle laid out again from its own setup already holds it.
    if (!EqualsNoCase(program, copy) && !Os().CopyFile(program, copy, false)) {
        // The error code is fetched before anything else, since a later system call could replace
        // it.
        const uint32_t error = Os().LastError();
        form_.ErrBox(FormatText("%s(%s) 파일을 복사하지 못했습니다.\r", {kProductName, copy}) + Os().SystemMessage(error), kStep);
        return false;
    }
    const std::string settings = root_ + kSettingsFileName;
    if (!Os().WriteFileBytes(settings, Os().ToAnsi(form_.Config.FileText()))) {
        const uint32_t error = Os().LastError();
        form_.ErrBox(FormatText("%s(%s) 파일을 복사하지 못했습니다.\r", {kProductName, settings}) + Os().SystemMessage(error), kStep);
        return false;
    }
    return true;
}

// Puts the bundle's folder in place of the update server's address, so it must run before anything
// reads UpdateBaseUrl. Without a bundle the configured address stays.
void TSetupMainForm::UseBundleBesideProgram() {
    const std::string bundle = BundleBesideProgram(Os());
    if (bundle.empty()) return;
    Config.UpdateBaseUrl = bundle;
    WriteLog("FormCreate", FormatText("오프라인 설치 묶음에서 설치합니다: %s", {bundle}), false);
}

// Runs the whole layout within this call, with the window marked busy and the setup button
// disabled, then records the outcome and closes the form.
void TSetupMainForm::MakeOfflineBundle() {
    if (RevealWindow) RevealWindow();
    Busy = true;
    SetupButton.Enabled = false;
    ProgressTitleLabel.Caption = "오프라인 설치 묶음을 만드는 중입니다...";
    ProgressPanel.Visible = true;
    const bool made = BundleLayout(*this, IncludeBackslash(LayoutFolder)).Run();
    Busy = false;
    ProgressPanel.Visible = false;
    // Success is tested first: a cancel that comes too late to stop the layout still counts as
    // Succeeded. Only an unfinished bundle is split into Cancelled and Failed.
    Outcome = made ? RunOutcome::Succeeded : CancelRequested() ? RunOutcome::Cancelled : RunOutcome::Failed;
    Close();
    Terminated = true;
}

}  // namespace talvona
