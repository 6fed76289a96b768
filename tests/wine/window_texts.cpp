// Prints the visible top-level windows whose title is the first argument, one line each, in UTF-8:
// "box<TAB>text" for a message box (a dialog; its text is its static controls' text, lines joined by
// " / ") and "window" for any other window. The Wine scripts ask it what a box that stands before the
// setup's window says, since the box is drawn by Wine and its text cannot be read from the X side.
// With --labels, a window that is not a box is printed as "window<TAB>labels": the text of its visible
// labels (static controls, within panels too), joined by " / ", so that a script can read what the
// window's progress line says. With --watch MILLISECONDS it looks every millisecond for that long and
// prints "<Unix time in ms><TAB>labels" each time the window's labels change (after "watching" once it
// looks), so that a script can tell when a line was set and when the next one replaced it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND window) {
    wchar_t text[4096] = {};
    ::GetWindowTextW(window, text, static_cast<int>(sizeof text / sizeof text[0]));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, static_cast<int>(sizeof name / sizeof name[0]));
    return name;
}

// The box's own text: its static controls that carry text (the icon's static has none). A window's
// hidden labels (those of a panel not shown) are not what it says, and are left out.
BOOL CALLBACK AddStaticText(HWND child, LPARAM param) {
    auto* text = reinterpret_cast<std::wstring*>(param);
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0 || !::IsWindowVisible(child)) return TRUE;
    const std::wstring line = TextOf(child);
    if (line.empty()) return TRUE;
    if (!text->empty()) *text += L" / ";
    // A line break (CR LF, or either alone) becomes " / ", so that the text stays on one line.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L'\r' && i + 1 < line.size() && line[i + 1] == L'\n') continue;
        if (line[i] == L'\r' || line[i] == L'\n') *text += L" / ";
        else *text += line[i];
    }
    return TRUE;
}

struct Search {
    std::wstring title;
    bool labels = false;
    int found = 0;
};

BOOL CALLBACK PrintWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (!::IsWindowVisible(window) || TextOf(window) != search->title) return TRUE;
    ++search->found;
    if (ClassOf(window) == L"#32770") {
        std::wstring text;
        ::EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&text));
        std::printf("box\t%s\n", Utf8(text).c_str());
    } else if (search->labels) {
        std::wstring text;
        ::EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&text));
        std::printf("window\t%s\n", Utf8(text).c_str());
    } else {
        std::printf("window\n");
    }
    return TRUE;
}

// The labels of the first visible window titled so that is not a box; empty when there is none.
struct LabelSearch {
    std::wstring title;
    std::wstring text;
};

BOOL CALLBACK FindLabels(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<LabelSearch*>(param);
    if (!::IsWindowVisible(window) || ClassOf(window) == L"#32770" || TextOf(window) != search->title) return TRUE;
    ::EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&search->text));
    return FALSE;
}

long long UnixMilliseconds() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<long long>((ticks - 116444736000000000ULL) / 10000ULL);
}

int Watch(const std::wstring& title, long long milliseconds) {
    std::printf("watching\n");
    std::fflush(stdout);
    const long long end = UnixMilliseconds() + milliseconds;
    std::wstring last = L"\n";  // no labels text holds a line break
    while (UnixMilliseconds() < end) {
        LabelSearch search;
        search.title = title;
        ::EnumWindows(FindLabels, reinterpret_cast<LPARAM>(&search));
        if (search.text != last) {
            std::printf("%lld\t%s\n", UnixMilliseconds(), Utf8(search.text).c_str());
            std::fflush(stdout);
            last = search.text;
        }
        ::Sleep(1);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wcscmp(argv[1], L"--watch") == 0) return Watch(argv[3], std::wcstoll(argv[2], nullptr, 10));
    const bool labels = argc == 3 && std::wcscmp(argv[1], L"--labels") == 0;
    if (argc != 2 && !labels) {
        std::fprintf(stderr, "usage: window_texts [--labels | --watch MILLISECONDS] TITLE\n");
        return 2;
    }
    Search search{argv[argc - 1], labels};
    ::EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
