// A stand-in for the maker's 7za.exe under Wine, where no Windows 7-Zip is installed: it splits its
// command line as 7-Zip does (a quote toggles quoting, a backslash is an ordinary character), turns the
// Windows paths among the arguments into the host's paths, runs the host's 7z with them and ends with
// 7z's exit code (2, 7-Zip's fatal error, when 7z cannot be run or does not end within two minutes).
// 7z's console text (a listing) reaches this program's standard output as 7-Zip writes it on Windows:
// in the console's code page, with backslashes in paths.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 7-Zip's own splitting: "-o\"C:\folder\\"" keeps its trailing backslash, unlike the C runtime's rules.
std::vector<std::wstring> SplitLikeSevenZip(const wchar_t* line) {
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false;
    bool inWord = false;
    for (const wchar_t* c = line; *c != L'\0'; ++c) {
        if (*c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*c == L' ' || *c == L'\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// The host path of a Windows path, through Wine's own mapping of drives; the text unchanged when it is
// no drive path.
std::wstring HostPath(const std::wstring& path) {
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return path;
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return path;
    char* name = unixName(path.c_str());
    if (name == nullptr) return path;
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), size);
    ::HeapFree(::GetProcessHeap(), 0, name);
    // 7z treats a trailing slash of the output folder as part of its name only when there is none.
    if (path.back() == L'\\' && (wide.empty() || wide.back() != L'/')) wide += L'/';
    return wide;
}

// Copies the host 7z's UTF-8 text to standard output in the console's code page.
void PassOutputOn(const std::wstring& file) {
    const HANDLE in = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return;
    std::string utf8;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) utf8.append(buffer, got);
    ::CloseHandle(in);
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    const int bytes = ::WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
    DWORD written = 0;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain() {
    const std::vector<std::wstring> words = SplitLikeSevenZip(::GetCommandLineW());
    if (words.empty()) return 2;

    // Wine starts a host program without giving a handle to wait for, so a small shell script runs 7z
    // and leaves its exit code in a file, which this program waits for.
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring stem = std::wstring(temp) + L"talvona-7za-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring script = stem + L".sh";
    const std::wstring done = stem + L".done";
    ::DeleteFileW(done.c_str());
    const char text[] =
        "done=$1; shift\n"
        "/usr/bin/7z \"$@\" >\"$done.out\" 2>/dev/null\n"
        "echo $? >\"$done.tmp\" && mv \"$done.tmp\" \"$done\"\n";
    const HANDLE file = ::CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    ::WriteFile(file, text, sizeof text - 1, &written, nullptr);
    ::CloseHandle(file);

    std::wstring command = L"/bin/sh \"" + HostPath(script) + L"\" \"" + HostPath(done) + L"\"";
    for (size_t i = 1; i < words.size(); ++i) {
        const std::wstring& word = words[i];
        command += L" \"" + (word.rfind(L"-o", 0) == 0 ? L"-o" + HostPath(word.substr(2)) : HostPath(word)) + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return 2;
    }
    if (process.hThread != nullptr) ::CloseHandle(process.hThread);
    if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);

    int exitCode = 2;
    for (int waited = 0; waited < 120000; waited += 50) {
        const HANDLE result = ::CreateFileW(done.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (result != INVALID_HANDLE_VALUE) {
            char digits[16] = {};
            DWORD got = 0;
            ::ReadFile(result, digits, sizeof digits - 1, &got, nullptr);
            ::CloseHandle(result);
            exitCode = std::atoi(digits);
            break;
        }
        ::Sleep(50);
    }
    PassOutputOn(done + L".out");
    ::DeleteFileW(done.c_str());
    ::DeleteFileW((done + L".out").c_str());
    ::DeleteFileW(script.c_str());
    return exitCode;
}
