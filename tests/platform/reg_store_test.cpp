/*
 * Checks the simulated registry at two levels: RegStore, which turns .reg text into keys and
 * values and back, and the platform calls that work on a PC's registry.reg. The RegStore tests
 * import or set values, look them up with Find and FindValue, and decode the raw data with the
 * conversion helpers. The SimRegistry tests go through SimPc: they read and change keys by way of
 * Os(), and Save writes the result to registry.reg. Limits on depth and name length are checked at
 * both levels.
 */
#include "platform/sim/reg_store.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/sim/codepage.h"
#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona::sim {
namespace {

TEST(RegStore, ImportsEveryValueKindOfVersion5) {
    RegStore store;
    std::string error;
    // The text is unescaped twice, by C++ and then as .reg syntax, so four backslashes here are
    // one in the value. The hex(2) bytes are UTF-16 with the low byte first, 25,00,54,00 being %T,
    // and continue after a line that ends in a backslash. In hex(7) a zero pair ends each string
    // and one more ends the list.
    ASSERT_TRUE(store.Import("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona\\Velmora]\r\n"
                             "\"Path\"=\"D:\\\\POS\\\\\"\r\n"
                             "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
                             "@=\"기본\"\r\n"
                             "\"Count\"=dword:0000000a\r\n"
                             "\"Expand\"=hex(2):25,00,54,00,\\\r\n  4d,00,50,00,25,00,00,00\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n",
                             "CP949", error))
        << error;
    // Key and value names match without regard to case, and the @ value is found under the empty
    // name.
    RegNode* key = store.Find("HKEY_LOCAL_MACHINE\\software\\TALVONA\\velmora");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(RegStringToUtf8(key->FindValue("path")->data), "D:\\POS\\");
    EXPECT_EQ(RegStringToUtf8(key->FindValue("Quote")->data), "say \"hi\"");
    EXPECT_EQ(RegStringToUtf8(key->FindValue("")->data), "기본");
    // A dword is stored with its lowest byte first. The explicit length is needed because the
    // literal would otherwise end at its first zero byte.
    EXPECT_EQ(key->FindValue("Count")->data, std::string("\x0a\0\0\0", 4));
    EXPECT_EQ(key->FindValue("Expand")->type, regtype::ExpandSz);
    EXPECT_EQ(RegStringToUtf8(key->FindValue("Expand")->data), "%TMP%");
    EXPECT_EQ(RegMultiToUtf8(key->FindValue("Multi")->data), (std::vector<std::string>{"a", "b"}));
}

// In a REGEDIT4 file the hex(2) bytes are in the ANSI code page, not UTF-16. The import has to
// convert them, since the lookup decodes the stored data with the same helper as for version 5.
TEST(RegStore, ImportsRegedit4WithAnsiHexStrings) {
    RegStore store;
    std::string error;
    std::string ansiExpand = ConvertFromUtf8("%설치%", "CP949");
    std::string hex;
    char buf[4];
    // With a signed char, a byte such as 0xbc would print as ffffffbc and be cut to fit buf;
    // unsigned keeps it at two digits. The added zero byte is the string's terminator.
    for (unsigned char c : ansiExpand + std::string(1, '\0')) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += (hex.empty() ? "" : ",") + std::string(buf);
    }
    ASSERT_TRUE(store.Import("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"E\"=hex(2):" + hex + "\r\n", "CP949", error))
        << error;
    EXPECT_EQ(RegStringToUtf8(store.Find("HKEY_CURRENT_USER\\Software\\X")->FindValue("E")->data), "%설치%");
}

