// A simulated PC and a test update server for the VAN module step, with packages made by the host's 7z.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "product/van_tables.h"
#include "support/sim_pc.h"
#include "support/update_server.h"

namespace talvona::testing {

namespace fs = std::filesystem;

inline constexpr const char* kFolder = "D:\\POS\\";
inline constexpr const char* kSystem = "C:\\Windows\\SysWOW64\\";
// Lies below the Temp folder that SetUp gives the PC, so the two have to change together.
inline constexpr const char* kSource = "C:\\Temp\\7ZipSfx.000\\";
inline constexpr const char* kLibrary = "#!talvona-com\n";
inline constexpr const char* kRecord = "C:\\Windows\\SysWOW64\\VelmoraVANList.ini";
inline const char* const kAllRuntimes[] = {"c1c4f01781cc94c4c8fb1542c0981a2a", "F942F94A19C0F79468FD2B85E5E8677B",
                                    "D20352A90C039D93DBF6126ECE614057", "47BCE44836B9C5D359C803DB321FE94E"};

// A 7-Zip archive of the files (paths with "/" for sub-folders) made with the host's 7z.
inline std::string Archive(const std::map<std::string, std::string>& files) {
    // mkdtemp writes the unique name into this buffer, so it has to be a modifiable string.
    std::string pattern = (fs::temp_directory_path() / "talvona-7z-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    std::string names;
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / "in" / name).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before 7z reads them.
        std::ofstream(folder / "in" / name, std::ios::binary) << bytes;
        // The names go to the shell in single quotes, so a name must not contain one itself.
        names += " '" + name + "'";
    }
    // Run from inside "in", so the archive stores the paths as given in the map; the archive
    // itself is written one level up.
    const std::string command = "cd '" + (folder / "in").string() + "' && 7z a -t7z ../p.7z" + names + " >/dev/null 2>&1";
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failure the function goes on and returns whatever could be read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(folder / "p.7z", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    fs::remove_all(folder);
    return bytes.str();
}

inline std::string RuntimeKey(const std::string& code) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\" + code + "]\n\"ProductName\"=\"runtime\"\n";
}

class VanModuleTest : public ::testing::Test {
protected:
    // Does not boot the PC: a test can still seed its registry before it calls Boot.
    void SetUp() override {
        pc.Fact("Folders", "Temp", "C:\\Temp");
        server.PutCommon("7za.exe", "7-Zip");
        server.PutProduct("TalvonaSetup.ini", "[POS]\r\n");
    }
    // Boots the PC with every runtime present unless a test has seeded its own.
    TSetupMainForm& Boot(bool runtimes = true) {
        if (runtimes) {
            // The keys have to be in the registry before the form is brought up below.
            for (const char* code : kAllRuntimes) pc.Registry(RuntimeKey(code));
        }
        TSetupMainForm& f = pc.Form();
        f.Start();
        f.Config.UpdateBaseUrl = server.BaseUrl();
        f.SetupFolderEdit.Text = kFolder;
        return f;
    }
    // "reader" is an index into IcReaderChoices and has to be within it; the VAN's enum value
    // serves as its combo box index.
    void Choose(TSetupMainForm& f, TVanType van, int reader) {
        f.VanModuleCheckBox.SetChecked(true);
        f.VanModuleComboBox.Pick(static_cast<int>(van));
        // The reader is found by its text, because its position in the box need not match its
        // index in IcReaderChoices.
        for (size_t i = 0; i < f.VanICComboBox.Items.size(); ++i) {
            if (f.VanICComboBox.Items[i] == IcReaderChoices[static_cast<size_t>(reader)]) f.VanICComboBox.ItemIndex = static_cast<int>(i);
        }
        // Reports a reader the chosen VAN does not offer. It only leaves Choose; the calling test
        // goes on.
        ASSERT_EQ(f.VanICComboBox.Text(), IcReaderChoices[static_cast<size_t>(reader)]);
    }
    std::vector<std::string> Journal(const std::string& kind) {
        std::vector<std::string> lines;
        for (const std::string& line : pc.Journal()) {
            // The blank keeps out longer kinds with the same beginning.
            if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }
    bool Journaled(const std::string& kind, const std::string& text) {
        for (const std::string& line : Journal(kind)) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::optional<RegValue> Marker() {
        return pc.Os().ReadValue({RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Audio"}, "ORV");
    }
    SimPc pc;
    UpdateServer server{""};
};

}  // namespace talvona::testing
