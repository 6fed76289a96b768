// The platform contract: what Windows does, held against the Win32 layer under Wine and against the
// simulated PC natively. Written only against Platform and ContractEnv, so both can run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

// Runs Platform calls against the environment that MakeContractEnv supplies and checks their
// results, their last-error codes and what they leave on disk or in the registry. The Contract
// fixture builds a new environment for each test and turns short relative names into paths and
// keys below that environment's scratch folder and key. A failure check goes in a fixed order: set
// the last error to 0, make the call, read the code at once, then look at the state left behind,
// since another call in between could replace the code. Lists of several names are sorted first,
// so enumeration order is not part of the contract.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Drops sizes and attributes and sorts what is left, so a listing can be compared with a fixed
// list whatever order the folder was enumerated in.
std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries) names.push_back(entry.name);
    return Sorted(names);
}

// Compares the type and then just the field that carries data for the expected type. An absent
// value ends the function at the ASSERT, before actual is dereferenced; a wrong type is reported
// and the data is still compared, so one run shows both differences.
void ExpectSameValue(const RegValue& expected, const std::optional<RegValue>& actual) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(expected.type, actual->type);
    switch (expected.type) {
        case RegType::String:
        case RegType::ExpandString: EXPECT_EQ(expected.text, actual->text); break;
        case RegType::MultiString: EXPECT_EQ(expected.lines, actual->lines); break;
        case RegType::Dword: EXPECT_EQ(expected.number, actual->number); break;
        case RegType::Qword: EXPECT_EQ(expected.quad, actual->quad); break;
        // Binary and Other both carry raw bytes, so they share a branch. Comparing otherType as
        // well catches a value that kept its bytes but lost its type number, such as type 5 coming
        // back as type 0.
        case RegType::Binary:
        case RegType::Other:
            EXPECT_EQ(expected.otherType, actual->otherType);
            EXPECT_EQ(expected.bytes, actual->bytes);
            break;
    }
}

// Fixture for the suite. Tests reach the system through os() and name things through At, Machine
// and User, which keeps their files and keys inside the space that env_ hands out and its
// destructor clears.
class Contract : public ::testing::Test {
protected:
    // The environment is made here and not shared between tests, so a test may assume an empty
    // scratch folder and a scratch key that does not exist until it calls CreateKey.
    void SetUp() override { env_ = MakeContractEnv(); }
    // Destroying the environment is what cleans up: on the Win32 side it closes handles still held
    // by HoldOpen before it removes the folder, so a test that stops halfway leaves nothing
    // locked.
    void TearDown() override { env_.reset(); }

    Platform& os() { return env_->platform(); }
    // Joins with a single backslash, which relies on Scratch having no trailing one: "Old\*.*"
    // becomes "C:\Scratch\Old\*.*" on the simulated PC. Patterns pass through unchanged.
    std::string At(const std::string& relative) { return env_->Scratch() + "\\" + relative; }
    // With no sub the scratch key itself is named, without a trailing backslash.
    // Machine("Twin\\Child") on the simulated PC gives SOFTWARE\TalvonaContract\Sim\Twin\Child;
    // the view travels in the key, so the same path can be asked for in either view.
    RegKey Machine(const std::string& sub = "", RegView view = RegView::Normal) {
        return {RegRoot::LocalMachine, "SOFTWARE\\" + env_->ScratchKey() + (sub.empty() ? "" : "\\" + sub), view};
    }
    RegKey User(const std::string& sub = "", RegView view = RegView::Normal) {
        return {RegRoot::CurrentUser, "Software\\" + env_->ScratchKey() + (sub.empty() ? "" : "\\" + sub), view};
    }
    void Write(const std::string& relative, const std::string& bytes) {
        ASSERT_TRUE(os().WriteFileBytes(At(relative), bytes)) << relative;
    }
    // A failed read becomes the text "<missing>", so a comparison reports it as an ordinary
    // mismatch. That covers a file that exists but cannot be opened, so a file held without
    // sharing must be released before its content is checked.
    std::string Read(const std::string& relative) { return os().ReadFileBytes(At(relative)).value_or("<missing>"); }
    void MakeFolder(const std::string& relative) { ASSERT_TRUE(os().CreateDirectory(At(relative))) << relative; }
    // Wine keeps its own settings under HKLM\\Software\\Wine; the few cases where it departs from what
    // Windows documents are skipped there, naming the difference.
    bool UnderWine() { return os().KeyExists({RegRoot::LocalMachine, "Software\\Wine", RegView::Native64}); }
    void MakeReadOnlyOrSkip(const std::string& relative) {
        if (!env_->MakeReadOnly(At(relative))) GTEST_SKIP() << "this environment cannot make a file read-only";
    }

    // Owns the platform that os() returns, so a reference from os() must not outlive the test.
    std::unique_ptr<ContractEnv> env_;
};

// ---- registry ------------------------------------------------------------------------------------

