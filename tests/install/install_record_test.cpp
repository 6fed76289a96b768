// The install record's lines, and the recording platform's undo of each kind of change.
#include "services/install_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "install/cut_run.h"
#include "install/recording_platform.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

// Starts a run and drops the problem text, for tests that only need to know that the run began.
bool Begin(InstallRecord& record) {
    std::string problem;
    return record.BeginRun(problem);
}

// Each entry goes through FormatRecordLine and ParseRecordLine and must come back with the same
// kind and fields. Tabs separate the fields and line ends close the line, so a tab, a percent sign
// or a CRLF inside a field must be written in another form, or it would split the entry.
TEST(InstallRecordLine, EntriesSurviveTheirLine) {
    const RecordEntry cases[] = {
        {RecordKind::FilePlaced, "D:\\Shop\\벨모라.exe", "", ""},
        {RecordKind::FileReplaced, "C:\\temp\\new.dll", "D:\\Shop\\TalvonaAside\\1_new.dll", ""},
        {RecordKind::ValueSet, "HKLM64\\SOFTWARE\\X", "Name\twith tab", "sz:100%\r\nsure"},
        {RecordKind::ValueSet, "HKCU\\Control Panel\\Desktop", "FontSmoothing", ""},
        {RecordKind::FirewallRule, "advfirewall firewall add rule name=\"a b\" dir=in", "", ""},
        {RecordKind::RunCompleted, "", "", ""},
    };
    for (const RecordEntry& entry : cases) {
        const std::string line = FormatRecordLine(entry);
        // The record is cut into lines at these characters, so one left inside an entry would tear
        // it in two.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        const std::optional<RecordEntry> back = ParseRecordLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->kind, entry.kind);
        EXPECT_EQ(back->a, entry.a);
        EXPECT_EQ(back->b, entry.b);
        EXPECT_EQ(back->c, entry.c);
    }
    // A line with an unknown kind gives no entry at all; it is not turned into a similar kind.
    EXPECT_FALSE(ParseRecordLine("file deleted\tC:\\x"));
    EXPECT_FALSE(ParseRecordLine(""));
}

// These are the values that a joined text loses most easily. The three strings "one", "t|wo" and
// an empty one must come back as three, an empty list must not become a list with one empty
// string, and the DWORD is the largest possible. The nullopt stands for a value that does not
// exist and must stay different from an empty string.
TEST(InstallRecordLine, RegistryValuesAndKeysSurviveTheirText) {
    const std::optional<RegValue> values[] = {
        RegValue::String(""), RegValue::String("a|b%c"), RegValue::Expand("%SystemRoot%\\x"),
        RegValue::Multi({"one", "t|wo", ""}), RegValue::Multi({}), RegValue::Dword(4294967295u), std::nullopt,
    };
    for (const std::optional<RegValue>& value : values) {
        const std::string text = RecordValueText(value);
        const std::optional<RegValue> back = RecordValueFromText(text);
        // Checked first and fatally, because the comparisons below dereference the result.
        ASSERT_EQ(back.has_value(), value.has_value()) << text;
        if (!value) continue;
        EXPECT_EQ(back->type, value->type) << text;
        EXPECT_EQ(back->text, value->text) << text;
        EXPECT_EQ(back->lines, value->lines) << text;
        EXPECT_EQ(back->number, value->number) << text;
    }
    // The view is part of the key's text. Without it, an undo in the 32-bit setup could reach the
    // key of the same path in the other registry view.
    for (const RegKey& key : {RegKey{RegRoot::LocalMachine, "SOFTWARE\\Talvona", RegView::Native64},
                              RegKey{RegRoot::Users, ".DEFAULT\\x", RegView::Normal}}) {
        const std::optional<RegKey> back = RecordKeyFromText(RecordKeyText(key));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->root, key.root);
        EXPECT_EQ(back->path, key.path);
        EXPECT_EQ(back->view, key.view);
    }
    // A root that the record does not use is refused, not mapped to one of the known roots.
    EXPECT_FALSE(RecordKeyFromText("HKCR\\x"));
}

