/*
 * Parses one INI text and checks the lookups made on it: section and key names match in any letter
 * case, the first of two equal names wins, and the default is returned for a missing key, not for
 * an empty one.
 */
#include "services/ini_file.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

TEST(IniFile, ReadsAsTheProfileFunctionsDo) {
    const IniFile ini(
        "; comment\r\n[POS]\r\nVelmoraPOS.exe=APP\r\nDLL/a.dll = DLL \r\nempty=\r\nquoted=\"  spaced  \"\r\n"
        "VelmoraPOS.exe=SECOND\r\nbare line\r\n[pos]\r\nlater=ignored\r\n[VAN]\r\nKIS=KIS_IC\r\n");
    EXPECT_EQ(ini.ReadString("pos", "velmorapos.EXE", "x"), "APP");
    EXPECT_EQ(ini.ReadString("POS", "DLL/a.dll", "x"), "DLL");
    EXPECT_EQ(ini.ReadString("POS", "empty", "APP"), "");
    EXPECT_EQ(ini.ReadString("POS", "quoted", ""), "  spaced  ");
    EXPECT_EQ(ini.ReadString("POS", "missing", "APP"), "APP");
    EXPECT_EQ(ini.ReadString("POS", "later", "none"), "none") << "only the first section of a name counts";
    EXPECT_EQ(ini.ReadString("van", "kis", ""), "KIS_IC");
    // The key list keeps file order, spelling, repeats and a line without an equals sign.
    EXPECT_EQ(ini.ReadSectionKeys("POS"),
              (std::vector<std::string>{"VelmoraPOS.exe", "DLL/a.dll", "empty", "quoted", "VelmoraPOS.exe", "bare line"}));
    EXPECT_TRUE(ini.ReadSectionKeys("BACK").empty());
}

}  // namespace
}  // namespace talvona
