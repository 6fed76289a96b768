// Prints the visible top-level windows whose title is the first argument, one line each, in UTF-8:
// "box<TAB>text" for a message box (a dialog; its text is its static controls' text, lines joined by
// " / ") and "window" for any other window. The Wine scripts ask it what a box that stands before the
// setup's window says, since the box is drawn by Wine and its text cannot be read from the X side.
#include <windows.h>

#include <cstdio>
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

// The box's own text: its static controls that carry text (the icon's static has none).
BOOL CALLBACK AddStaticText(HWND child, LPARAM param) {
    auto* text = reinterpret_cast<std::wstring*>(param);
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0) return TRUE;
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
    } else {
        std::printf("window\n");
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_texts TITLE\n");
        return 2;
    }
    Search search{argv[1]};
    ::EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return search.found > 0 ? 0 : 1;
}
