/*
 * Sets a key to V in an INI text and compares the whole result, so lines the write doesn't concern
 * must come back unchanged.
 */
#include "services/ini_write.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* after;
};

class SetIniValueTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SetIniValueTest, WritesAsTheProfileFunctionsDo) {
    const WriteCase& c = GetParam();
    // A replaced line takes the caller's spelling: "k = old" written as K becomes K=V, while the
    // header stays [A].
    EXPECT_EQ(SetIniValue(c.before, c.section, c.key, "V"), c.after);
}

// New lines take the line break the text already uses, and CRLF when it is empty. A last line
// without a break, such as q=1, gets one before [FTP] is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetIniValueTest,
    ::testing::Values(
        WriteCase{"NewFile", "", "공통", "매장코드", "[공통]\r\n매장코드=V\r\n"},
        WriteCase{"ReplacesWhereItStands", "[A]\r\nk = old\r\nz=1\r\n", "a", "K", "[A]\r\nK=V\r\nz=1\r\n"},
        WriteCase{"NewKeyAfterTheSectionsLastEntry", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "k",
                  "[A]\r\nx=1\r\nk=V\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"NewSectionAtTheEnd", "[Other]\r\n; kept\r\nq=1", "FTP", "UPDATE", "[Other]\r\n; kept\r\nq=1\r\n[FTP]\r\nUPDATE=V\r\n"},
        WriteCase{"OnlyTheFirstSectionOfTheName", "[A]\r\nx=1\r\n[A]\r\nk=2\r\n", "A", "k", "[A]\r\nx=1\r\nk=V\r\n[A]\r\nk=2\r\n"},
        WriteCase{"CommentIsNoKey", "[A]\r\n;k=1\r\n", "A", "k", "[A]\r\n;k=1\r\nk=V\r\n"},
        WriteCase{"KeepsUnixLineBreaks", "[A]\nx=1\n", "A", "k", "[A]\nx=1\nk=V\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
