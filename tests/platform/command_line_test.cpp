#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

TEST(SetupCommandLine, SplitsByTheSetupsOwnRule) {
    const SplitCase cases[] = {
        // The uninstall entry: the quoted folder's trailing backslash does not escape the quote.
        {R"("C:\Windows\TalvonaSetup.exe" /uninstall "D:\POS\" ZentraVelmora)", {"/uninstall", R"(D:\POS\)", "ZentraVelmora"}},
        {R"(C:\Setup\TalvonaSetup.exe /uninstall "C:\Program Files (x86)\Talvona\ZentraVelmora\")",
         {"/uninstall", R"(C:\Program Files (x86)\Talvona\ZentraVelmora\)"}},
        {R"("C:\My Setup\setup.exe")", {}},
        {R"(setup.exe   a	 b )", {"a", "b"}},
        {R"(setup.exe "" x)", {"", "x"}},
        {R"(setup.exe a"b c"d)", {"ab cd"}},
        {R"(setup.exe "D:\POS)", {R"(D:\POS)"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitSetupArguments(c.line), c.arguments) << c.line;
}

TEST(SetupCommandLine, AJoinedLineSplitsBackIntoItsArguments) {
    const std::vector<std::string> arguments = {"/uninstall", R"(D:\POS Shop\)", "", "ZentraVelmora"};
    EXPECT_EQ(SplitSetupArguments(JoinSetupCommandLine(R"(C:\Set up\TalvonaSetup.exe)", arguments)), arguments);
}

}  // namespace
}  // namespace talvona