TEST_F(Contract, ValuesOfEveryTypeRoundTripInBothHives) {
    struct Case {
        const char* name;
        RegValue value;
    };
    // The cases sit at the edges of each type: the empty name, which is the key's default value,
    // empty text and empty data, and numbers with all bits set. The explicit lengths 4 on the byte
    // strings keep their zero bytes, at which a plain C string would end.
    const Case cases[] = {
        {"Korean", RegValue::String("젠트라 벨모라 설치 폴더")},
        {"", RegValue::String("the key's default value")},
        {"EmptyText", RegValue::String("")},
        {"Unexpanded", RegValue::Expand("%SystemRoot%\\system32;%ProgramFiles%\\Talvona")},
        {"Lines", RegValue::Multi({"첫째 줄", "second line", "C:\\셋째"})},
        {"OneLine", RegValue::Multi({"only"})},
        {"Zero", RegValue::Dword(0)},
        {"AllBits", RegValue::Dword(0xFFFFFFFFu)},
        {"Pattern", RegValue::Dword(0x12345678u)},
        {"Blob", RegValue::Binary(std::string("\x00\x01\xfe\xff", 4))},
        {"EmptyBlob", RegValue::Binary("")},
        {"Quad", RegValue::Qword(0x0123456789ABCDEFu)},
        {"QuadAllBits", RegValue::Qword(UINT64_MAX)},
        // Any other type number keeps its bytes: REG_NONE empty and with data, REG_DWORD_BIG_ENDIAN, a
        // number no type has, and a REG_DWORD whose data is not four bytes long.
        {"Nothing", RegValue::Other(0, "")},
        {"NothingWithData", RegValue::Other(0, "\x01\x02")},
        {"BigEndian", RegValue::Other(5, std::string("\0\0\0\x07", 4))},
        {"OddType", RegValue::Other(0x12345, "\x7f")},
        {"ShortDword", RegValue::Other(4, "\x01\x02")},
    };
    // The same table runs through HKLM and HKCU. All values are written before the first is read
    // back, so a write that disturbs a neighbouring value shows up too.
    for (const RegKey& key : {Machine("Types"), User("Types")}) {
        ASSERT_TRUE(os().CreateKey(key)) << key.path;
        for (const Case& c : cases) ASSERT_TRUE(os().WriteValue(key, c.name, c.value)) << c.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(key.path + " value '" + c.name + "'");
            ExpectSameValue(c.value, os().ReadValue(key, c.name));
        }
    }
}

// The second write changes the type as well as the data. Text left under a number type, or a
// number under the string type, would fail in ExpectSameValue.
TEST_F(Contract, WritingAgainReplacesValueAndType) {
    ASSERT_TRUE(os().CreateKey(Machine()));
    ASSERT_TRUE(os().WriteValue(Machine(), "Mode", RegValue::String("old")));
    ASSERT_TRUE(os().WriteValue(Machine(), "Mode", RegValue::Dword(7)));
    ExpectSameValue(RegValue::Dword(7), os().ReadValue(Machine(), "Mode"));
}

TEST_F(Contract, NormalViewOfMachineSoftwareIsWow6432NodeOn64BitWindows) {
    ASSERT_TRUE(os().CreateKey(Machine("Shared")));
    ASSERT_TRUE(os().WriteValue(Machine("Shared"), "Folder", RegValue::String("C:\\Talvona")));

    // The Normal view of SOFTWARE\X is stored at SOFTWARE\WOW6432Node\X, so the value written
    // above must appear when that longer path is opened in the native view, where no redirection
    // takes place.
    const std::string redirected = "SOFTWARE\\WOW6432Node\\" + env_->ScratchKey() + "\\Shared";
    const RegKey nativeRedirected{RegRoot::LocalMachine, redirected, RegView::Native64};
    if (env_->Is64BitOs()) {
        ExpectSameValue(RegValue::String("C:\\Talvona"), os().ReadValue(nativeRedirected, "Folder"));
        // The other half of the check: the unredirected native path must stay empty, otherwise a
        // platform that wrote to both places would pass.
        EXPECT_FALSE(os().KeyExists(Machine("Shared", RegView::Native64)));
    } else {
        // Without WOW64 there is one view: both names reach the same key.
        ExpectSameValue(RegValue::String("C:\\Talvona"), os().ReadValue(Machine("Shared", RegView::Native64), "Folder"));
    }
}

TEST_F(Contract, Native64ValuesStayOutOfTheNormalViewOn64BitWindows) {
    if (!env_->Is64BitOs()) GTEST_SKIP() << "one view only on 32-bit Windows";
    ASSERT_TRUE(os().CreateKey(Machine("Native", RegView::Native64)));
    ASSERT_TRUE(os().WriteValue(Machine("Native", RegView::Native64), "Bits", RegValue::Dword(64)));
    // Clearing the code first proves that FileNotFound comes from this read and is not left over
    // from an earlier call.
    os().SetLastError(0);
    EXPECT_FALSE(os().ReadValue(Machine("Native"), "Bits").has_value());
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
    ExpectSameValue(RegValue::Dword(64), os().ReadValue(Machine("Native", RegView::Native64), "Bits"));
}

// HKCU\Software is not redirected, so a value written through the Normal view is read back through
// Native64 without any WOW6432Node in the path. This needs no 64-bit check, as the answer is the
// same on both kinds of system.
TEST_F(Contract, CurrentUserSoftwareIsTheSameInBothViews) {
    ASSERT_TRUE(os().CreateKey(User("Prefs")));
    ASSERT_TRUE(os().WriteValue(User("Prefs"), "Proxy", RegValue::String("대리점")));
    ExpectSameValue(RegValue::String("대리점"), os().ReadValue(User("Prefs", RegView::Native64), "Proxy"));
}

