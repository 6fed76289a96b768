// Registry values of every type in the install record: their text in a record line, and the rollback
// that writes an overwritten or deleted value back with its type and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "services/install_record.h"
#include "install/recording_platform.h"
#include "base/text.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

TEST(RecordedValueText, EveryTypeSurvivesItsText) {
    const struct {
        RegValue value;
        const char* text;
    } cases[] = {
        {RegValue::Binary(std::string("\x00\x0a\xff", 3)), "binary:000aff"},
        {RegValue::Binary(""), "binary:"},
        {RegValue::Qword(18446744073709551615u), "qword:18446744073709551615"},
        {RegValue::Qword(0), "qword:0"},
        {RegValue::Other(0, ""), "hex(0):"},
        {RegValue::Other(0, "\xaa\xbb"), "hex(0):aabb"},
        {RegValue::Other(0x12345, "\x01"), "hex(12345):01"},
        {RegValue::Other(4, "\x01\x02"), "hex(4):0102"},
        {RegValue::Other(0xFFFFFFFFu, "\x7f"), "hex(ffffffff):7f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordValueText(c.value), c.text);
        const std::optional<RegValue> back = RecordValueFromText(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_TRUE(*back == c.value) << c.text;
    }
}

// Records written before keep reading as they did; a text that cannot be read gives no value.
TEST(RecordedValueText, StoredTextsReadAsBeforeAndUnreadableOnesGiveNothing) {
    const struct {
        const char* text;
        RegValue value;
    } stored[] = {
        {"sz:D:\\POS\\", RegValue::String("D:\\POS\\")},
        {"sz:", RegValue::String("")},
        {"expand:%SystemRoot%\\x", RegValue::Expand("%SystemRoot%\\x")},
        {"dword:4294967295", RegValue::Dword(4294967295u)},
        {"multi:a|b%7Cc|", RegValue::Multi({"a", "b|c", ""})},
        {"multi:", RegValue::Multi({})},
    };
    for (const auto& c : stored) {
        const std::optional<RegValue> value = RecordValueFromText(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_TRUE(*value == c.value) << c.text;
    }
    for (const char* text : {"", "qword:", "qword:x", "qword:18446744073709551616", "binary:0", "binary:0g",
                             "hex():00", "hex(zz):00", "hex(100000000):00", "hex(5):0", "hex5:00", "float:1"}) {
        EXPECT_FALSE(RecordValueFromText(text)) << text;
    }
}

// Another vendor's values, of each type a registry holds, that the run overwrites or deletes: the
// rollback writes each back with its type and bytes.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class RecordedValuesRollback : public ::testing::Test {
protected:
    void SetUp() override {
        pc.MakeDir("D:\\Shop");
        std::string lines = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vendor]";
        for (const auto& [name, data] : kValues) lines += "\r\n\"" + name + "\"=" + data;
        pc.Registry(lines);
        record = std::make_unique<InstallRecord>(pc.Os(), "D:\\Shop\\TalvonaInstall.rec", "D:\\Shop\\TalvonaAside\\", "D:\\Shop\\");
    }
    const std::vector<std::pair<std::string, std::string>> kValues = {
        {"Blob", "hex:01,02,03"},
        {"EmptyBlob", "hex:"},
        {"Wide", "hex(b):01,00,00,00,00,00,00,80"},
        {"Nothing", "hex(0):"},
        {"NothingWithData", "hex(0):aa,bb"},
        {"OddType", "hex(12345):01"},
        {"ShortDword", "hex(4):01,02"},
        {"Port", "\"9188\""},
    };
    const RegKey vendor{RegRoot::LocalMachine, "SOFTWARE\\Vendor"};
    testing::SimPc pc;
    std::unique_ptr<InstallRecord> record;  // made once the PC has booted with the vendor's values
};

TEST_F(RecordedValuesRollback, EveryTypeIsWrittenBackWithItsTypeAndBytes) {
    const std::string before = pc.Os().Registry().Export();
    std::string problem;
    ASSERT_TRUE(record->BeginRun(problem)) << problem;
    RecordingPlatform os(pc.Os(), *record, {});
    for (size_t i = 0; i < kValues.size(); ++i) {
        const std::string& name = kValues[i].first;
        // Every other value is deleted by the run, the rest overwritten with a string of its own.
        ASSERT_TRUE(i % 2 ? os.DeleteValue(vendor, name) : os.WriteValue(vendor, name, RegValue::String("ours"))) << name;
    }
    for (const RecordEntry& entry : record->RunEntries()) {
        EXPECT_NE(entry.kind, RecordKind::NotUndoable) << entry.a;
    }
    ASSERT_NE(pc.Os().Registry().Export(), before);
    std::vector<std::string> errors;
    record->Rollback([&](const std::string& text, bool error) {
        if (error) errors.push_back(text);
    });
    EXPECT_TRUE(errors.empty()) << errors.front();
    // A deleted value comes back after the others, as on Windows: its line moves, its type and bytes do not.
    EXPECT_EQ(SortedLines(pc.Os().Registry().Export()), SortedLines(before));
}

// A record line whose old value this setup cannot read (a later setup's type, a line a user edited) is
// no proof that there was no value: the undo leaves the value and says so.
TEST_F(RecordedValuesRollback, AnOldValueThatCannotBeReadLeavesTheValue) {
    const std::string before = pc.Os().Registry().Export();
    for (const char* old : {"hex(zz):01", "float:1.5", "binary:0"}) {
        const UndoResult result = UndoEntry(pc.Os(), {RecordKind::ValueSet, "HKLM\\SOFTWARE\\Vendor", "Blob", old}, "");
        EXPECT_TRUE(result.error) << old;
        EXPECT_NE(result.text.find("HKLM\\SOFTWARE\\Vendor\\Blob"), std::string::npos) << result.text;
    }
    EXPECT_EQ(pc.Os().Registry().Export(), before);
}

}  // namespace
}  // namespace talvona