// The removal is built from the text of the command that added the rule. It keeps what identifies
// the rule, such as name, direction, program, protocol and port, and drops action and enable,
// which are settings that netsh does not take as a filter when deleting. In the older "firewall"
// syntax the program path alone, or the protocol with the port, is enough.
TEST(InstallRecordLine, FirewallRuleRemovalMatchesTheRuleAdded) {
    struct Case {
        const char* add;
        const char* removal;
    } cases[] = {
        {"advfirewall firewall add rule name=\"젠트라 벨모라 POS\" dir=in action=allow program=\"D:\\S\\VelmoraPOS.exe\" enable=yes",
         "advfirewall firewall delete rule name=\"젠트라 벨모라 POS\" dir=in program=\"D:\\S\\VelmoraPOS.exe\""},
        {"advfirewall firewall add rule name=\"Maria DB\" dir=out action=allow protocol=TCP localport=3306",
         "advfirewall firewall delete rule name=\"Maria DB\" dir=out protocol=TCP localport=3306"},
        {"firewall add allowedprogram \"D:\\S\\Velmora.exe\" \"젠트라 벨모라 관리\" ENABLE",
         "firewall delete allowedprogram \"D:\\S\\Velmora.exe\""},
        {"firewall add portopening TCP 3306 \"Maria DB\"", "firewall delete portopening TCP 3306"},
        {"advfirewall firewall delete rule name=\"Maria DB\" protocol=TCP localport=3306", ""},
        {"firewall delete allowedprogram \"D:\\S\\Velmora.exe\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewallRuleRemoval(c.add), c.removal) << c.add;
}

TEST(InstallRecordText, FindsTheUnfinishedRun) {
    const std::string done = "run started\t2026-01-01 10:00:00\r\nfile placed\tD:\\S\\a.exe\r\nrun completed\r\n";
    const std::string open = "run started\t2026-01-02 10:00:00\r\nfile placed\tD:\\S\\b.exe\r\nfolder created\tD:\\S\\X\r\n";
    RecordText text = ReadRecordText(done + open);
    // All six lines count, the start and end marks included. The unfinished run below has only two
    // entries, because its own start mark is left out.
    EXPECT_EQ(text.entries.size(), 6u);
    ASSERT_EQ(text.unfinishedRun.size(), 2u);
    EXPECT_EQ(text.unfinishedRun[0].a, "D:\\S\\b.exe");
    // The offset is where the open run's start line begins, so cutting the file there would leave
    // exactly the completed runs.
    EXPECT_EQ(text.unfinishedOffset, done.size());
    text = ReadRecordText(done);
    EXPECT_TRUE(text.unfinishedRun.empty());
    // With no run open the offset is the end of the text.
    EXPECT_EQ(text.unfinishedOffset, done.size());
}

// A line counts only once its LF is there. A run that ends in "run rolled back" vanishes from the
// entries with all its lines, whereas an open run stays in the entries and is also listed as
// unfinished.
TEST(InstallRecordText, ReadsWholeLinesOnlyAndLeavesOutARolledBackRun) {
    const std::string done = "run started\t2026-01-01 10:00:00\r\nfile placed\tD:\\S\\a.exe\r\nrun completed\r\n";
    const std::string undone = "run started\t2026-01-02 10:00:00\r\nfile placed\tD:\\S\\b.exe\r\nrun rolled back\r\n";
    const std::string open = "run started\t2026-01-03 10:00:00\r\nfile placed\tD:\\S\\c.exe\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> files;  // the files of the entries, in order
        std::vector<std::string> unfinished;
        // The number of bytes up to and including the last LF. For the open run followed by a line
        // that ends in a bare CR this is open.size(), so the torn tail is not counted.
        size_t wholeSize;
    } cases[] = {
        {"a rolled-back run names nothing", done + undone, {"D:\\S\\a.exe"}, {}, (done + undone).size()},
        {"a torn last line is no entry", open + "file placed\tD:\\S\\Rec", {"D:\\S\\c.exe"}, {"D:\\S\\c.exe"}, open.size()},
        {"a line without its LF is torn", open + "file placed\tD:\\S\\d.exe\r", {"D:\\S\\c.exe"}, {"D:\\S\\c.exe"},
         open.size()},
        {"a torn end mark leaves the run open", done + open + "run compl", {"D:\\S\\a.exe", "D:\\S\\c.exe"},
         {"D:\\S\\c.exe"}, (done + open).size()},
        {"a run after an undone one", undone + open, {"D:\\S\\c.exe"}, {"D:\\S\\c.exe"}, (undone + open).size()},
    };
    for (const Case& c : cases) {
        const RecordText text = ReadRecordText(c.text);
        std::vector<std::string> files, unfinished;
        for (const RecordEntry& e : text.entries) {
            // The entries also hold the marks of the runs, so only the placed files are compared.
            // The unfinished run holds no marks and is taken as it is.
            if (e.kind == RecordKind::FilePlaced) files.push_back(e.a);
        }
        for (const RecordEntry& e : text.unfinishedRun) unfinished.push_back(e.a);
        EXPECT_EQ(files, c.files) << c.name;
        EXPECT_EQ(unfinished, c.unfinished) << c.name;
        EXPECT_EQ(text.wholeSize, c.wholeSize) << c.name;
    }
}

// The torn line must be cut off before the new start line is written. Simply appended, the two
// would join into "D:\Shop\Recrun started", which would hide the start of the new run.
TEST(InstallRecordText, ANewRunDropsATornLastLine) {
    testing::SimPc pc;
    const std::string whole = "run started\t2026-01-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\n";
    pc.WriteFile("D:\\Shop\\TalvonaInstall.rec", whole + "file placed\tD:\\Shop\\Rec");
    InstallRecord record(pc.Os(), "D:\\Shop\\TalvonaInstall.rec", "D:\\Shop\\TalvonaAside\\", "D:\\Shop\\");
    ASSERT_TRUE(Begin(record));
    const std::string text = pc.ReadFile("D:\\Shop\\TalvonaInstall.rec");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the old whole lines unchanged, then directly the new start line.
    EXPECT_EQ(text.rfind(whole + "run started\t", 0), 0u) << text;
    EXPECT_EQ(text.find("Rec"), std::string::npos) << text;
}

// Matched by the name Config.ini or _config_.bak in any letter case, or by lying in the Data or
// Backup folder of the installation. DataTools.exe shows that the match ends at a folder boundary,
// and the Config.ini on the other path that the installation folder counts.
TEST(InstallRecordText, StoreDataIsNeverTheRecordsToUndo) {
    for (const char* path : {"D:\\Shop\\Config.ini", "d:\\shop\\_CONFIG_.bak", "D:\\Shop\\Data\\MariaDB\\x.frm",
                             "D:\\Shop\\Backup\\sales.sql"}) {
        EXPECT_TRUE(StoreDataPath("D:\\Shop\\", path)) << path;
    }
    for (const char* path : {"D:\\Shop\\VelmoraPOS.exe", "D:\\Shop\\DataTools.exe", "D:\\Other\\Config.ini"}) {
        EXPECT_FALSE(StoreDataPath("D:\\Shop\\", path)) << path;
    }
}

// A run's changes made through the recording platform on a simulated PC.
class RecordingPlatformTest : public ::testing::Test {
protected:
    // Sets up something for each kind of change to act on. It writes through the simulated PC's
    // own platform and not through the recording one, so none of this enters the record.
    void SetUp() override {
        pc.WriteFile("D:\\Shop\\Old.dll", "old bytes");
        pc.WriteFile("D:\\Shop\\Gone.txt", "to be deleted");
        pc.WriteFile("D:\\Shop\\Tree\\Sub\\leaf.txt", "leaf");
        pc.WriteFile("C:\\Windows\\Shared.dll", "shared");
        pc.WriteFile("D:\\Work\\New.dll", "new bytes");
        pc.Os().CreateKey(existing);
        pc.Os().WriteValue(existing, "Kept", RegValue::String("before"));
        pc.Os().WriteValue(existing, "Multi", RegValue::Multi({"a", "b"}));
    }
    // Lists a tree as text: a folder as its path with a trailing backslash, a file as
    // "path=content". Comparing two lists therefore covers names, contents and empty folders at
    // once. The root must end in a backslash, because names are appended to it directly.
    std::vector<std::string> Drive(const std::string& root) {
        std::vector<std::string> files;
        // A std::function and not a plain lambda, since the walk has to call itself by name.
        std::function<void(const std::string&)> walk = [&](const std::string& folder) {
            for (const FileEntry& e : pc.Os().FindFiles(folder + "*.*")) {
                files.push_back(folder + e.name + (e.directory ? "\\" : "=" + *pc.Os().ReadFileBytes(folder + e.name)));
                if (e.directory) walk(folder + e.name + "\\");
            }
        };
        walk(root);
        return files;
    }
    // Must stay above the record, which is built from this PC's platform: members are initialised
    // in the order of their declaration.
    testing::SimPc pc;
    const RegKey existing{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\Velmora"};
    InstallRecord record{pc.Os(), "D:\\Shop\\TalvonaInstall.rec", "D:\\Shop\\TalvonaAside\\", "D:\\Shop\\"};
};

TEST_F(RecordingPlatformTest, RollbackGivesBackEveryKindOfChange) {
    // Taken before the run begins, so the record file and the folder of aside copies must be gone
    // again after the rollback as well.
    const std::vector<std::string> filesBefore = Drive("D:\\");
    const std::vector<std::string> windowsBefore = Drive("C:\\Windows\\");
    ASSERT_TRUE(Begin(record));
    // Forwards each call to the simulated platform and records the changes in the record. The
    // folders in the list are left out, here the working folder for downloads.
    RecordingPlatform os(pc.Os(), record, {"D:\\Work\\"});
    const RegKey fresh{RegRoot::LocalMachine, "SOFTWARE\\Talvona\\New\\Deep"};

    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "D:\\Shop\\Old.dll", false));
    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "D:\\Shop\\Placed.dll", false));
    // A file outside the installation folder is recorded in the same way.
    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "C:\\Windows\\Shared.dll", false));
    EXPECT_TRUE(os.DeleteFile("D:\\Shop\\Gone.txt"));
    EXPECT_EQ(os.ShellDelete("D:\\Shop\\Tree"), 0);
    EXPECT_TRUE(os.CreateDirectory("D:\\Shop\\NewFolder"));
    EXPECT_TRUE(os.WriteFileBytes("D:\\Shop\\NewFolder\\a.txt", "a"));
    // Moves from a folder that is not recorded into one that is: the rollback removes the target
    // but does not bring the source back.
    EXPECT_TRUE(os.MoveFile("D:\\Work\\New.dll", "D:\\Shop\\Moved.dll", false));
    EXPECT_TRUE(os.WriteValue(existing, "Kept", RegValue::String("after")));
    EXPECT_TRUE(os.WriteValue(existing, "Added", RegValue::Dword(7)));
    EXPECT_TRUE(os.DeleteValue(existing, "Multi"));
    // Creates two levels, New and Deep. The rollback has to remove both, which is why the last
    // check looks at New.
    EXPECT_TRUE(os.CreateKey(fresh));
    EXPECT_TRUE(os.WriteValue(fresh, "Path", RegValue::String("D:\\Shop\\")));
    // The originals must be lying here while the run is open; without them the overwritten and
    // deleted files could not be given back.
    ASSERT_TRUE(pc.Exists("D:\\Shop\\TalvonaAside"));

    std::vector<std::string> errors;
    record.Rollback([&](const std::string& text, bool error) {
        if (error) errors.push_back(text);
    });
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The working folder is not the record's: the moved download stays gone from it.
    std::vector<std::string> expected = filesBefore;
    // The entry has the form that Drive gives a file, path and content joined by an equals sign.
    expected.erase(std::remove(expected.begin(), expected.end(), "D:\\Work\\New.dll=new bytes"), expected.end());
    EXPECT_EQ(Drive("D:\\"), expected);
    EXPECT_EQ(Drive("C:\\Windows\\"), windowsBefore);
    EXPECT_EQ(pc.Os().ReadValue(existing, "Kept")->text, "before");
    EXPECT_FALSE(pc.Os().ReadValue(existing, "Added"));
    EXPECT_EQ(pc.Os().ReadValue(existing, "Multi")->lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(pc.Os().KeyExists({RegRoot::LocalMachine, "SOFTWARE\\Talvona\\New"}));
}