TEST_F(Contract, CreateKeyMakesTheWholePathAndEnumerationListsChildren) {
    // No call before this one creates the scratch key, so it must also make the missing parents:
    // the scratch key itself, Alpha and Deep.
    ASSERT_TRUE(os().CreateKey(Machine("Alpha\\Deep\\Deeper")));
    ASSERT_TRUE(os().CreateKey(Machine("베타")));
    ASSERT_TRUE(os().CreateKey(Machine("Gamma")));
    ASSERT_TRUE(os().CreateKey(Machine("Gamma")));  // creating an existing key is no error
    for (const char* name : {"One", "둘", "Three"}) ASSERT_TRUE(os().WriteValue(Machine(), name, RegValue::Dword(1)));

    EXPECT_TRUE(os().KeyExists(Machine("Alpha\\Deep")));
    // SubKeys gives direct children by their own names: Deep and Deeper must not appear here, and
    // Alpha must come without its path. The values written to the same key must not be mixed in
    // either.
    EXPECT_EQ(Sorted({"Alpha", "Gamma", "베타"}), Sorted(os().SubKeys(Machine())));
    EXPECT_EQ(std::vector<std::string>{"Deeper"}, os().SubKeys(Machine("Alpha\\Deep")));
    EXPECT_EQ(Sorted({"One", "Three", "둘"}), Sorted(os().ValueNames(Machine())));
    EXPECT_TRUE(os().ValueNames(Machine("Gamma")).empty());
    EXPECT_TRUE(os().SubKeys(Machine("Gamma")).empty());
}

// Tree has nested keys and values at two levels, so a delete that handles only empty keys, or only
// one level, fails. Keep is its sibling and shows that the removal stops at the named key.
TEST_F(Contract, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
    ASSERT_TRUE(os().CreateKey(Machine("Tree\\A\\B\\C")));
    ASSERT_TRUE(os().CreateKey(Machine("Tree\\D")));
    ASSERT_TRUE(os().WriteValue(Machine("Tree\\A\\B"), "V", RegValue::String("x")));
    ASSERT_TRUE(os().WriteValue(Machine("Tree"), "V", RegValue::String("x")));
    ASSERT_TRUE(os().CreateKey(Machine("Keep")));
    ASSERT_TRUE(os().WriteValue(Machine("Keep"), "V", RegValue::String("kept")));

    EXPECT_TRUE(os().DeleteKey(Machine("Tree")));

    EXPECT_FALSE(os().KeyExists(Machine("Tree")));
    EXPECT_EQ(std::vector<std::string>{"Keep"}, os().SubKeys(Machine()));
    ExpectSameValue(RegValue::String("kept"), os().ReadValue(Machine("Keep"), "V"));
}

TEST_F(Contract, DeleteKeyTouchesOnlyItsOwnView) {
    if (!env_->Is64BitOs()) GTEST_SKIP() << "one view only on 32-bit Windows";
    // Makes two separate keys with the same name, one in each view. Deleting one and then looking
    // at the other shows whether DeleteKey honours the view in the key it is given.
    for (RegView view : {RegView::Normal, RegView::Native64}) ASSERT_TRUE(os().CreateKey(Machine("Twin\\Child", view)));

    EXPECT_TRUE(os().DeleteKey(Machine("Twin")));
    EXPECT_FALSE(os().KeyExists(Machine("Twin")));
    EXPECT_TRUE(os().KeyExists(Machine("Twin\\Child", RegView::Native64)));

    EXPECT_TRUE(os().DeleteKey(Machine("Twin", RegView::Native64)));
    EXPECT_FALSE(os().KeyExists(Machine("Twin", RegView::Native64)));
}

TEST_F(Contract, DeleteValueRemovesOnlyThatValue) {
    ASSERT_TRUE(os().CreateKey(Machine()));
    ASSERT_TRUE(os().WriteValue(Machine(), "Gone", RegValue::Dword(1)));
    ASSERT_TRUE(os().WriteValue(Machine(), "Stays", RegValue::Dword(2)));
    EXPECT_TRUE(os().DeleteValue(Machine(), "Gone"));
    EXPECT_EQ(std::vector<std::string>{"Stays"}, os().ValueNames(Machine()));
}

