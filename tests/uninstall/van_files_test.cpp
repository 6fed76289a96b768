// Which lines of the installed-VAN record name a file the uninstall may delete from the system folder.
#include <gtest/gtest.h>

#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

// One row of the table. The name doubles as the gtest case name, so it has to be unique and made
// of letters and digits.
struct RecordLineCase {
    const char* name;
    const char* line;
    const char* file;  // the file name it stands for, or nullptr when it is skipped
};

class RecordLineTest : public ::testing::TestWithParam<RecordLineCase> {};

TEST_P(RecordLineTest, GivesASingleSafeFileNameOrNothing) {
    const RecordLineCase& c = GetParam();
    // The folder is passed with its closing backslash, so a line equal to it, as in
    // SystemFolderItself, has no file name left.
    const std::optional<std::string> file = VanRecordEntryName(c.line, "C:\\Windows\\SysWOW64\\");
    if (c.file == nullptr) {
        // The streamed text is evaluated only when the check fails, and then the optional holds a
        // value to dereference.
        EXPECT_FALSE(file) << *file;
    } else {
        // An empty result is compared as "(nothing)", which matches no expected name, so a wrongly
        // skipped line shows as a readable mismatch.
        EXPECT_EQ(file.value_or("(nothing)"), c.file);
    }
}

// The folder is matched without regard to case while the name keeps its own:
// C:\WINDOWS\SYSWOW64\KIS.DLL gives KIS.DLL. What remains must be one plain name. Windows drops a
// trailing dot or blank, so "KIS.dll." would reach KIS.dll, and it reserves names such as CON and
// COM1 even with an extension.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecordLineTest,
    ::testing::Values(RecordLineCase{"BareName", "KIS.dll", "KIS.dll"},
                      RecordLineCase{"FullPathInCapitals", "C:\\WINDOWS\\SYSWOW64\\KIS.DLL", "KIS.DLL"},
                      RecordLineCase{"FullPathInLowerCase", "c:\\windows\\syswow64\\KIS.ocx", "KIS.ocx"},
                      RecordLineCase{"FolderName", "drivers", "drivers"},
                      RecordLineCase{"KoreanName", "카드리더.dll", "카드리더.dll"},
                      RecordLineCase{"ParentFolder", "..\\explorer.exe", nullptr},
                      RecordLineCase{"ParentFolderAfterTheSystemFolder", "C:\\Windows\\SysWOW64\\..\\explorer.exe", nullptr},
                      RecordLineCase{"SubFolder", "drivers\\x.sys", nullptr},
                      RecordLineCase{"ForwardSlash", "drivers/x.sys", nullptr},
                      RecordLineCase{"AnotherFolder", "C:\\Windows\\System32\\KIS.dll", nullptr},
                      RecordLineCase{"SystemFolderItself", "C:\\Windows\\SysWOW64\\", nullptr},
                      RecordLineCase{"Wildcard", "*.dll", nullptr},
                      RecordLineCase{"QuestionMark", "KIS?.dll", nullptr},
                      RecordLineCase{"Stream", "a:b", nullptr},
                      RecordLineCase{"UncPath", "\\\\server\\share\\KIS.dll", nullptr},
                      RecordLineCase{"DeviceName", "CON", nullptr},
                      RecordLineCase{"DeviceNameWithExtension", "nul.dll", nullptr},
                      RecordLineCase{"PortName", "COM1.ocx", nullptr},
                      RecordLineCase{"TrailingDot", "KIS.dll.", nullptr},
                      RecordLineCase{"TrailingBlank", "KIS.dll ", nullptr},
                      RecordLineCase{"Dots", "..", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
