// FindFiles' patterns, held against the real FindFirstFileW under Wine and the simulated PC natively.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

struct WildcardCase {
    const char* name;
    const char* pattern;
    std::vector<std::string> matches;  // sorted as std::sort sorts them
    // Wine's "?" always takes one character, where Windows' FindFirstFile lets it take none at the end
    // of a name or before a dot: such rows are skipped under Wine.
    bool wineDeparts = false;
};

void PrintTo(const WildcardCase& c, std::ostream* out) { *out << c.pattern; }

class WildcardContract : public ::testing::TestWithParam<WildcardCase> {
protected:
    void SetUp() override {
        env_ = MakeContractEnv();
        // 8.3-shaped names where it matters, so that no short name matches where the long one does not.
        for (const char* file : {"talvona", "talvona.exe", "setup.log", "a", "ab", "abc.d", "x.y.z", "readme.txt"}) {
            ASSERT_TRUE(env_->platform().WriteFileBytes(env_->Scratch() + "\\" + file, "x")) << file;
        }
        ASSERT_TRUE(env_->platform().CreateDirectory(env_->Scratch() + "\\TalvonaOld"));
    }

    std::vector<std::string> Found(const std::string& pattern) {
        std::vector<std::string> names;
        for (const FileEntry& entry : env_->platform().FindFiles(env_->Scratch() + "\\" + pattern)) {
            if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<ContractEnv> env_;
};

TEST_P(WildcardContract, FindFilesMatchesAsFindFirstFile) {
    const RegKey wine{RegRoot::LocalMachine, "Software\\Wine", RegView::Native64};
    if (GetParam().wineDeparts && env_->platform().KeyExists(wine)) {
        GTEST_SKIP() << "Wine's \"?\" never matches nothing; Windows' does at the end of a name or before a dot";
    }
    EXPECT_EQ(Found(GetParam().pattern), GetParam().matches) << GetParam().pattern;
}

const std::vector<std::string> kAll = {"TalvonaOld", "a", "ab", "abc.d", "readme.txt", "setup.log", "talvona",
                                       "talvona.exe", "x.y.z"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, WildcardContract,
    ::testing::Values(
        WildcardCase{"NameWithDotStar", "*talvona*.*", {"TalvonaOld", "talvona", "talvona.exe"}},
        WildcardCase{"StarDotStar", "*.*", kAll},
        WildcardCase{"Star", "*", kAll},
        WildcardCase{"Extension", "*.txt", {"readme.txt"}},
        WildcardCase{"LastExtension", "*.z", {"x.y.z"}},
        WildcardCase{"FirstPartDotStar", "x.*", {"x.y.z"}},
        WildcardCase{"ExactNameDotStar", "talvona.*", {"talvona", "talvona.exe"}},
        WildcardCase{"CaseIgnored", "TALVONA.EXE", {"talvona.exe"}},
        WildcardCase{"QuestionIsOneCharacter", "?", {"a"}},
        WildcardCase{"QuestionAtEndMayBeNone", "a?", {"a", "ab"}, true},
        WildcardCase{"QuestionBeforeDotMayBeNone", "abc?.d", {"abc.d"}, true},
        WildcardCase{"QuestionInTheMiddleIsOne", "a?c.d", {"abc.d"}},
        WildcardCase{"NoMatch", "*.exe.bak", {}}),
    [](const ::testing::TestParamInfo<WildcardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona::contract