// Puts queries, deletes, a write and listings through one check: each must report failure and
// leave FileNotFound. The lists have no failure result of their own, so their lambdas count a
// non-empty list as success, and the last error is what tells a missing key from an empty one.
TEST_F(Contract, MissingKeysAndValuesAnswerFileNotFound) {
    ASSERT_TRUE(os().CreateKey(Machine("Present")));
    const RegKey present = Machine("Present");
    const RegKey missing = Machine("Absent");
    struct Case {
        const char* what;
        std::function<bool()> succeeds;
    };
    const Case cases[] = {
        {"read a missing value", [&] { return os().ReadValue(present, "Nope").has_value(); }},
        {"read in a missing key", [&] { return os().ReadValue(missing, "Nope").has_value(); }},
        {"test a missing key", [&] { return os().KeyExists(missing); }},
        {"delete a missing value", [&] { return os().DeleteValue(present, "Nope"); }},
        {"delete a missing key", [&] { return os().DeleteKey(missing); }},
        {"write into a missing key", [&] { return os().WriteValue(missing, "V", RegValue::Dword(1)); }},
        {"list subkeys of a missing key", [&] { return !os().SubKeys(missing).empty(); }},
        {"list values of a missing key", [&] { return !os().ValueNames(missing).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, because the case before has just left the very code that is
        // expected here.
        os().SetLastError(0);
        EXPECT_FALSE(c.succeeds());
        EXPECT_EQ(winerr::FileNotFound, os().LastError());
    }
    EXPECT_FALSE(os().KeyExists(missing)) << "a failed write must not create the key";
}

// ---- files ------------------------------------------------------------------------------------------

TEST_F(Contract, CopyFileHonoursFailIfExists) {
    // One row per mix of existing source, existing target and failIfExists. The error is compared
    // only when the copy should fail, so the 0 in the successful rows is a filler and not a
    // promise about the last error after success.
    struct Case {
        const char* name;
        bool sourceExists;
        bool targetExists;
        bool failIfExists;
        bool copied;
        uint32_t error;
        const char* targetAfter;
    };
    const Case cases[] = {
        {"new target", true, false, true, true, 0, "new"},
        {"existing target kept", true, true, true, false, winerr::FileExists, "old"},
        {"existing target overwritten", true, true, false, true, 0, "new"},
        {"missing source", false, true, false, false, winerr::FileNotFound, "old"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = "src" + std::to_string(round) + ".txt";
        // The counter goes up here, after source has used it, so both names of a case share a
        // number (src0 with 대상0) and no case sees files left by another. In the last case src3.txt
        // is never written, which is what makes the source missing.
        const std::string target = "대상" + std::to_string(round++) + ".txt";
        if (c.sourceExists) Write(source, "new");
        if (c.targetExists) Write(target, "old");
        os().SetLastError(0);
        EXPECT_EQ(c.copied, os().CopyFile(At(source), At(target), c.failIfExists));
        if (!c.copied) {
            EXPECT_EQ(c.error, os().LastError());
        }
        EXPECT_EQ(c.targetAfter, Read(target));
    }
}

// A copy keeps the source's last-write time, as the system's file copy does: the install folder's files
// carry the dates the update server gave the downloads.
TEST_F(Contract, CopyFileKeepsTheSourcesLastWriteTime) {
    const LocalTime date{2024, 7, 1, 9, 30, 12, 0};
    Write("dated.dll", "x");
    ASSERT_TRUE(os().SetFileModified(At("dated.dll"), date));
    ASSERT_TRUE(os().CopyFile(At("dated.dll"), At("dated-copy.dll"), false));
    const std::optional<LocalTime> copied = os().GetFileModified(At("dated-copy.dll"));
    ASSERT_TRUE(copied.has_value());
    // Compared down to the second; the seventh field, 0 in date, is left out.
    EXPECT_EQ(std::make_tuple(copied->year, copied->month, copied->day, copied->hour, copied->minute, copied->second),
              std::make_tuple(2024, 7, 1, 9, 30, 12));
}

TEST_F(Contract, CopyOntoFileHeldOpenFailsUntilReleased) {
    Write("setup.dll", "new version");
    Write("in-use.dll", "old version");
    env_->HoldOpen(At("in-use.dll"));

    os().SetLastError(0);
    EXPECT_FALSE(os().CopyFile(At("setup.dll"), At("in-use.dll"), false));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    // The hold must end before the content is read: with a handle that shares nothing, Read would
    // give "<missing>" instead of the old text.
    env_->Release(At("in-use.dll"));
    EXPECT_EQ("old version", Read("in-use.dll"));

    EXPECT_TRUE(os().CopyFile(At("setup.dll"), At("in-use.dll"), false));
    EXPECT_EQ("new version", Read("in-use.dll"));
}

// CopyFile's documentation: a hidden or read-only target makes it fail with ERROR_ACCESS_DENIED.
TEST_F(Contract, CopyOntoReadOnlyFileIsDenied) {
    if (UnderWine()) GTEST_SKIP() << "Wine 8's CopyFileW overwrites a read-only target and succeeds";
    Write("source.ini", "new");
    Write("target.ini", "old");
    // Comes after both writes, since writing the content of target.ini needs the file still
    // writable.
    MakeReadOnlyOrSkip("target.ini");
    os().SetLastError(0);
    EXPECT_FALSE(os().CopyFile(At("source.ini"), At("target.ini"), false));
    EXPECT_EQ(winerr::AccessDenied, os().LastError());
    EXPECT_EQ("old", Read("target.ini"));
}

TEST_F(Contract, DeleteFileFailsOnHeldReadOnlyAndMissingFiles) {
    Write("held.log", "x");
    Write("plain.log", "x");
    env_->HoldOpen(At("held.log"));
    // The answer is kept instead of skipping the test, so the held and missing cases still run
    // where the attribute cannot be set; the read-only case joins the list below only when it was
    // set.
    const bool readOnly = env_->MakeReadOnly(At("plain.log"));
    struct Case {
        const char* name;
        uint32_t error;
        bool stays;
    };
    std::vector<Case> cases = {{"held.log", winerr::SharingViolation, true}, {"missing.log", winerr::FileNotFound, false}};
    if (readOnly) cases.push_back({"plain.log", winerr::AccessDenied, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os().SetLastError(0);
        EXPECT_FALSE(os().DeleteFile(At(c.name)));
        EXPECT_EQ(c.error, os().LastError());
        // A refused delete must leave the file in place. For missing.log the expected answer is
        // false simply because it was never there.
        EXPECT_EQ(c.stays, os().FileExists(At(c.name)));
    }
    env_->Release(At("held.log"));
    EXPECT_TRUE(os().DeleteFile(At("held.log")));
    EXPECT_FALSE(os().FileExists(At("held.log")));
}

// A move onto an existing file without the replace flag gives AlreadyExists, where CopyFile gives
// FileExists for the same situation; callers that test the code must keep the two apart.
TEST_F(Contract, MoveFileRenamesReplacesOnRequestAndMovesFolders) {
    Write("a.txt", "A");
    Write("b.txt", "B");
    os().SetLastError(0);
    EXPECT_FALSE(os().MoveFile(At("a.txt"), At("b.txt"), false));
    EXPECT_EQ(winerr::AlreadyExists, os().LastError());
    EXPECT_EQ("B", Read("b.txt"));

    EXPECT_TRUE(os().MoveFile(At("a.txt"), At("b.txt"), true));
    EXPECT_EQ("A", Read("b.txt"));
    EXPECT_FALSE(os().FileExists(At("a.txt")));

    os().SetLastError(0);
    // a.txt went away with the successful move above, so this move has no source, and the replace
    // flag does not change the FileNotFound answer.
    EXPECT_FALSE(os().MoveFile(At("a.txt"), At("c.txt"), true));
    EXPECT_EQ(winerr::FileNotFound, os().LastError());

    MakeFolder("old folder");
    Write("old folder\\inside.txt", "I");
    EXPECT_TRUE(os().MoveFile(At("old folder"), At("새 폴더"), false));
    EXPECT_EQ("I", Read("새 폴더\\inside.txt"));
    EXPECT_FALSE(os().DirectoryExists(At("old folder")));
}

TEST_F(Contract, CreateDirectoryMakesOneLevel) {
    Write("a file", "x");
    MakeFolder("exists");
    struct Case {
        const char* path;
        bool created;
        uint32_t error;
    };
    // An existing name gives AlreadyExists whether it belongs to a folder or a file, so that code
    // alone does not prove that a folder is there. A missing parent gives PathNotFound, not
    // FileNotFound, and must not be created on the way.
    const Case cases[] = {
        {"new", true, 0},
        {"exists", false, winerr::AlreadyExists},
        {"a file", false, winerr::AlreadyExists},
        {"no parent\\child", false, winerr::PathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        os().SetLastError(0);
        EXPECT_EQ(c.created, os().CreateDirectory(At(c.path)));
        if (!c.created) {
            EXPECT_EQ(c.error, os().LastError());
        }
    }
    EXPECT_TRUE(os().DirectoryExists(At("new")));
    EXPECT_FALSE(os().DirectoryExists(At("no parent")));
}

TEST_F(Contract, ExistsTellsFilesFromFolders) {
    Write("file.txt", "x");
    MakeFolder("folder");
    EXPECT_TRUE(os().FileExists(At("file.txt")));
    EXPECT_FALSE(os().DirectoryExists(At("file.txt")));
    EXPECT_TRUE(os().DirectoryExists(At("folder")));
    EXPECT_FALSE(os().FileExists(At("folder")));
    EXPECT_FALSE(os().FileExists(At("nothing")));
    EXPECT_FALSE(os().DirectoryExists(At("nothing")));
}

// A folder with nested files, as an old installation leaves it.
class ShellDeleteContract : public Contract {
protected:
    // The base SetUp has to run first, as MakeFolder and Write need env_. Folders are made from
    // the top down because CreateDirectory makes one level at a time. The readonly files start out
    // writable; the tests that need the attribute set it themselves.
    void SetUp() override {
        Contract::SetUp();
        MakeFolder("Old");
        MakeFolder("Old\\Sub");
        MakeFolder("Old\\Sub\\Deeper");
        Write("Old\\a.txt", "a");
        Write("Old\\Sub\\b.txt", "b");
        Write("Old\\Sub\\Deeper\\c.txt", "c");
        Write("Old\\readonly.ini", "r");
        Write("Old\\Sub\\readonly.dll", "r");
    }
    // Lists the top level of Old, folders included, so an empty result means that Sub is gone as
    // well as the files.
    std::vector<std::string> Left() { return Names(os().FindFiles(At("Old\\*.*"))); }
};

TEST_F(ShellDeleteContract, ContentsPatternEmptiesTheFolderAndKeepsIt) {
    // ShellDelete returns 0 for success, unlike the bool calls around it. The pattern *.* also
    // matches names without a dot, so Sub and all below it must go while Old itself stays.
    EXPECT_EQ(0, os().ShellDelete(At("Old\\*.*")));
    EXPECT_TRUE(os().DirectoryExists(At("Old")));
    EXPECT_EQ(std::vector<std::string>{}, Left());
}

// The read-only files lie at two depths, so clearing the attribute just at the top would not be
// enough. The last check makes sure that the delete did not climb to the parent folder.
TEST_F(ShellDeleteContract, FolderGoesWithItsWholeTreeReadOnlyFilesIncluded) {
    MakeReadOnlyOrSkip("Old\\readonly.ini");
    MakeReadOnlyOrSkip("Old\\Sub\\readonly.dll");
    EXPECT_EQ(0, os().ShellDelete(At("Old")));
    EXPECT_FALSE(os().DirectoryExists(At("Old")));
    EXPECT_TRUE(os().DirectoryExists(env_->Scratch()));
}

// FOF_NOCONFIRMATION answers "yes to all", the read-only question included, so read-only files go too.
TEST_F(ShellDeleteContract, ContentsPatternDeletesReadOnlyFilesToo) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine 8 stops a wildcard delete at the first read-only file with code 5 "
                        "(deleting the folder itself does remove read-only files)";
    }
    MakeReadOnlyOrSkip("Old\\readonly.ini");
    MakeReadOnlyOrSkip("Old\\Sub\\readonly.dll");
    EXPECT_EQ(0, os().ShellDelete(At("Old\\*.*")));
    EXPECT_TRUE(os().DirectoryExists(At("Old")));
    EXPECT_EQ(std::vector<std::string>{}, Left());
}

// Only a non-zero result is required, with no particular code. The neighbouring Old folder must be
// untouched.
TEST_F(ShellDeleteContract, MissingFolderGivesNonZero) {
    EXPECT_NE(0, os().ShellDelete(At("Missing")));
    EXPECT_TRUE(os().FileExists(At("Old\\a.txt")));
}

TEST_F(Contract, FindFilesListsEntriesWithAttributes) {
    Write("five.txt", "12345");
    Write("empty.dat", "");
    MakeFolder("폴더");
    Write("ro.txt", "r");
    const bool readOnly = env_->MakeReadOnly(At("ro.txt"));

    const std::vector<FileEntry> all = os().FindFiles(At("*.*"));
    // The four names are the full answer, so the "." and ".." entries that Windows returns must be
    // filtered out, and 폴더 must match *.* although it has no dot.
    EXPECT_EQ(Sorted({"empty.dat", "five.txt", "ro.txt", "폴더"}), Names(all));
    for (const FileEntry& entry : all) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.name == "폴더", entry.directory);
        if (entry.name == "five.txt") {
            EXPECT_EQ(5u, entry.size);
        }
        if (entry.name == "empty.dat") {
            EXPECT_EQ(0u, entry.size);
        }
        // Where the attribute could not be set, nothing is claimed about it; otherwise ro.txt must
        // be the one entry that carries it, the folder included.
        if (readOnly) {
            EXPECT_EQ(entry.name == "ro.txt", entry.readOnly);
        }
    }
    EXPECT_EQ(Sorted({"five.txt", "ro.txt"}), Names(os().FindFiles(At("*.txt"))));
    EXPECT_TRUE(os().FindFiles(At("missing\\*.*")).empty());
}

TEST_F(Contract, WholeFileReadWriteAndAppendKeepBytes) {
    // The explicit length keeps the zero byte inside the string. With the line break and bytes
    // above 0x7F it shows up text-mode conversion, a stop at the zero, or any re-encoding.
    const std::string binary("line\r\n\0\xff\xbc\xb3 end", 13);
    Write("data.bin", binary);
    EXPECT_EQ(binary, Read("data.bin"));

    Write("data.bin", "short");
    EXPECT_EQ("short", Read("data.bin")) << "writing replaces the whole file";

    EXPECT_TRUE(os().AppendFileBytes(At("data.bin"), "+more\r\n"));
    EXPECT_EQ("short+more\r\n", Read("data.bin"));

    // Appending to a file that does not exist creates it, so a log needs no separate first write.
    EXPECT_TRUE(os().AppendFileBytes(At("new.log"), "first"));
    EXPECT_EQ("first", Read("new.log"));

    os().SetLastError(0);
    EXPECT_FALSE(os().ReadFileBytes(At("missing.bin")).has_value());
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
    // The folder is missing here and not just the file, so the code is PathNotFound, unlike the
    // read above.
    EXPECT_FALSE(os().WriteFileBytes(At("no folder\\x.bin"), "x"));
    EXPECT_EQ(winerr::PathNotFound, os().LastError());
}

TEST_F(Contract, PiecesAreReadAndFilesCutAsTheirBytesSay) {
    const std::string binary("line\r\n\0\xff\xbc\xb3 end", 13);
    Write("piece.bin", binary);
    EXPECT_EQ(std::optional<std::string>(binary.substr(0, 4)), os().ReadFileChunk(At("piece.bin"), 0, 4));
    // The file has 13 bytes, so from offset 5 only 8 are left although 100 are asked for. A short
    // piece is a success, and the caller has to look at its length.
    EXPECT_EQ(std::optional<std::string>(binary.substr(5, 8)), os().ReadFileChunk(At("piece.bin"), 5, 100))
        << "fewer bytes at the end";
    // Offset 13 is exactly the end. An empty string, not an empty optional, means no more bytes;
    // the empty optional is kept for real failures such as the missing file below.
    EXPECT_EQ(std::optional<std::string>(""), os().ReadFileChunk(At("piece.bin"), 13, 10));
    EXPECT_EQ(std::optional<std::string>(""), os().ReadFileChunk(At("piece.bin"), 1000, 10)) << "none past the end";
    os().SetLastError(0);
    EXPECT_FALSE(os().ReadFileChunk(At("missing.bin"), 0, 10).has_value());
    EXPECT_EQ(winerr::FileNotFound, os().LastError());

    // The first 6 bytes are "line" and its line break, so the cut falls just before the zero byte.
    // TruncateFile only shortens: the later call with 100 must neither fail nor pad the file.
    EXPECT_TRUE(os().TruncateFile(At("piece.bin"), 6));
    EXPECT_EQ("line\r\n", Read("piece.bin"));
    EXPECT_TRUE(os().TruncateFile(At("piece.bin"), 100)) << "a file shorter than the size stays as it is";
    EXPECT_EQ("line\r\n", Read("piece.bin"));
    EXPECT_TRUE(os().TruncateFile(At("piece.bin"), 0));
    EXPECT_EQ("", Read("piece.bin"));
    os().SetLastError(0);
    EXPECT_FALSE(os().TruncateFile(At("missing.bin"), 0));
    EXPECT_EQ(winerr::FileNotFound, os().LastError());
}

// While HoldFile's hold lasts, others may read the file, but appending, overwriting, deleting and
// moving by path must fail with SharingViolation, even from the same process. Changes go through
// the HeldFile, which the caller must give back with ReleaseFile.
TEST_F(Contract, AHeldFileIsWrittenOnlyThroughItsHold) {
    Write("record.rec", "earlier\r\n");
    const std::optional<HeldFile> held = os().HoldFile(At("record.rec"));
    ASSERT_TRUE(held) << os().LastError();
    EXPECT_TRUE(os().AppendHeldFile(*held, "run\r\n"));
    EXPECT_EQ(std::optional<std::string>("earlier\r\nrun\r\n"), os().ReadFileChunk(At("record.rec"), 0, 100))
        << "readers may read it meanwhile";
    os().SetLastError(0);
    EXPECT_FALSE(os().AppendFileBytes(At("record.rec"), "planted\r\n"));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    os().SetLastError(0);
    EXPECT_FALSE(os().WriteFileBytes(At("record.rec"), "planted\r\n"));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    os().SetLastError(0);
    EXPECT_FALSE(os().DeleteFile(At("record.rec")));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    os().SetLastError(0);
    EXPECT_FALSE(os().MoveFile(At("record.rec"), At("moved.rec"), false));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    // "earlier" and its line break are 9 bytes, so this drops the "run" line. The next append must
    // land at the new end, not at the old offset of 14, which would leave a gap.
    EXPECT_TRUE(os().TruncateHeldFile(*held, 9));
    EXPECT_TRUE(os().AppendHeldFile(*held, "again\r\n"));
    os().ReleaseFile(*held);
    EXPECT_EQ("earlier\r\nagain\r\n", Read("record.rec"));
    EXPECT_TRUE(os().DeleteFile(At("record.rec"))) << "released, it is an ordinary file again";

    const std::optional<HeldFile> fresh = os().HoldFile(At("new.rec"));
    ASSERT_TRUE(fresh) << "holding creates the file";
    os().ReleaseFile(*fresh);
    EXPECT_EQ("", Read("new.rec"));
}

TEST_F(Contract, AppendFailsWhileAnotherProgramHoldsTheFileUnshared) {
    Write("setup.log", "a");
    env_->HoldOpen(At("setup.log"));
    os().SetLastError(0);
    EXPECT_FALSE(os().AppendFileBytes(At("setup.log"), "b"));
    EXPECT_EQ(winerr::SharingViolation, os().LastError());
    env_->Release(At("setup.log"));
    EXPECT_TRUE(os().AppendFileBytes(At("setup.log"), "b"));
    EXPECT_EQ("ab", Read("setup.log"));
}

TEST_F(Contract, DrivesReportSpaceAndType) {
    // The first three characters are the drive root, such as "C:\". The ASSERT below stops the
    // test if the scratch path does not start with a drive letter.
    const std::string root = env_->Scratch().substr(0, 3);
    ASSERT_EQ(":\\", root.substr(1));
    const auto free = os().FreeBytes(root);
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
    EXPECT_EQ(DriveType::Fixed, os().GetDriveType("C:\\"));

    std::string absent;
    // Searches from Y down to D for a letter without a drive, as which letters are free differs
    // between machines; the loop ends at the first one found.
    for (char letter = 'Y'; letter >= 'D' && absent.empty(); --letter) {
        const std::string candidate = std::string(1, letter) + ":\\";
        if (os().GetDriveType(candidate) == DriveType::NoRootDir) absent = candidate;
    }
    ASSERT_FALSE(absent.empty()) << "every drive letter is in use";
    EXPECT_FALSE(os().FreeBytes(absent).has_value()) << absent;
}

TEST_F(Contract, SpecialFoldersAreAbsoluteExistingFolders) {
    const std::pair<SpecialFolder, const char*> folders[] = {
        {SpecialFolder::Windows, "Windows"},          {SpecialFolder::SystemX86, "SystemX86"},
        {SpecialFolder::ProgramFiles, "ProgramFiles"}, {SpecialFolder::CommonDesktop, "CommonDesktop"},
        {SpecialFolder::CommonPrograms, "CommonPrograms"}, {SpecialFolder::Fonts, "Fonts"},
        {SpecialFolder::Temp, "Temp"},
    };
    for (const auto& [folder, name] : folders) {
        SCOPED_TRACE(name);
        const std::string path = os().GetSpecialFolder(folder);
        // Four characters is the shortest path below a root, such as "C:\W", so a bare "C:\" is
        // refused. Being an ASSERT, it also keeps the substr and back calls below from running on
        // an empty path.
        ASSERT_GE(path.size(), 4u) << path;
        EXPECT_EQ(":\\", path.substr(1, 2)) << path;
        EXPECT_NE('\\', path.back()) << path;
        EXPECT_TRUE(os().DirectoryExists(path)) << path;
    }
}

TEST_F(Contract, FileWithoutVersionResourceHasNoVersion) {
    Write("plain.exe", "MZ but not really a program");
    os().SetLastError(0);
    EXPECT_FALSE(os().GetFileVersion(At("plain.exe")).has_value());
    // Any non-zero code will do, since the exact error for a file without version data is not part
    // of the contract.
    EXPECT_NE(0u, os().LastError());
    EXPECT_FALSE(os().GetFileVersion(At("missing.exe")).has_value());
}

// ---- text and errors -----------------------------------------------------------------------------------

TEST_F(Contract, AnsiIsCodePage949) {
    // Each Hangul syllable here takes two bytes in code page 949 and three in UTF-8: 설치 is 4 bytes
    // against 6. Both directions are checked, and ASCII text, backslash and line break included,
    // must come through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"설치", "\xbc\xb3\xc4\xa1"},
        {"젠트라 벨모라", "\xc1\xa8\xc6\xae\xb6\xf3 \xba\xa7\xb8\xf0\xb6\xf3"},
        {"C:\\Setup 1.0\r\n", "C:\\Setup 1.0\r\n"},
        {"", ""},
    };
    for (const auto& [utf8, ansi] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(ansi, os().ToAnsi(utf8));
        EXPECT_EQ(utf8, os().FromAnsi(ansi));
    }
}

