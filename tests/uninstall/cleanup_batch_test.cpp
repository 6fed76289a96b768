// The clean-up batch's lines: cmd must delete exactly the files named, and a batch that has not run yet
// keeps what it was to delete.
#include <gtest/gtest.h>

#include "uninstall/uninstall_rules.h"

namespace talvona {
namespace {

// Compares the text from PendingDeleteLine and CleanupBatchText with the exact lines cmd is to
// run. The batch's own path is passed in because the batch deletes itself, and that line must stay
// last when files are added.
const std::string kBatch = "C:\\Windows\\TalvonaDel.bat";

TEST(CleanupBatch, PercentSignsAreDoubledSoCmdDoesNotExpandThem) {
    EXPECT_EQ(PendingDeleteLine("D:\\POS\\a%b%c.dll"), "del \"D:\\POS\\a%%b%%c.dll\"");
    EXPECT_EQ(PendingDeleteLine("D:\\POS\\100%.txt"), "del \"D:\\POS\\100%%.txt\"");
    EXPECT_EQ(PendingDeleteLine("D:\\POS 1\\Velmora.exe"), "del \"D:\\POS 1\\Velmora.exe\"");
}

TEST(CleanupBatch, ANewBatchListsTheFilesThenDeletesItself) {
    EXPECT_EQ(CleanupBatchText("", {"del \"D:\\POS\\a.dll\"", "del \"D:\\POS\\b.dll\""}, kBatch),
              "del \"D:\\POS\\a.dll\"\r\ndel \"D:\\POS\\b.dll\"\r\ndel \"C:\\Windows\\TalvonaDel.bat\"\r\n");
}

TEST(CleanupBatch, APendingBatchIsExtendedNotReplaced) {
    // The earlier self-delete line moves to the end, and X.DLL adds nothing because x.dll is
    // already listed: names are compared without regard to case.
    const std::string earlier = "del \"D:\\Old\\x.dll\"\r\ndel \"C:\\Windows\\TalvonaDel.bat\"\r\n";
    EXPECT_EQ(CleanupBatchText(earlier, {"del \"D:\\POS\\a.dll\"", "del \"D:\\Old\\X.DLL\""}, kBatch),
              "del \"D:\\Old\\x.dll\"\r\ndel \"D:\\POS\\a.dll\"\r\ndel \"C:\\Windows\\TalvonaDel.bat\"\r\n");
}

TEST(CleanupBatch, APendingLineWithAWildcardIsDroppedForNoFileNameHoldsOne) {
    // The wildcard line is dropped from the earlier batch and from the new lines alike, while the
    // exact name beside it is kept.
    const std::string earlier = "del \"D:\\POS\\????????.???\"\r\ndel \"D:\\POS\\a.dll\"\r\n";
    EXPECT_EQ(CleanupBatchText(earlier, {"del \"D:\\POS\\*.ini\""}, kBatch),
              "del \"D:\\POS\\a.dll\"\r\ndel \"C:\\Windows\\TalvonaDel.bat\"\r\n");
}

}  // namespace
}  // namespace talvona