// The accepted list serial only ever rises: neither a rollback nor a record line (one a user planted to
// delete it) takes it back, so that the maker's older signed tree is never accepted again.
TEST_F(RecordingPlatformTest, TheAcceptedListSerialIsNeverTakenBack) {
    const struct {
        const char* name;
        std::optional<RegValue> before;  // the value before the run: none, or an older serial
    } cases[] = {
        {"first accepted in the run", std::nullopt},
        {"raised by the run", RegValue::Dword(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same registry, so the 5 left by the first has to go before the second
        // sets its older serial.
        pc.Os().DeleteValue(existing, "UpdateListSerial");
        if (c.before) pc.Os().WriteValue(existing, "UpdateListSerial", *c.before);
        pc.Os().DeleteFile("D:\\Shop\\TalvonaInstall.rec");
        ASSERT_TRUE(Begin(record));
        RecordingPlatform os(pc.Os(), record, {"D:\\Work\\"});
        ASSERT_TRUE(os.WriteValue(existing, "UpdateListSerial", RegValue::Dword(5)));
        record.Rollback([](const std::string&, bool) {});
        const std::optional<RegValue> after = pc.Os().ReadValue(existing, "UpdateListSerial");
        ASSERT_TRUE(after);
        // An ordinary value would be deleted by the rollback in the first case and go back to 3 in
        // the second; this one stays 5 in both.
        EXPECT_EQ(after->number, 5u);
    }
    // A planted line of a cut run, in either spelling of the key, deletes nothing either.
    for (const char* key : {"HKLM\\SOFTWARE\\Talvona\\Velmora", "HKLM\\software\\talvona\\velmora"}) {
        // Registry keys ignore letter case, so a guard that compared the path exactly would let
        // the lower-case spelling through.
        UndoEntry(pc.Os(), {RecordKind::ValueSet, key, "UpdateListSerial", ""}, "D:\\Shop\\TalvonaAside\\");
        ASSERT_TRUE(pc.Os().ReadValue(existing, "UpdateListSerial")) << key;
    }
}

// A record past any size a run writes is not read: the log names it, and nothing is undone on its word.
TEST_F(RecordingPlatformTest, AnOversizedRecordIsNotReadAndIsNamed) {
    // An open run that claims to have placed Old.dll. If this record were read, putting the run
    // back would delete a file that was there before.
    pc.WriteFile("D:\\Shop\\TalvonaInstall.rec", "run started\t2026-12-01 10:00:00\r\nfile placed\tD:\\Shop\\Old.dll\r\n");
    // Grows the file on the host by its real path, in which drive D: is the folder D. One byte
    // above the limit is enough to be refused, and the text does not have to be built in memory.
    std::filesystem::resize_file(std::filesystem::path(pc.Folder()) / "D/Shop/TalvonaInstall.rec", kMaxRecordBytes + 1);
    std::string problem;
    EXPECT_FALSE(ReadRecordFile(pc.Os(), "D:\\Shop\\TalvonaInstall.rec", problem));
    EXPECT_NE(problem.find("D:\\Shop\\TalvonaInstall.rec"), std::string::npos) << problem;
    EXPECT_NE(problem.find(std::to_string(kMaxRecordBytes + 1)), std::string::npos) << problem;

    CutRunPlaces places;
    places.folder = places.installFolder = "D:\\Shop\\";
    places.recordFile = "D:\\Shop\\TalvonaInstall.rec";
    std::vector<std::string> errors;
    const CutRunPutBack putBack = PutBackCutRun(pc.Os(), places, [&](const std::string& text, bool error) {
        if (error) errors.push_back(text);
    });
    // The refused record counts as no cut run found. Its problem is passed on once, as an error
    // and with the same text that ReadRecordFile gave.
    EXPECT_FALSE(putBack.found);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], problem);
    EXPECT_TRUE(pc.Exists("D:\\Shop\\Old.dll")) << "nothing undone on its word";
}