TEST_F(Contract, LastErrorKeepsWhatIsSetAndCodesHaveMessages) {
    os().SetLastError(123456);
    EXPECT_EQ(123456u, os().LastError());
    for (uint32_t code : {winerr::FileNotFound, winerr::AccessDenied, winerr::SharingViolation}) {
        // System message texts usually end in a line break, which SystemMessage must remove so
        // that callers can put the text inside a line of their own.
        const std::string message = os().SystemMessage(code);
        SCOPED_TRACE(code);
        ASSERT_FALSE(message.empty());
        EXPECT_NE('\n', message.back());
        EXPECT_NE('\r', message.back());
    }
}

TEST_F(Contract, SystemMessagesShowNoInsertAndNothingForSuccess) {
    EXPECT_EQ("", os().SystemMessage(winerr::Success));
    constexpr uint32_t kBadExeFormat = 193;  // a text with an insert for the program's name
    const std::string named = os().SystemMessage(kBadExeFormat, "C:\\Setup\\broken.exe");
    EXPECT_NE(std::string::npos, named.find("C:\\Setup\\broken.exe")) << named;
    // Without a name to insert, the placeholder must still not reach the user, so both forms are
    // searched for a leftover %1.
    for (const std::string& message : {named, os().SystemMessage(kBadExeFormat)}) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(std::string::npos, message.find("%1"));
    }
}


