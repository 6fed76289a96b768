#include "platform/sim/sim_paths.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

TEST(SimPaths, CanonicalFormsAsWindowsResolvesThem) {
    SimPaths paths("/pc");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"c:\\Temp\\", "C:\\Temp"},          {"C:/a/./b/../c", "C:\\a\\c"},     {"D:", "D:\\"},
        {"x.txt", "C:\\Setup\\x.txt"},      {"\\Windows", "C:\\Windows"},      {"C:\\a\\..\\..\\b", "C:\\b"},
        {"\\\\nas\\share\\x", "\\\\nas\\share\\x"}, {"C:\\name. \\f", "C:\\name\\f"},
    };
    for (const auto& c : cases) EXPECT_EQ(paths.Canonical(c.in, "C:\\Setup").value_or("<none>"), c.out) << c.in;
    EXPECT_FALSE(paths.Canonical("C:\\a|b", "C:\\Setup"));
    EXPECT_FALSE(paths.Canonical("C:\\a\\b:stream", "C:\\Setup"));
}

TEST(SimPaths, MatchesExistingNamesWithoutRegardToCase) {
    testing::SimPc pc;
    pc.WriteFile("D:\\Talvona\\Velmora.exe", "x");
    EXPECT_TRUE(pc.Os().FileExists("d:\\TALVONA\\velmora.EXE"));
    EXPECT_TRUE(pc.Os().DirectoryExists("D:\\talvona\\"));
    EXPECT_FALSE(pc.Os().FileExists("D:\\talvona"));
    EXPECT_TRUE(pc.Os().DirectoryExists("D:\\"));
    EXPECT_FALSE(pc.Os().DirectoryExists("Q:\\"));
}

}  // namespace
}  // namespace talvona::sim
