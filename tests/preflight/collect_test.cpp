// /collect: the facts a preflight read, written as a simulated PC folder without the store's data or
// passwords, give the same report when the preflight runs on that folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_form.h"
#include "platform/sim/sim_platform.h"
#include "preflight/collecting_platform.h"
#include "preflight/preflight_run.h"
#include "base/text.h"
#include "support/demo_server.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace talvona {
namespace {

struct CollectCase {
    const char* pc;
    const char* answers;  // placed at C:\Setup\store.ini; nullptr: the PC's own answer file
    const char* answersPath;
};

const CollectCase kCollectCases[] = {
    {"win10-silent-ko", nullptr, "D:\\rollout\\store.ini"},
    {"win10-van-ko", "[Setup]\r\nVAN=KIS\r\nReader=auth\r\n", "C:\\Setup\\store.ini"},
    {"winxp-sp3-restart", "[Setup]\r\n", "C:\\Setup\\store.ini"},
    {"win10-engine-ko", "[Setup]\r\nPOS=yes\r\n", "C:\\Setup\\store.ini"},
};

// A file that cannot be opened reads as an empty string, so callers pass paths they know to exist.
std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The report without the time it was made and without the sizes of Config.ini, the settings file and the
// setup program, whose content (the store's data, the passwords, a large program) stays on the store's PC.
std::string Comparable(const std::string& report) {
    std::string out;
    for (std::string line : SplitLines(report)) {
        if (line.find("점검 시각") != std::string::npos) continue;
        if (line.find("Config.ini (") != std::string::npos || line.find(".settings (") != std::string::npos ||
            line.find("TalvonaSetup.exe (") != std::string::npos) {
            line = line.substr(0, line.find(" ("));
        }
        out += line + "\n";
    }
    return out;
}

class Collect : public ::testing::TestWithParam<CollectCase> {
protected:
    void SetUp() override {
        // The process id and the sample's name keep test processes that run at the same time
        // apart. Both tests of one sample use the same folder within a process, so it is emptied
        // first.
        work_ = fs::temp_directory_path() / ("talvona-collect-" + std::to_string(::getpid()) + "-" + GetParam().pc);
        fs::remove_all(work_);
        fs::create_directories(work_);
        const fs::path source = TALVONA_SOURCE_DIR;
        // A fatal failure here skips the test body, but TearDown still removes the folder.
        ASSERT_TRUE(testing::PrepareSamplePc(source, work_, GetParam().pc));
        if (GetParam().answers != nullptr) {
            fs::create_directories(work_ / "pc/C/Setup");
            // The UTF-8 mark in front tells the reader how the answers are encoded.
            std::ofstream(work_ / "pc/C/Setup/store.ini", std::ios::binary) << "\xEF\xBB\xBF" << GetParam().answers;
        }
        // A store's file and the deployment settings beside the setup: neither may leave the PC.
        fs::create_directories(work_ / "pc/D/Talvona/ZentraVelmora");
        // The owner's name here and the password in the settings file are markers: the first test
        // searches every collected file for them.
        std::ofstream(work_ / "pc/D/Talvona/ZentraVelmora/Config.ini", std::ios::binary) << "[Store]\r\nOwner=가게 주인\r\n";
        std::ofstream(work_ / "pc/C/Setup/TalvonaSetup.settings", std::ios::binary)
            << "[Settings]\r\nUpdateBaseUrl=http://127.0.0.1:1\r\nDbRootPassword=storeSecret7\r\n";
    }
    void TearDown() override { fs::remove_all(work_); }

    PreflightResult Preflight(const fs::path& pc, std::vector<std::string> args, const std::string& baseUrl) {
        // The platform gets the address of args, which as a parameter outlives os. The result is
        // returned by value, so it can be used after the platform is gone.
        sim::SimPlatform os(pc.string(), "", &args);
        return RunPreflight(os, [&](TSetupMainForm& form) {
            // Points the run at the local test server. The password set next differs from the one
            // in the settings file, so a hit in the collected files tells which of the two got
            // out.
            form.Config.UpdateBaseUrl = baseUrl;
            form.Config.DbRootPassword = "demoRoot9";
            form.Os().RegisterSecret("demoRoot9");
        });
    }