// Counts how the record file is read: piece by piece, never whole.
class ReadWatchingPlatform : public sim::SimPlatform {
public:
    // A second platform over the folder of an existing simulated PC, so it sees the files that the
    // PC has written.
    explicit ReadWatchingPlatform(const std::string& folder) : SimPlatform(folder, "") {}
    std::optional<std::string> ReadFileBytes(const std::string& path) override {
        ++wholeReads;
        return SimPlatform::ReadFileBytes(path);
    }
    std::optional<std::string> ReadFileChunk(const std::string& path, uint64_t offset, size_t length) override {
        // Notes the length asked for and not the length delivered, so a request for far too much
        // shows up even on a short file.
        largestPiece = std::max(largestPiece, length);
        return SimPlatform::ReadFileChunk(path, offset, length);
    }
    int wholeReads = 0;
    size_t largestPiece = 0;
};

// A record of a million lines is read a piece at a time, and its reader holds only what it keeps; lines
// that straddle the pieces read as they would from the whole text.
TEST(InstallRecordFile, AMillionLinesAreReadInPiecesKeepingOnlyWhatIsAsked) {
    testing::SimPc pc;
    std::string text = "run started\t2026-01-01 10:00:00\r\n";
    for (int i = 0; i < 1000000; ++i) {
        // Each thousandth line names a file, which makes 1000 of them. The name's length is i
        // modulo 7919, for example 1000 letters at i = 1000 and 81 at i = 8000, so lines end at
        // very uneven places and some lie across the border of two pieces.
        text += i % 1000 == 0 ? "file placed\tD:\\Shop\\" + std::string(i % 7919, 'x') + ".dll\r\n"
                              : "value set\tHKLM\\SOFTWARE\\Talvona\\Velmora\tV" + std::to_string(i) + "\tdword:1\r\n";
    }
    // Closes the long run and adds an open one with a whole line and a torn one. The whole line
    // brings the placed files to 1001; the torn one must not count.
    text += "run completed\r\nrun started\t2026-01-02 10:00:00\r\nfile placed\tD:\\Shop\\cut.exe\r\nfile placed\tD:\\Shop\\torn";
    pc.WriteFile("D:\\Shop\\TalvonaInstall.rec", text);

    pc.Os();
    ReadWatchingPlatform os(pc.Folder());
    std::string problem;
    // The filter keeps only placed files, and the run marks do not pass it. The open run is still
    // found below, so the reader must follow the marks before it applies the filter.
    const std::optional<RecordText> read = ReadRecordFile(os, "D:\\Shop\\TalvonaInstall.rec", problem,
                                                          [](const RecordEntry& e) { return e.kind == RecordKind::FilePlaced; });
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(os.wholeReads, 0);
    EXPECT_LE(os.largestPiece, 64u * 1024);
    // The reader that takes the whole text serves as the reference. It is called without a filter,
    // so the placed files are picked out by hand.
    const RecordText whole = ReadRecordText(text);
    std::vector<std::string> placed, placedWhole;
    for (const RecordEntry& e : read->entries) placed.push_back(e.a);
    for (const RecordEntry& e : whole.entries) {
        if (e.kind == RecordKind::FilePlaced) placedWhole.push_back(e.a);
    }
    EXPECT_EQ(placed.size(), 1001u);
    EXPECT_EQ(placed, placedWhole);
    ASSERT_EQ(read->unfinishedRun.size(), 1u);
    EXPECT_EQ(read->unfinishedRun[0].a, "D:\\Shop\\cut.exe");
    EXPECT_EQ(read->unfinishedOffset, whole.unfinishedOffset);
    EXPECT_EQ(read->wholeSize, whole.wholeSize);
}

