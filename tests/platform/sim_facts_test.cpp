// machine.ini, registry.reg and sim programs read as Windows reads text, and their malformed numbers
// named by file, line and setting.
#include <gtest/gtest.h>

#include <fstream>

#include "services/ini_file.h"
#include "base/windows_text.h"
#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

// Starts the simulated PC through Os() and hands back the text of the SetupError that stopped it.
// If nothing is thrown the result is "<started>", which contains none of the texts searched for
// here, so a fault that goes unnoticed fails the test.
std::string BootError(testing::SimPc& pc) {
    try {
        pc.Os();
    } catch (const SetupError& e) {
        return e.what();
    }
    return "<started>";
}

TEST(SimFacts, StrayByteInMachineIniKeepsTheOtherFacts) {
    testing::SimPc pc;
    // The hex escape ends at the P, which is no hex digit; a letter from A to F there would be
    // read as part of it.
    pc.Fact("Windows", "ComputerName", "POS\x80PC").Fact("Windows", "Language", "1033");
    EXPECT_EQ(pc.Os().NativeArchitecture(), uint16_t{9});
    EXPECT_EQ(pc.Os().DefaultLanguage(), 1033);
    // One undecodable byte costs one replacement character, and the letters on both sides of it
    // stay.
    EXPECT_EQ(pc.Os().ComputerName(), std::string("POS") + kReplacementCharacter + "PC");
}

TEST(SimFacts, MalformedNumbersStopTheStartNamingFileLineAndSetting) {
    // Each expected text is a fragment searched for in the error. Only the first row pins a line
    // number, which moves if lines are added ahead of the setting. 0x10412 is 66578; cut to 16
    // bits it would pass as 0x412, so a number that is too large has to be refused, not shortened.
    const struct {
        const char *section, *key, *value, *expected;
    } cases[] = {
        {"Windows", "ServicePack", "two", "line 11: [Windows] ServicePack=two: not a number"},
        {"Windows", "Language", "0x10412", "[Windows] Language=0x10412: not a number up to 65535"},
        {"Windows", "SuiteMask", "99999999999", "[Windows] SuiteMask=99999999999"},
        {"Windows", "CodePage", "12345", "[Windows] CodePage=12345: not a code page"},
        {"Windows", "CodePage", "utf8", "[Windows] CodePage=utf8: not a code page"},
        {"Windows", "ReportedVersion", "XP", "[Windows] ReportedVersion=XP: not a version"},
        {"Drives", "C", "fixed 50GB", "[Drives] C=fixed 50GB: not \"type free-bytes\""},
        {"FileVersions", "C:\\x.dll", "6.1.x", "[FileVersions] C:\\x.dll=6.1.x: not a version"},
    };
    for (const auto& c : cases) {
        // Every row gets its own PC, or the bad fact of one row would still stop the start in the
        // next.
        testing::SimPc pc;
        pc.Fact(c.section, c.key, c.value);
        const std::string error = BootError(pc);
        EXPECT_NE(error.find("machine.ini"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

// The PC's trusted roots for https:// (trusted-roots.pem): a file without a whole certificate stops the
// start, naming the file and the line, before any download meets it.
TEST(SimFacts, TrustedRootsWithoutAWholeCertificateStopTheStart) {
    const struct {
        const char *pem, *expected;
    } cases[] = {
        {"-----BEGIN CERTIFICATE-----\nMIIB\n", "trusted-roots.pem line 1: the certificate begun here never ends"},
        {"x\n-----END CERTIFICATE-----\n", "trusted-roots.pem line 2: a certificate ends that never began"},
        {"-----BEGIN CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\n", "trusted-roots.pem line 2: a certificate begins inside the one of line 1"},
        {"", "trusted-roots.pem: no certificate"},
    };
    for (const auto& c : cases) {
        testing::SimPc pc;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the PC starts. In the last row the file exists but is empty.
        std::ofstream(pc.Folder() + "/trusted-roots.pem", std::ios::binary) << c.pem;
        const std::string error = BootError(pc);
        EXPECT_NE(error.find(pc.Folder() + "/" + c.expected), std::string::npos) << error;
    }
}

TEST(SimFacts, RegistryFileWithAStrayByteIsStillRead) {
    testing::SimPc pc;
    pc.Registry("[HKEY_CURRENT_USER\\Software\\Talvona]\r\n\"Dealer\"=\"" + testing::Cp949("한빛") + "\x80\"");
    auto value = pc.Os().ReadValue({RegRoot::CurrentUser, "Software\\Talvona", RegView::Normal}, "Dealer");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, std::string("한빛") + kReplacementCharacter);
}

TEST(SimFacts, MalformedRegistryNumbersNameTheFileLineAndValue) {
    const struct {
        const char *line, *expected;
    } cases[] = {
        {"\"Count\"=dword:zz", "line 4: \"Count\": not a dword"},
        {"@=dword:123456789", "line 4: @: not a dword"},
        {"\"Blob\"=hex(q):00", "line 4: \"Blob\": bad value type (q)"},
        {"\"Blob\"=hex:0g", "line 4: \"Blob\": bad hex bytes"},
    };
    for (const auto& c : cases) {
        testing::SimPc pc;
        pc.Registry("[HKEY_CURRENT_USER\\Software\\Talvona]").Registry(c.line);
        const std::string error = BootError(pc);
        EXPECT_NE(error.find("registry.reg: " + std::string(c.expected)), std::string::npos) << error;
    }
}

TEST(SimFacts, UndecodableByteIsNamedWhenTheRegistryFileCannotBeUsed) {
    testing::SimPc pc;
    // The stray byte alone would be read as a replacement character; the line "nonsense" is what
    // stops the start. The key line takes 30 bytes with its line end and "A"=" five more, so the
    // expected position shifts with any text put ahead of the byte.
    pc.Registry("[HKEY_CURRENT_USER\\Software]\r\n\"A\"=\"\x80\"\r\nnonsense");
    EXPECT_NE(BootError(pc).find("(byte 75 cannot be decoded in CP949)"), std::string::npos) << BootError(pc);
}

TEST(SimFacts, LocalIniAndVanRecordDecodeLikeWindows) {
    testing::SimPc pc;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"code page with a stray byte", "[Dealer]\r\nName=" + testing::Cp949("한빛") + "\r\nNote=\x80\x80\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Dealer]\r\nName=한빛\r\n"},
    };
    for (const auto& c : cases) {
        pc.WriteFile("C:\\Setup\\TalvonaSetup.ini", c.bytes);
        auto ini = IniFile::Load(pc.Os(), "C:\\Setup\\TalvonaSetup.ini");
        ASSERT_TRUE(ini.has_value()) << c.name;
        EXPECT_EQ(ini->ReadString("Dealer", "Name", "<none>"), "한빛") << c.name;
    }
}

TEST(SimFacts, SimProgramWithMalformedExitCodeNamesFileAndLine) {
    testing::SimPc pc;
    pc.WriteFile("C:\\Setup\\fixture.exe", "#!talvona-sim\nfile C:\\done.txt\nexit one\n");
    try {
        pc.Os().ShellOpen("C:\\Setup\\fixture.exe", "", false, "");
        FAIL() << "a malformed exit code ran";
    } catch (const SetupError& e) {
        EXPECT_STREQ(e.what(), "C:\\Setup\\fixture.exe line 3: exit one: not an exit code");
    }
}

}  // namespace
}  // namespace talvona::sim
