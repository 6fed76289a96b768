// Which lines of an older setup's record (kept in the install folder, which the store's users may
// write) the next start may act on: deleting what the product's manifests name in that folder, nothing else.
#include "install/cut_run.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

TEST(CutRunLines, AnOlderRecordOnlyDeletesManifestFilesInItsFolder) {
    testing::SimPc pc;
    CutRunPlaces places;
    places.folder = places.installFolder = "D:\\Shop\\";
    places.olderRecord = true;
    places.manifestNames = {"Velmora.exe", "midas.dll", "Config.ini"};
    struct Case {
        RecordEntry entry;
        bool undoable;
    } cases[] = {
        {{RecordKind::FilePlaced, "D:\\Shop\\Velmora.exe"}, true},
        {{RecordKind::FilePlaced, "D:\\Shop\\DLL\\MIDAS.DLL"}, true},
        {{RecordKind::FilePlaced, "D:\\Shop\\ledger.xlsx"}, false},           // not a manifest's file
        {{RecordKind::FilePlaced, "D:\\Shop\\Config.ini"}, false},            // the store's data, even when named
        {{RecordKind::FilePlaced, "D:\\Shop\\Data\\midas.dll"}, false},       // the store's data folder
        {{RecordKind::FilePlaced, "D:\\Shop\\..\\Other\\Velmora.exe"}, false},
        {{RecordKind::FilePlaced, "C:\\Windows\\SysWOW64\\midas.dll"}, false},
        {{RecordKind::FilePlaced, "C:\\Users\\Public\\Desktop\\Velmora.exe"}, false},
        {{RecordKind::FolderCreated, "D:\\Shop\\DLL"}, true},
        {{RecordKind::FolderCreated, "D:\\Shop\\Backup"}, false},
        {{RecordKind::FolderCreated, "C:\\Windows\\Downloaded Program Files"}, false},
        {{RecordKind::FileReplaced, "D:\\Shop\\Velmora.exe", "D:\\Shop\\TalvonaAside\\1_Velmora.exe"}, false},
        {{RecordKind::FileRemoved, "D:\\Shop\\Velmora.exe", "D:\\Shop\\TalvonaAside\\1_Velmora.exe"}, false},
        {{RecordKind::ValueSet, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora",
          "UninstallString", "sz:D:\\Shop\\x.exe"},
         false},
        {{RecordKind::KeyCreated, "HKLM64\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Second"}, false},
        {{RecordKind::ControlRegistered, "D:\\Shop\\KisPos.ocx"}, false},
        {{RecordKind::ControlUnregistered, "D:\\Shop\\KisPos.ocx"}, false},
        {{RecordKind::FirewallRule, "firewall add portopening TCP 3306 \"Maria DB\""}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OlderRecordLineUndoable(pc.Os(), places, c.entry), c.undoable) << FormatRecordLine(c.entry);
    }
}

}  // namespace
}  // namespace talvona