// The earlier run gives two entries and this one three: its start, one replacement and its end.
// That makes five in all, with the replacement at index 3.
TEST_F(RecordingPlatformTest, CompletedRunDropsItsAsideCopiesAndKeepsTheRecord) {
    pc.WriteFile("D:\\Shop\\TalvonaInstall.rec", "run started\t2026-01-01 10:00:00\r\nrun completed\r\n");
    ASSERT_TRUE(Begin(record));
    RecordingPlatform os(pc.Os(), record, {"D:\\Work\\"});
    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "D:\\Shop\\Old.dll", false));
    // Old.dll already holds the new bytes at this point. Setting it aside again would keep those
    // bytes instead of the store's original, and a rollback would give back the wrong file.
    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "D:\\Shop\\Old.dll", false)) << "a second write records nothing";
    record.Complete();
    // Once the run is complete nothing will be rolled back, so the kept originals are removed
    // together with their folder.
    EXPECT_FALSE(pc.Exists("D:\\Shop\\TalvonaAside"));
    const RecordText text = ReadRecordText(pc.ReadFile("D:\\Shop\\TalvonaInstall.rec"));
    ASSERT_EQ(text.entries.size(), 5u);
    EXPECT_EQ(text.entries[3].kind, RecordKind::FileReplaced);
    EXPECT_EQ(text.entries[3].a, "D:\\Shop\\Old.dll");
    EXPECT_TRUE(text.unfinishedRun.empty());
}