    fs::path work_;
};

TEST_P(Collect, TheCollectedFolderGivesTheSameReport) {
    const CollectCase& c = GetParam();
    // Serves both runs and has to live until the second is done, because both reports must come
    // from the same server state.
    testing::UpdateServer server((work_ / "server").string());
    const PreflightResult collected =
        Preflight(work_ / "pc", {"/collect", "D:\\collected", "/answers", c.answersPath, "/report", "D:\\report.txt"}, server.BaseUrl());
    ASSERT_TRUE(fs::exists(work_ / "pc/D/collected/machine.ini")) << collected.reportText;
    ASSERT_TRUE(fs::exists(work_ / "pc/D/collected/registry.reg"));

    // No store data, no settings, no password.
    for (const char* withheld : {"D/Talvona/ZentraVelmora/Config.ini", "C/Setup/TalvonaSetup.settings"}) {
        const fs::path file = work_ / "pc/D/collected" / withheld;
        // The file may be missing or present but empty; an empty one keeps the fact that it exists
        // without its content.
        if (fs::exists(file)) EXPECT_EQ(fs::file_size(file), 0u) << withheld;
    }
    for (const auto& entry : fs::recursive_directory_iterator(work_ / "pc/D/collected")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = ReadHostFile(entry.path());
        EXPECT_EQ(bytes.find("storeSecret7"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("demoRoot9"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("가게 주인"), std::string::npos) << entry.path();
    }

    // D:\collected of the first PC becomes the root of a second one, with machine.ini and
    // registry.reg at its top. Moving it out means the second run works on the collected files
    // alone. The answers path stays the same, so it has to exist inside the collection too.
    fs::rename(work_ / "pc/D/collected", work_ / "replay");
    const PreflightResult replayed =
        Preflight(work_ / "replay", {"/preflight", "/answers", c.answersPath, "/report", "D:\\report.txt"}, server.BaseUrl());
    EXPECT_EQ(replayed.exitCode, collected.exitCode);
    EXPECT_EQ(Comparable(replayed.reportText), Comparable(collected.reportText));
}

TEST_P(Collect, ARefusedFolderIsNotOverwritten) {
    testing::UpdateServer server((work_ / "server").string());
    // Even an empty folder counts as taken; the last check makes sure the refused run left nothing
    // in it.
    fs::create_directories(work_ / "pc/D/collected");
    const PreflightResult result =
        Preflight(work_ / "pc", {"/collect", "D:\\collected", "/answers", GetParam().answersPath}, server.BaseUrl());
    EXPECT_EQ(result.exitCode, 1603);
    EXPECT_NE(result.reportText.find("D:\\collected: already exists"), std::string::npos) << result.reportText;
    EXPECT_TRUE(fs::is_empty(work_ / "pc/D/collected"));
}

// An upgrade: the earlier installation's copy of the setup in the Windows folder differs from the running
// setup. Both are collected empty, with their sizes and digests, and the replay, too, names the copy
// among the files to be replaced.
TEST_P(Collect, TheReplayTellsAnEarlierSetupCopysReplacement) {
    if (std::string(GetParam().pc) != "win10-silent-ko") GTEST_SKIP() << "one PC shows it";
    std::ofstream(work_ / "pc/C/Setup/TalvonaSetup.exe", std::ios::binary) << "the setup of this release";
    std::ofstream(work_ / "pc/C/Windows/TalvonaSetup.exe", std::ios::binary) << "an earlier release's setup";
    testing::UpdateServer server((work_ / "server").string());
    const std::vector<std::string> answers = {"/answers", GetParam().answersPath, "/report", "D:\\report.txt"};
    std::vector<std::string> collect = {"/collect", "D:\\collected"};
    collect.insert(collect.end(), answers.begin(), answers.end());
    const PreflightResult collected = Preflight(work_ / "pc", collect, server.BaseUrl());
    const std::string replaced = "[교체될 파일]\n  C:\\Windows\\TalvonaSetup.exe (";
    ASSERT_NE(collected.reportText.find(replaced), std::string::npos) << collected.reportText;
    EXPECT_EQ(ReadHostFile(work_ / "pc/D/collected/C/Windows/TalvonaSetup.exe"), "");
    EXPECT_NE(ReadHostFile(work_ / "pc/D/collected/machine.ini").find("C:\\Windows\\TalvonaSetup.exe=26 "), std::string::npos);

    fs::rename(work_ / "pc/D/collected", work_ / "replay");
    std::vector<std::string> replay = {"/preflight"};
    replay.insert(replay.end(), answers.begin(), answers.end());
    const PreflightResult replayed = Preflight(work_ / "replay", replay, server.BaseUrl());
    EXPECT_NE(replayed.reportText.find(replaced), std::string::npos) << replayed.reportText;
    EXPECT_EQ(Comparable(replayed.reportText), Comparable(collected.reportText));
    // The same copy, the same bytes on both sides: no replacement in the report either way.
    std::ofstream(work_ / "pc/C/Windows/TalvonaSetup.exe", std::ios::binary) << "the setup of this release";
    std::vector<std::string> again = {"/collect", "D:\\collected2"};
    again.insert(again.end(), answers.begin(), answers.end());
    const PreflightResult same = Preflight(work_ / "pc", again, server.BaseUrl());
    EXPECT_EQ(same.reportText.find("C:\\Windows\\TalvonaSetup.exe ("), std::string::npos) << same.reportText;
    fs::rename(work_ / "pc/D/collected2", work_ / "replay2");
    const PreflightResult sameReplayed = Preflight(work_ / "replay2", replay, server.BaseUrl());
    EXPECT_EQ(sameReplayed.reportText.find("C:\\Windows\\TalvonaSetup.exe ("), std::string::npos) << sameReplayed.reportText;
}

// A folder reached through a junction (here D:\snap, one to the system folder) is refused before anything
// is written, at whatever level the junction is.
TEST_P(Collect, AFolderReachedThroughAJunctionIsRefused) {
    if (std::string(GetParam().pc) != "win10-silent-ko") GTEST_SKIP() << "one PC shows it";
    testing::UpdateServer server((work_ / "server").string());
    fs::create_directories(work_ / "pc/C/Windows/SysWOW64");
    fs::create_directory_symlink(work_ / "pc/C/Windows/SysWOW64", work_ / "pc/D/snap");
    for (const char* target : {"D:\\snap\\store1", "D:\\snap\\chain\\store1", "D:\\snap"}) {
        SCOPED_TRACE(target);
        const PreflightResult result =
            Preflight(work_ / "pc", {"/collect", target, "/answers", GetParam().answersPath, "/report", "D:\\report.txt"}, server.BaseUrl());
        EXPECT_EQ(result.exitCode, 1603);
        EXPECT_TRUE(result.reportText.find("reached through a junction") != std::string::npos ||
                    result.reportText.find("already exists") != std::string::npos)
            << result.reportText;
        EXPECT_FALSE(fs::exists(work_ / "pc/C/Windows/SysWOW64/store1"));
        EXPECT_FALSE(fs::exists(work_ / "pc/C/Windows/SysWOW64/chain"));
        EXPECT_FALSE(fs::exists(work_ / "pc/C/Windows/SysWOW64/machine.ini"));
    }
}

// Values the setup reads that are no text keep their type and bytes in the collected registry.reg, so that
// the replay reads what the store's PC held.
TEST(CollectedRegistry, ValuesOfEveryTypeAreCollectedWithTheirTypeAndBytes) {
    testing::SimPc pc;
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor]\r\n\"Blob\"=hex:01,02\r\n\"EmptyBlob\"=hex:\r\n"
                "\"Wide\"=hex(b):01,00,00,00,00,00,00,80\r\n\"Nothing\"=hex(0):\r\n\"OddType\"=hex(12345):7f\r\n"
                "\"ShortDword\"=hex(4):01,02\r\n\"Port\"=dword:000023e4");
    const RegKey vendor{RegRoot::LocalMachine, "SOFTWARE\\Vendor"};
    CollectingPlatform collecting(pc.Os(), {});
    const std::vector<std::string> names = collecting.ValueNames(vendor);
    ASSERT_EQ(names.size(), 7u);
    ASSERT_EQ(WriteCollectedPc(pc.Os(), collecting.Facts(), "D:\\collected"), "");
    sim::SimPlatform replay(pc.Folder() + "/D/collected", "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::optional<RegValue> collected = replay.ReadValue(vendor, name);
        ASSERT_TRUE(collected);
        EXPECT_TRUE(*collected == *pc.Os().ReadValue(vendor, name));
    }
}

INSTANTIATE_TEST_SUITE_P(SamplePcs, Collect, ::testing::ValuesIn(kCollectCases),
                         [](const ::testing::TestParamInfo<CollectCase>& info) {
                             std::string name = info.param.pc;
                             // Test names may not contain a dash, so win10-van-ko becomes
                             // win10_van_ko.
                             for (char& ch : name) ch = ch == '-' ? '_' : ch;
                             return name;
                         });

}  // namespace
}  // namespace talvona