// ---- shell links ---------------------------------------------------------------------------------------

// Paths as the file system compares them: ASCII letters without regard to case.
bool SamePath(std::string a, std::string b) {
    // Works on bytes and changes A to Z alone, so the UTF-8 bytes of Korean names, all 0x80 or
    // above, stay as they are. The arguments are taken by value, so the caller's strings keep
    // their case.
    const auto lower = [](std::string& s) {
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    lower(a);
    lower(b);
    return a == b;
}

TEST_F(Contract, ShellLinksRoundTripAndReplace) {
    Write("프로그램.exe", "program");
    ShellLink link;
    link.target = At("프로그램.exe");
    link.arguments = "/uninstall \"D:\\My POS\\\"";
    link.workingFolder = env_->Scratch();
    link.description = "젠트라 바로가기 프로그램";
    link.iconFile = At("프로그램.exe");
    ASSERT_TRUE(os().SaveShellLink(At("바로가기.lnk"), link));
    link.arguments = "second";
    // Saving to the same path again must replace the link: the read below expects "second" from
    // this save, with the other fields still present.
    ASSERT_TRUE(os().SaveShellLink(At("바로가기.lnk"), link));
    const std::optional<ShellLink> read = os().LoadShellLink(At("바로가기.lnk"));
    ASSERT_TRUE(read);
    // Paths are compared without regard to ASCII case, as the shell may return them in another
    // case; arguments and description must match exactly.
    EXPECT_TRUE(SamePath(read->target, link.target)) << read->target;
    EXPECT_EQ(read->arguments, "second");
    EXPECT_TRUE(SamePath(read->workingFolder, link.workingFolder)) << read->workingFolder;
    EXPECT_EQ(read->description, link.description);
    EXPECT_TRUE(SamePath(read->iconFile, link.iconFile)) << read->iconFile;
}

// SaveShellLink must fail, not create the folder, when the parent is missing. Loading gives an
// empty optional both for a file that is no link, whatever its extension, and for one that does
// not exist.
TEST_F(Contract, ALinkIntoAMissingFolderIsNotSavedAndAPlainFileDoesNotLoad) {
    Write("target.exe", "program");
    ShellLink link;
    link.target = At("target.exe");
    EXPECT_FALSE(os().SaveShellLink(At("missing\\link.lnk"), link));
    EXPECT_FALSE(os().FileExists(At("missing\\link.lnk")));
    Write("plain.lnk", "not a link");
    EXPECT_FALSE(os().LoadShellLink(At("plain.lnk")));
    EXPECT_FALSE(os().LoadShellLink(At("absent.lnk")));
}

}  // namespace
}  // namespace talvona::contract