// Aside copies are named by a number and the file's name, so 1_Old.dll is the name that the first
// copy of this run could take as well. The run has to choose another one, and its rollback must
// give back its own copy and leave the older one alone.
TEST_F(RecordingPlatformTest, AnEarlierRunsAsideCopiesAreNeverWrittenOver) {
    // A run cut short by a power cut left its copy of the store's original file behind.
    pc.WriteFile("D:\\Shop\\TalvonaAside\\1_Old.dll", "original of a crashed run");
    ASSERT_TRUE(Begin(record));
    RecordingPlatform os(pc.Os(), record, {"D:\\Work\\"});
    EXPECT_TRUE(os.CopyFile("D:\\Work\\New.dll", "D:\\Shop\\Old.dll", false));
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\TalvonaAside\\1_Old.dll"), "original of a crashed run");
    record.Rollback([](const std::string&, bool) {});
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Old.dll"), "old bytes");
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\TalvonaAside\\1_Old.dll"), "original of a crashed run");
}

// The rollback takes the run's lines out of the file again and leaves no mark behind, so the
// record ends with exactly the bytes it had before BeginRun.
TEST_F(RecordingPlatformTest, RollbackGivesTheRecordBackItsBytes) {
    const std::string earlier = "run started\t2026-01-01 10:00:00\r\nfile placed\tD:\\Shop\\a.exe\r\nrun completed\r\n";
    pc.WriteFile("D:\\Shop\\TalvonaInstall.rec", earlier);
    ASSERT_TRUE(Begin(record));
    RecordingPlatform os(pc.Os(), record, {});
    EXPECT_TRUE(os.WriteFileBytes("D:\\Shop\\b.exe", "b"));
    record.Rollback([](const std::string&, bool) {});
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\TalvonaInstall.rec"), earlier);
    EXPECT_FALSE(pc.Exists("D:\\Shop\\b.exe"));
}

// Config.ini is created during the run, and any other new file would be deleted by the rollback.
// As store data it passes through without an entry and therefore stays.
TEST_F(RecordingPlatformTest, StoreDataIsNeitherRecordedNorUndone) {
    ASSERT_TRUE(Begin(record));
    RecordingPlatform os(pc.Os(), record, {});
    EXPECT_TRUE(os.WriteFileBytes("D:\\Shop\\Config.ini", "[Store]\r\n"));
    record.Rollback([](const std::string&, bool) {});
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Config.ini"), "[Store]\r\n");
}