TEST(RegStore, AppliesDeletionsAndRejectsOtherFiles) {
    RegStore store;
    std::string error;
    ASSERT_TRUE(store.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=\"1\"\n\"w\"=\"2\"\n", "CP949", error));
    ASSERT_TRUE(store.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\n\"v\"=-\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\n",
                             "CP949", error));
    EXPECT_EQ(store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B")->FindValue("v"), nullptr);
    ASSERT_TRUE(store.Import("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n", "CP949", error));
    EXPECT_EQ(store.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B"), nullptr);
    EXPECT_FALSE(store.Import("[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n", "CP949", error));
    EXPECT_FALSE(store.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"v\"=bogus\n", "CP949", error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

// The paths ending in b and B are one key, so z and a end up side by side. The key a\empty holds
// no value but must still be exported, and it comes before b although it was created later.
TEST(RegStore, ExportRoundTripsAndSortsSubkeys) {
    RegStore store;
    std::string error;
    store.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\b", "z", {regtype::Sz, Utf8ToRegString("한글 \"q\" \\")});
    store.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\B", "a", {regtype::Dword, std::string("\xff\xff\xff\xff", 4)});
    store.Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\a\\empty");
    store.SetValue("HKEY_CURRENT_USER\\Software\\m", "m", {regtype::MultiSz, Utf8ToRegMulti({"x", "y"})});
    const std::string text = store.Export();
    RegStore again;
    ASSERT_TRUE(again.Import(text, "CP949", error)) << error;
    EXPECT_EQ(again.Export(), text);
    EXPECT_LT(text.find("SOFTWARE\\a\\empty]"), text.find("SOFTWARE\\b]")) << text;
    RegNode* b = again.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\B");
    ASSERT_EQ(b->values.size(), 2u);
    EXPECT_EQ(b->values[0].first, "z") << "values keep the order they were written in";
}

