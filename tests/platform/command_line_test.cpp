/*
 * Checks three ways of splitting a command line, which differ mainly in what a backslash before a
 * quote means. In the setup's rule and the msiexec rule it is an ordinary character, so "D:\POS\"
 * keeps its last backslash; in the program rule it can escape the quote. Only the setup's rule
 * drops the first word, the program name. The last test ties JoinSetupCommandLine to its splitter.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, EachRuleSplitsAsItsReadersDo) {
    const struct {
        const char* name;
        // Each row names its splitter, so one loop covers all three. In the program rule a pair of
        // backslashes before a quote becomes one and an odd one left over makes the quote literal:
        // three and a quote give \".
        Words (*split)(const std::string&);
        const char* text;
        Words words;
    } cases[] = {
        {"setup: quoted folder keeps its backslash", SplitSetupArguments,
         "\"C:\\Setup\\TalvonaSetup.exe\" /uninstall \"D:\\POS\\\" ZentraVelmora", {"/uninstall", "D:\\POS\\", "ZentraVelmora"}},
        {"setup: bare program name", SplitSetupArguments, "setup.exe  a\t\"b c\"", {"a", "b c"}},
        {"setup: empty quoted argument", SplitSetupArguments, "x.exe \"\" y", {"", "y"}},
        {"msiexec: property with quoted folder", SplitQuotedArguments, "/i \"D:\\a b.msi\" INSTALLDIR=\"D:\\DB\\\" /qn",
         {"/i", "D:\\a b.msi", "INSTALLDIR=D:\\DB\\", "/qn"}},
        {"program: escaped quote", SplitProgramArguments, "/s \"say \\\"hi\\\"\"", {"/s", "say \"hi\""}},
        {"program: even backslashes before a quote", SplitProgramArguments, "\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
        {"program: odd backslashes before a quote", SplitProgramArguments, "a\\\\\\\"b", {"a\\\"b"}},
        {"program: backslashes elsewhere are literal", SplitProgramArguments, "C:\\a\\\\b \\\\server\\x",
         {"C:\\a\\\\b", "\\\\server\\x"}},
        {"program: doubled quote inside quotes", SplitProgramArguments, "\"a\"\"b\" c", {"a\"b", "c"}},
        {"program: trailing backslashes", SplitProgramArguments, "/u C:\\x\\", {"/u", "C:\\x\\"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.split(c.text), c.words) << c.name;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

// Quotes only switch the meaning of spaces and may stand inside a word, so a"b c"d is the single
// argument ab cd. An unclosed quote runs to the end of the line.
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

// The arguments cover what joining could lose: a space, a trailing backslash and an empty
// argument. The program path is not among the results.
TEST(SetupCommandLine, AJoinedLineSplitsBackIntoItsArguments) {
    const std::vector<std::string> arguments = {"/uninstall", R"(D:\POS Shop\)", "", "ZentraVelmora"};
    EXPECT_EQ(SplitSetupArguments(JoinSetupCommandLine(R"(C:\Set up\TalvonaSetup.exe)", arguments)), arguments);
}

}  // namespace
}  // namespace talvona