// Hex digits of either case are accepted, but only in the full form. The refused texts lack the
// braces, are one digit short, go on after the closing brace, contain a letter that is no hex
// digit, or carry a line break that would add a line of its own wherever the code is printed.
TEST(InstallRecordLine, ProductCodesAreGuidsInBraces) {
    EXPECT_TRUE(IsProductCode("{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}"));
    EXPECT_TRUE(IsProductCode("{5a1e0c3b-7d42-4f68-9b14-3c8e2f6a0d04}"));
    for (const char* text : {"", "5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04", "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D0}",
                             "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}x", "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0DG4}",
                             "{5A1E0C3B-7D42-4F68-9B14\r\nMsg fake line}"}) {
        EXPECT_FALSE(IsProductCode(text)) << text;
    }
}

// What the record says of a Windows Installer package, by what the package's Property table holds.
TEST_F(RecordingPlatformTest, AnInstalledPackageIsRecordedWithItsProductCodeAndLeftInstalled) {
    struct Case {
        const char* name;
        const char* package;  // the package's text
        const char* productCode;
    } cases[] = {
        {"with its code", "#!talvona-sim\nproperty ProductCode {5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}\n",
         "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}"},
        {"without one", "#!talvona-sim\nservice X running\n", ""},
        {"with a code that is no GUID", "#!talvona-sim\nproperty ProductCode {not-a-guid}\n", ""},
        {"not a package", "MZ", ""},
    };
    // The message for a package that the rollback leaves installed. It ends with the package's
    // path, and the product code is added only when one was recorded.
    const std::string left = "되돌릴 수 없어 설치된 채로 둡니다: Windows Installer 패키지 설치: D:\\Work\\engine.msi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.WriteFile("D:\\Work\\engine.msi", c.package);
        // A record of its own for each case, so that RunEntries holds just the entry of this
        // package.
        InstallRecord run{pc.Os(), "D:\\Shop\\TalvonaInstall.rec", "D:\\Shop\\TalvonaAside\\", "D:\\Shop\\"};
        ASSERT_TRUE(Begin(run));
        RecordingPlatform os(pc.Os(), run, {"D:\\Work\\"});
        // The recording platform recognises the package in the arguments of msiexec and records it
        // as not undoable. An entry is made even when no valid product code can be read; the code
        // is then left empty.
        ASSERT_TRUE(os.ShellOpen("C:\\Windows\\System32\\msiexec.exe", "/i \"D:\\Work\\engine.msi\" /qn", false, ""));
        ASSERT_EQ(run.RunEntries().size(), 1u);
        const RecordEntry& entry = run.RunEntries()[0];
        EXPECT_EQ(entry.kind, RecordKind::NotUndoable);
        EXPECT_EQ(entry.a, "Windows Installer 패키지 설치: D:\\Work\\engine.msi");
        EXPECT_EQ(entry.b, c.productCode);
        // The code must also survive being written to the record, because a later process knows
        // only the file.
        EXPECT_EQ(ParseRecordLine(FormatRecordLine(entry))->b, c.productCode);
        std::vector<std::string> said;
        run.Rollback([&](const std::string& text, bool error) {
            // A package that stays installed is expected, so it is reported as a notice and not as
            // an error.
            EXPECT_FALSE(error) << text;
            said.push_back(text);
        });
        const std::string expected = *c.productCode == '\0' ? left : left + " (ProductCode " + c.productCode + ")";
        EXPECT_NE(std::find(said.begin(), said.end(), expected), said.end()) << (said.empty() ? "" : said.front());
    }
}