// A key given without a view is treated as a 32-bit program's: on the 64-bit PC, SOFTWARE\Talvona
// lands under SOFTWARE\WOW6432Node and the native view finds nothing at the plain path. On the x86
// PC both views reach the same key.
TEST(SimRegistry, ThirtyTwoBitViewIsRedirectedOnA64BitPc) {
    testing::SimPc pc64;
    Platform& os = pc64.Os();
    ASSERT_TRUE(os.CreateKey({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}));
    ASSERT_TRUE(os.WriteValue({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"}, "X", RegValue::String("1")));
    EXPECT_TRUE(os.ReadValue({RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Talvona\\Velmora", RegView::Native64}, "X"));
    EXPECT_FALSE(os.KeyExists({RegRoot::LocalMachine, "SOFTWARE\\Talvona", RegView::Native64}));

    testing::SimPc pc32;
    pc32.Fact("Windows", "Architecture", "x86");
    ASSERT_TRUE(pc32.Os().CreateKey({RegRoot::LocalMachine, "SOFTWARE\\Talvona"}));
    EXPECT_TRUE(pc32.Os().KeyExists({RegRoot::LocalMachine, "SOFTWARE\\Talvona", RegView::Native64}));
}

TEST(SimRegistry, SavesBackInTheEncodingItWasReadIn) {
    testing::SimPc pc;
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Talvona]\r\n\"이름\"=\"값\"");
    ASSERT_TRUE(pc.Os().CreateKey({RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Talvona", RegView::Native64}));
    ASSERT_TRUE(pc.Os().WriteValue({RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\Talvona", RegView::Native64}, "새",
                                   RegValue::Dword(5)));
    ASSERT_TRUE(pc.Os().Save());
    std::ifstream in(pc.Folder() + "/registry.reg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("Windows Registry Editor Version 5.00", 0), 0u) << "a UTF-8 file stays UTF-8";
    EXPECT_NE(bytes.find("\"새\"=dword:00000005"), std::string::npos);
    EXPECT_NE(bytes.find("\"이름\"=\"값\""), std::string::npos);
}

// Values that are no text keep their type number and bytes from registry.reg to the setup and back to
// registry.reg, in regedit's own spelling: hex: for REG_BINARY, hex(b): for REG_QWORD, hex(N): for the rest.
TEST(SimRegistry, ValuesOfEveryTypeKeepTheirTypeAndBytesThroughRegistryReg) {
    // The number in hex(N) is itself hexadecimal, so b is type 11 and 12345 is 0x12345. Data too
    // short for its type, such as two bytes for type 4, stays as Other with its bytes unchanged
    // instead of being padded to a number.
    const struct {
        const char* name;
        const char* data;  // as regedit writes it
        RegValue value;    // as the setup reads it
    } cases[] = {
        {"Blob", "hex:01,02,ff", RegValue::Binary("\x01\x02\xff")},
        {"EmptyBlob", "hex:", RegValue::Binary("")},
        {"Wide", "hex(b):88,77,66,55,44,33,22,11", RegValue::Qword(0x1122334455667788u)},
        {"Nothing", "hex(0):", RegValue::Other(0, "")},
        {"NothingWithData", "hex(0):aa,bb", RegValue::Other(0, "\xaa\xbb")},
        {"OddType", "hex(12345):01", RegValue::Other(0x12345, "\x01")},
        {"ShortDword", "hex(4):01,02", RegValue::Other(4, "\x01\x02")},
        {"BigEndian", "hex(5):00,00,00,01", RegValue::Other(5, std::string("\0\0\0\x01", 4))},
        {"ShortQword", "hex(b):01", RegValue::Other(11, "\x01")},
    };
    testing::SimPc pc;
    std::string lines = "[HKEY_CURRENT_USER\\Software\\Read]";
    for (const auto& c : cases) lines += std::string("\r\n\"") + c.name + "\"=" + c.data;
    pc.Registry(lines);
    const RegKey read{RegRoot::CurrentUser, "Software\\Read"}, written{RegRoot::CurrentUser, "Software\\Written"};
    ASSERT_TRUE(pc.Os().CreateKey(written));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RegValue> value = pc.Os().ReadValue(read, c.name);
        ASSERT_TRUE(value);
        EXPECT_TRUE(*value == c.value);
        ASSERT_TRUE(pc.Os().WriteValue(written, c.name, c.value));
    }
    ASSERT_TRUE(pc.Os().Save());
    std::ifstream in(pc.Folder() + "/registry.reg", std::ios::binary);
    const std::vector<std::string> saved = SplitLines(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // A second platform on the same folder reads the saved file, so these values come from disk
    // and not from the first one's memory.
    SimPlatform again(pc.Folder(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two equal lines are the one under Read, which came from the file, and the one under
        // Written, which came from WriteValue.
        EXPECT_EQ(std::count(saved.begin(), saved.end(), std::string("\"") + c.name + "\"=" + c.data), 2)
            << "read and written alike";
        for (const RegKey& key : {read, written}) {
            const std::optional<RegValue> value = again.ReadValue(key, c.name);
            ASSERT_TRUE(value) << key.path;
            EXPECT_TRUE(*value == c.value) << key.path;
        }
    }
}

// A key path that many levels below its root, starting with Software.
std::string Deep(size_t levels, const std::string& name = "k") {
    std::string path = "Software";
    // Software is itself the first level, so the loop starts at 1: Deep(3) gives Software\k\k.
    for (size_t i = 1; i < levels; ++i) path += "\\" + name;
    return path;
}

TEST(SimRegistry, KeysAndNamesBeyondWindowsLimitsAreRefused) {
    const struct {
        const char* name;
        std::string keyPath, valueName;
        bool created;
    } cases[] = {
        {"512 levels", Deep(512), "v", true},
        {"513 levels", Deep(513), "v", false},
        {"100000 levels", Deep(100000), "v", false},
        {"255-character name", "Software\\" + std::string(255, 'n'), "v", true},
        {"256-character name", "Software\\" + std::string(256, 'n'), "v", false},
        
        {"16383-character value name", "Software\\Talvona", std::string(16383, 'v'), true},
        {"16384-character value name", "Software\\Talvona", std::string(16384, 'v'), false},
    };
    for (const auto& c : cases) {
        testing::SimPc pc;
        const RegKey key{RegRoot::CurrentUser, c.keyPath};
        // A refused key stops the expression before WriteValue, so LastError belongs to the call
        // that failed. In the 16384-character case the key is created and the value is what gets
        // refused.
        const bool written = pc.Os().CreateKey(key) && pc.Os().WriteValue(key, c.valueName, RegValue::Dword(1));
        EXPECT_EQ(written, c.created) << c.name;
        if (!c.created) EXPECT_EQ(pc.Os().LastError(), 87u) << c.name;
        EXPECT_TRUE(pc.Os().Save()) << c.name;
    }
}

TEST(SimRegistry, RegistryFileBeyondWindowsLimitsStopsAtItsLine) {
    const struct {
        std::string line, expected;
    } cases[] = {
        {"[HKEY_CURRENT_USER\\" + Deep(513) + "]", "line 3: key with more than 512 levels deep"},
        {"[HKEY_CURRENT_USER\\Software\\" + std::string(256, 'n') + "]", "line 3: key with a key name longer than 255"},
        {"[HKEY_CURRENT_USER\\Software]\r\n\"" + std::string(16384, 'v') + "\"=dword:1", "line 4: a value name longer than 16383"},
    };
    for (const auto& c : cases) {
        RegStore store;
        std::string error;
        EXPECT_FALSE(store.Import("Windows Registry Editor Version 5.00\r\n\r\n" + c.line, "CP949", error));
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected);
    }
}

}  // namespace
}  // namespace talvona::sim
