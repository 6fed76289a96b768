// Which lines of a cut run's record the next start may undo: what the product places, by place and by
// name, and nothing that only looks like it.
#include "install/cut_run.h"

#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

// Each row holds one line of the record and says whether CutRunLineTrusted accepts it. Accepted
// lines stand beside near misses: the same folder with another name, the same name in another
// folder, or the same key with another value. A wrongly accepted line would let the next start
// undo something the product never placed.
TEST(CutRunLines, OnlyThePlacesAndNamesTheProductUsesAreTrusted) {
    testing::SimPc pc;
    CutRunPlaces places;
    // Both folders are the same here, so no row shows a difference between them. Folders end in a
    // backslash, while setupCopy names a file.
    places.folder = places.installFolder = "D:\\Shop\\";
    places.setupCopy = "C:\\Windows\\TalvonaSetup.exe";
    places.desktop = "C:\\Users\\Public\\Desktop\\";
    places.programs = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\";
    places.windows = "C:\\Windows\\";
    // With the system folder at SysWOW64, msvcr71.dll is accepted there and refused under
    // System32\drivers.
    places.system = "C:\\Windows\\SysWOW64\\";
    places.fonts = "C:\\Windows\\Fonts\\";
    struct Case {
        // The first text is the path, key or command. The second depends on the kind: the copy set
        // aside for FileReplaced, the value's name for ValueSet. The third holds a value's data
        // with its type, as in dword:5000.
        RecordEntry entry;
        // Being inside the shop's folder is not enough: DLL\midas.dll is accepted, but POS.mdf and
        // Backup\sales.sql are not. A replaced file also needs its copy under TalvonaAside, so
        // Demon.old is refused. The Uninstall key itself may be listed as created, yet a value
        // directly in it is refused. For firewall rules a known name does not suffice: "Maria DB"
        // with a program in C:\Tools is refused.
        bool trusted;
    } cases[] = {
        {{RecordKind::FilePlaced, "D:\\Shop\\DLL\\midas.dll"}, true},
        {{RecordKind::FilePlaced, "D:\\Shop\\Backup\\sales.sql"}, false},
        {{RecordKind::FilePlaced, "D:\\Shop\\POS.mdf"}, false},
        {{RecordKind::FilePlaced, "C:\\Users\\Public\\Desktop\\젠트라 벨모라 POS.lnk"}, true},
        {{RecordKind::FilePlaced, "C:\\Users\\Public\\Desktop\\ledger.xlsx"}, false},
        {{RecordKind::FilePlaced, "C:\\Windows\\Fonts\\hmfmmuex.ttc"}, true},
        {{RecordKind::FilePlaced, "C:\\Windows\\Fonts\\malgun.ttf"}, false},  // Windows' own on Korean systems
        {{RecordKind::FilePlaced, "C:\\Windows\\Fonts\\arial.ttf"}, false},
        {{RecordKind::FilePlaced, "C:\\Windows\\SysWOW64\\msvcr71.dll"}, true},
        {{RecordKind::FilePlaced, "C:\\Windows\\System32\\drivers\\MSVCR71.dll"}, false},
        {{RecordKind::FilePlaced, "C:\\Windows\\Downloaded Program Files\\ezHelpClient.inf"}, true},
        {{RecordKind::FileReplaced, "D:\\Shop\\Demon.exe", "D:\\Shop\\TalvonaAside\\1_Demon.exe"}, true},
        {{RecordKind::FileReplaced, "D:\\Shop\\Demon.exe", "D:\\Shop\\Demon.old"}, false},
        {{RecordKind::FileReplaced, "C:\\Windows\\Fonts\\hmfmmuex.ttc", "D:\\Shop\\TalvonaAside\\1_hmfmmuex.ttc"}, false},
        {{RecordKind::FolderCreated, "C:\\Windows\\Downloaded Program Files"}, true},
        {{RecordKind::FolderCreated, "C:\\Windows\\Temp"}, false},
        {{RecordKind::KeyCreated, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}, true},
        {{RecordKind::ValueSet, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "Anything", "sz:x"}, false},
        {{RecordKind::ValueSet, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZentraVelmora", "DisplayName"},
         true},
        {{RecordKind::ValueSet, "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "DisplayName"}, false},
        {{RecordKind::ValueSet, "HKCU\\SOFTWARE\\Talvona\\Velmora", "Path"}, false},
        {{RecordKind::ValueSet, "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "MaxUserPort", "dword:5000"},
         true},
        {{RecordKind::ValueSet, "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "NameServer", "sz:1.2.3.4"},
         false},
        {{RecordKind::ValueSet, "HKU\\.DEFAULT\\Control Panel\\Desktop", "FontSmoothing"}, true},
        {{RecordKind::ValueSet, "HKU\\.DEFAULT\\Control Panel\\Desktop", "Wallpaper"}, false},
        {{RecordKind::ValueSet, "HKLM64\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Arial (TrueType)"}, false},
        {{RecordKind::ControlRegistered, "C:\\Windows\\Downloaded Program Files\\ezHelpClientCotrol.ocx"}, true},
        {{RecordKind::ControlRegistered, "C:\\Windows\\System32\\shell32.dll"}, false},
        {{RecordKind::FirewallRule,
          "advfirewall firewall add rule name=\"POS\" dir=in action=allow program=\"D:\\Shop\\VelmoraPOS.exe\" enable=yes"},
         true},
        {{RecordKind::FirewallRule,
          "advfirewall firewall add rule name=\"Maria DB\" dir=in action=allow program=\"C:\\Tools\\x.exe\" enable=yes"},
         false},
        {{RecordKind::FirewallRule, "firewall add portopening TCP 3306 \"Maria DB\""}, true},
        {{RecordKind::FirewallRule, "firewall add portopening TCP 3389 \"Remote Desktop\""}, false},
    };
    for (const Case& c : cases) {
        // The formatted record line names the failing row.
        EXPECT_EQ(CutRunLineTrusted(pc.Os(), places, c.entry), c.trusted) << FormatRecordLine(c.entry);
    }
}

}  // namespace
}  // namespace talvona
