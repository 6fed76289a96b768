// What the installation tests under Wine share: a platform that records message boxes instead of
// showing them, a fresh folder on the Wine drive, the test update server that scripts/test-wine-install
// started, and a few independent readers of files and the registry to check effects with.
#pragma once

// Before any Windows header (see win32_platform.h).
#include "platform/win32/win32_platform.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace talvona::wine {

// The real Win32 layer, except that a message box is recorded and answered from a queue (No when the
// queue is empty), so that no run waits for a click.
class RecordingPlatform : public Win32Platform {
public:
    struct Box {
        BoxKind kind;
        std::string title;
        std::string text;
    };
    bool MessageBox(const std::string& text, const std::string& title, BoxKind kind) override;
    // Queues the answer of the next question.
    void Answer(bool yes) { answers_.push_back(yes); }
    std::vector<Box> boxes;

private:
    std::deque<bool> answers_;
};

// The boxes as readable lines, for failure messages.
std::string Describe(const std::vector<RecordingPlatform::Box>& boxes);

// A folder of its own on the Wine C: drive (with a Korean name, so that every path crosses the UTF-16
// boundary), removed with its contents when the object goes.
class DriveFolder {
public:
    DriveFolder();
    ~DriveFolder();
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;
    // The folder, ending with a backslash.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The test update server of this run (docs/update-server.md), with a tree of its own for each object:
// BaseUrl() is the server address followed by that tree's name, so that the setup's product and common
// folder URLs land in it.
class TestServer {
public:
    // Nothing, with the reason, when the run did not start a server (TALVONA_TEST_SERVER_URL and
    // TALVONA_TEST_SERVER_DIR unset).
    static std::optional<TestServer> Open(std::string& whyNot);

    std::string BaseUrl() const { return url_ + "/" + tree_; }
    // The same tree from the run's https:// server that presents this certificate ("trusted",
    // "untrusted", "wrong-name", "expired"; scripts/test-wine-install), as https://localhost:PORT/...;
    // nothing when the run started none.
    std::optional<std::string> HttpsBaseUrl(const std::string& certificate) const;
    // The URL of the product folder (FTP/Update/ZentraVelmora/Setup/).
    std::string ProductUrl() const { return BaseUrl() + "/FTP/Update/ZentraVelmora/Setup/"; }
    // Puts a file below the product folder ("Runtime/midas.dll") with this last-write time (local time).
    void PutProduct(const std::string& entry, const std::string& bytes, const LocalTime& modified) const;
    // Puts a file into the common folder (FTP/Update/Common/Setup/) with this last-write time (local time).
    void PutCommon(const std::string& name, const std::string& bytes, const LocalTime& modified) const;
    // Replaces the server's faults; keys are file names or full URL paths (see FullPath).
    void SetFaults(const std::string& json) const;
    // The URL path of a product entry as the request log and the faults file name it.
    std::string FullPath(const std::string& entry) const;
    // The request log's lines ("METHOD PATH STATUS BYTES") of this object's tree.
    std::vector<std::string> Requests() const;
    // How many requests of a method the log holds for a product entry.
    int Count(const std::string& method, const std::string& entry) const;
    // How many connections the server has accepted in this run; nothing when it keeps no connection log.
    std::optional<int> Connections() const;
    // A file that the script prepared beside the served root (Kiosk.7z, packed on the host), or nothing.
    std::optional<std::string> Prepared(const std::string& name) const;

private:
    TestServer(std::string url, std::string folder, std::string tree)
        : url_(std::move(url)), folder_(std::move(folder)), tree_(std::move(tree)) {}
    std::string url_;     // http://127.0.0.1:PORT
    std::string folder_;  // the server's folder on the Windows side: root\, faults.json, requests.log, connections.log
    std::string tree_;
};

// Independent of the layer under test: whole-file reads, the folder of this program, the code page 949
// bytes of a text, the log file of a day, and values under HKEY_CURRENT_USER.
std::optional<std::string> ReadFile(const std::string& path);
std::string ProgramFolder();
std::string Cp949(const std::wstring& text);
std::string Utf8(const std::wstring& text);
std::string LogFile(const std::string& installFolder);
// The day's log in the fallback folder (%TEMP%\TalvonaSetup\Log), where a run's lines wait until it first
// changes the PC and where a run put back in full on a folder without its Log leaves them.
std::string FallbackLogFile();
// The bytes of the fallback log past a length taken before a run: that run's lines left there.
std::string FallbackLogSince(size_t mark);
// The log of a run into an install folder: the install folder's, then what the run left in the fallback
// log past mark.
std::string RunLog(const std::string& installFolder, size_t fallbackMark);
std::optional<uint32_t> UserDword(const std::wstring& key, const std::wstring& name);
std::optional<std::wstring> UserString(const std::wstring& key, const std::wstring& name);
void DeleteUserKey(const std::wstring& key);
bool Exists(const std::string& path);

}  // namespace talvona::wine