// A control the run registers is unregistered by the rollback only when the run placed its file: one an
// earlier installation left (replaced by the run or not) stays registered for the programs given back.
TEST_F(RecordingPlatformTest, RollbackUnregistersOnlyTheControlsTheRunPlaced) {
    // Two controls exist before the run and one is new. All three are registered through the
    // recording platform, so only the way their files came there can tell them apart in the
    // rollback.
    pc.WriteFile("D:\\Shop\\Earlier.ocx", "#!talvona-com");
    pc.WriteFile("D:\\Shop\\Replaced.ocx", "#!talvona-com");
    pc.WriteFile("D:\\Work\\New.ocx", "#!talvona-com");
    ASSERT_TRUE(Begin(record));
    RecordingPlatform os(pc.Os(), record, {"D:\\Work\\"});
    ASSERT_TRUE(os.CopyFile("D:\\Work\\New.ocx", "D:\\Shop\\Placed.ocx", false));
    ASSERT_TRUE(os.CopyFile("D:\\Work\\New.ocx", "D:\\Shop\\Replaced.ocx", false));
    for (const char* control : {"D:\\Shop\\Earlier.ocx", "D:\\Shop\\Replaced.ocx", "D:\\Shop\\Placed.ocx"}) {
        os.RegisterComLibrary(control);
    }
    record.Rollback([](const std::string&, bool) {});
    std::vector<std::string> unregistered;
    for (const std::string& line : pc.JournalLines("unregister")) unregistered.push_back(line);
    ASSERT_EQ(unregistered.size(), 1u) << (unregistered.empty() ? "" : unregistered.back());
    // Unregistering runs code inside the control itself, so it has to happen before the rollback
    // deletes the placed file.
    EXPECT_NE(unregistered[0].find("Placed.ocx"), std::string::npos) << unregistered[0];
    EXPECT_FALSE(pc.Exists("D:\\Shop\\Placed.ocx"));
    // The older control is given back from its aside copy and was not unregistered in between.
    EXPECT_EQ(pc.ReadFile("D:\\Shop\\Replaced.ocx"), "#!talvona-com");
}

// Property names in a package are case-sensitive, so the lower-case line is not found. The error
// tells the cases apart: 259 for a package without the property, 1620 for a file that is no
// package and 110 for a file that does not exist.
TEST(SimMsiPackage, TheProductCodeIsReadFromThePropertyLineOrTheErrorSaysWhy) {
    testing::SimPc pc;
    pc.WriteFile("C:\\P\\a.msi", "#!talvona-sim\n# Property table\nproperty ProductCode {5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}\n");
    pc.WriteFile("C:\\P\\lower.msi", "#!talvona-sim\nproperty productcode {5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}\n");
    pc.WriteFile("C:\\P\\exe.msi", "MZ");
    EXPECT_EQ(pc.Os().MsiProductCode("C:\\P\\a.msi"), "{5A1E0C3B-7D42-4F68-9B14-3C8E2F6A0D04}");
    struct Miss {
        const char* package;
        uint32_t error;
    } misses[] = {{"C:\\P\\lower.msi", 259}, {"C:\\P\\exe.msi", 1620}, {"C:\\P\\none.msi", 110}};
    for (const Miss& m : misses) {
        EXPECT_FALSE(pc.Os().MsiProductCode(m.package)) << m.package;
        EXPECT_EQ(pc.Os().LastError(), m.error) << m.package;
    }
}

}  // namespace
// A .reg file's keys are recorded in the view that the regedit importing it writes: the Windows folder's
// is the native one (the 64-bit view on 64-bit Windows); the system folder's is this process's kind (for
// the 32-bit setup, System32 is redirected to SysWOW64, whose regedit writes the 32-bit view).
TEST_F(RecordingPlatformTest, ARegistryImportIsRecordedInTheViewOfTheRegeditThatRunsIt) {
    // The recording platform has to read this text to learn which keys the import will write,
    // since regedit makes the changes itself and not through the platform's calls.
    pc.WriteFile("D:\\Shop\\Agent.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Agent]\r\n\"Port\"=\"9188\"\r\n");
    const struct {
        const char* regedit;
        const char* recordedKey;
    } cases[] = {
        {"C:\\Windows\\regedit.exe", "HKLM64\\SOFTWARE\\Agent"},
        {"C:\\Windows\\System32\\regedit.exe", "HKLM\\SOFTWARE\\Agent"},
        {"C:\\Windows\\SysWOW64\\regedit.exe", "HKLM\\SOFTWARE\\Agent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regedit);
        pc.Os().DeleteFile("D:\\Shop\\TalvonaInstall.rec");
        // Begins again without the record of the case before, so that the entries examined belong
        // to this regedit alone.
        InstallRecord fresh{pc.Os(), "D:\\Shop\\TalvonaInstall.rec", "D:\\Shop\\TalvonaAside\\", "D:\\Shop\\"};
        ASSERT_TRUE(Begin(fresh));
        RecordingPlatform os(pc.Os(), fresh, {});
        os.ShellOpen(c.regedit, "/s \"D:\\Shop\\Agent.reg\"", false, "");
        // The import can record the key as created and its value as set, both with the same key
        // text. The set folds these into one, while an entry in the wrong view would add a second
        // member and fail the comparison.
        std::set<std::string> keys;
        for (const RecordEntry& entry : fresh.RunEntries()) {
            if (entry.kind == RecordKind::KeyCreated || entry.kind == RecordKind::ValueSet) keys.insert(entry.a);
        }
        EXPECT_EQ(keys, (std::set<std::string>{c.recordedKey}));
    }
}

}  // namespace talvona
