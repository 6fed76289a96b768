/*
 * Checks the rules of install/van.h that choose, vet and sort what a VAN package brings, mostly as
 * functions from plain input to plain output. Each rule has a case struct, a PrintTo for it, a
 * fixture, one TEST_P body and a table of cases, so a new situation is normally a new row and not
 * a new test. The rules follow a package from its file name, through the runtimes it needs and the
 * listing of its archive, to the action for each entry and the record text. Only the Windows
 * Installer lookup needs a simulated PC, because it reads the registry.
 */
#include <gtest/gtest.h>

#include "install/van.h"
#include "support/sim_pc.h"

namespace talvona {
namespace {

// vanList and vanFile are parallel: the key at one index belongs to the file base name at the same
// index. In "Mapped", KIS stands at index 1, so the base name is KIS_2024 and the package
// KIS_2024.7z.
struct PackageNameCase {
    const char* name;
    const char* shortName;
    bool vcat;
    std::vector<std::string> vanList, vanFile;
    const char* expected;
};

// GoogleTest finds PrintTo through the parameter's namespace and uses it in failure messages.
// Without it a struct like this is printed as raw bytes.
void PrintTo(const PackageNameCase& c, std::ostream* out) { *out << c.name; }

class VanPackageNameTest : public ::testing::TestWithParam<PackageNameCase> {};

TEST_P(VanPackageNameTest, NamesThePackage) {
    const PackageNameCase& c = GetParam();
    EXPECT_EQ(GetVanPackageName(c.shortName, c.vcat, c.vanList, c.vanFile), c.expected);
}

// The first key that matches, ignoring case, settles the result even when its value is empty: with
// KIS="" and Kis=Other the short name stays and Other is not tried. Lists of unequal length count
// as no mapping at all, although KIS at index 0 would have found Other. The virtual terminal uses
// the short name plus _VCat whatever the lists say. The lambda turns the name field into the
// test's name, so names must be unique within the table and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VanPackageNameTest,
    ::testing::Values(PackageNameCase{"NoSection", "KIS", false, {}, {}, "KIS.7z"},
                      PackageNameCase{"Mapped", "KIS", false, {"NICE", "KIS"}, {"NICE", "KIS_2024"}, "KIS_2024.7z"},
                      PackageNameCase{"KeyInOtherCase", "KIS", false, {"kis"}, {"KisNew"}, "KisNew.7z"},
                      PackageNameCase{"EmptyValueKeepsShortName", "KIS", false, {"KIS"}, {""}, "KIS.7z"},
                      PackageNameCase{"FirstMatchingKeyWins", "KIS", false, {"KIS", "Kis"}, {"", "Other"}, "KIS.7z"},
                      PackageNameCase{"UnequalListsIgnored", "KIS", false, {"KIS", "NICE"}, {"Other"}, "KIS.7z"},
                      PackageNameCase{"VCatIgnoresTheSection", "KIS", true, {"KIS"}, {"Other"}, "KIS_VCat.7z"},
                      PackageNameCase{"VCatOfKovan", "KOVAN", true, {}, {}, "KOVAN_VCat.7z"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SafeNameCase {
    const char* name;
    const char* package;
    bool safe;
};

void PrintTo(const SafeNameCase& c, std::ostream* out) { *out << c.name; }

class SafeVanPackageNameTest : public ::testing::TestWithParam<SafeNameCase> {};

// The package name is streamed into the message because the case name alone does not show which
// characters made it fail.
TEST_P(SafeVanPackageNameTest, AcceptsOnlyOnePlainFileName) {
    EXPECT_EQ(SafeVanPackageName(GetParam().package), GetParam().safe) << GetParam().package;
}

// A name passes only as a single file name: either slash, a drive colon or a wildcard rules it
// out, while Korean letters are fine. A quote would close the quoted argument on the command line,
// so -oC:\x would be read as a switch of its own. CON.7z is refused because Windows reserves the
// device name even with an extension, and .7z because no base name is left.
INSTANTIATE_TEST_SUITE_P(Cases, SafeVanPackageNameTest,
                         ::testing::Values(SafeNameCase{"Plain", "KIS_2024.7z", true},
                                           SafeNameCase{"Korean", "한국정보.7z", true},
                                           SafeNameCase{"ParentFolder", "..\\..\\Windows\\x.7z", false},
                                           SafeNameCase{"ServerSubFolder", "other/KIS.7z", false},
                                           SafeNameCase{"BackslashFolder", "sub\\KIS.7z", false},
                                           SafeNameCase{"Drive", "C:KIS.7z", false},
                                           SafeNameCase{"QuoteBreaksTheCommandLine", "KIS\" -oC:\\x \".7z", false},
                                           SafeNameCase{"Wildcard", "*.7z", false},
                                           SafeNameCase{"Device", "CON.7z", false},
                                           SafeNameCase{"NothingBeforeExtension", ".7z", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// major and minor are the Windows version number, so 6.0 is Vista, 6.1 is Windows 7, 6.2 is
// Windows 8, 6.3 is Windows 8.1 and 5.1 is XP. packages lists the expected files in order.
struct RuntimeCase {
    const char* name;
    int van;
    int32_t major, minor;
    bool is64;
    std::vector<std::string> packages;
};

void PrintTo(const RuntimeCase& c, std::ostream* out) { *out << c.name; }

class VanRuntimesTest : public ::testing::TestWithParam<RuntimeCase> {};

// Collects the package names in the order the rows are returned. The vectors are compared element
// by element, so a row in the wrong place fails just like a missing one.
TEST_P(VanRuntimesTest, ListsTheRowsThatApply) {
    const RuntimeCase& c = GetParam();
    std::vector<std::string> packages;
    for (const VanRuntime& row : VanRuntimes(c.van, c.major, c.minor, c.is64)) packages.push_back(row.package);
    EXPECT_EQ(packages, c.packages);
}

// The rows expected in each case of this table, whatever the VAN or Windows version. Jtnet() puts
// its extra rows after them.
const std::vector<std::string> kCommonRows = {"vcredist2005_x86.exe", "vcredist2005sp1_x86.exe", "vcredist2008_x86.exe"};
// Works on a copy, so kCommonRows stays unchanged for the other cases.
std::vector<std::string> Jtnet(std::vector<std::string> extra) {
    std::vector<std::string> rows = kCommonRows;
    rows.insert(rows.end(), extra.begin(), extra.end());
    return rows;
}

// VAN 2 adds vcredist2015_x86.exe on each Windows version listed, and from 6.0 to 6.3 the
// KB2999226 update before it. The update's file follows both the version and the bitness: 6.1 with
// is64 false gives Windows6.1-KB2999226-x86.msu. The redistributable stays the x86 one on 64-bit
// Windows too. Windows 10 and XP get no update row.
INSTANTIATE_TEST_SUITE_P(
    Cases, VanRuntimesTest,
    ::testing::Values(RuntimeCase{"NiceOnWindows7", 10, 6, 1, false, kCommonRows},
                      RuntimeCase{"JtnetOnVista64", 2, 6, 0, true, Jtnet({"Windows6.0-KB2999226-x64.msu", "vcredist2015_x86.exe"})},
                      RuntimeCase{"JtnetOnWindows7x86", 2, 6, 1, false, Jtnet({"Windows6.1-KB2999226-x86.msu", "vcredist2015_x86.exe"})},
                      RuntimeCase{"JtnetOnWindows8x64", 2, 6, 2, true, Jtnet({"Windows8.0-KB2999226-x64.msu", "vcredist2015_x86.exe"})},
                      RuntimeCase{"JtnetOnWindows81x64", 2, 6, 3, true, Jtnet({"Windows8.1-KB2999226-x64.msu", "vcredist2015_x86.exe"})},
                      RuntimeCase{"JtnetOnWindows10", 2, 10, 0, true, Jtnet({"vcredist2015_x86.exe"})},
                      RuntimeCase{"JtnetOnXp", 2, 5, 1, false, Jtnet({"vcredist2015_x86.exe"})}),
    [](const auto& info) { return std::string(info.param.name); });

struct MsiViewCase {
    const char* name;
    const char* architecture;
    const char* keyPath;  // where the product's key lies in the registry file
    bool found;
};

void PrintTo(const MsiViewCase& c, std::ostream* out) { *out << c.name; }

class IsMsiProductInstalledTest : public ::testing::TestWithParam<MsiViewCase> {};

// The product counts as installed only if its key is in the native view and holds a ProductName.
// Two products are planted, one with that value at the case's path and one without it at the
// native path, so the mere existence of a key is shown not to be enough.
TEST_P(IsMsiProductInstalledTest, ReadsTheViewWindowsInstallerWrites) {
    const MsiViewCase& c = GetParam();
    testing::SimPc pc;
    pc.Fact("Windows", "Architecture", c.architecture);
    pc.Registry(std::string("[HKEY_LOCAL_MACHINE\\") + c.keyPath + "\\D20352A90C039D93DBF6126ECE614057]\n\"ProductName\"=\"VC 2008\"\n");
    pc.Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\47BCE44836B9C5D359C803DB321FE94E]\n\"Other\"=\"x\"\n");
    // Passed along with the simulated PC, so it has to agree with the Architecture fact set above.
    const bool is64 = std::string(c.architecture) == "x64";
    EXPECT_EQ(IsMsiProductInstalled(pc.Os(), "D20352A90C039D93DBF6126ECE614057", is64), c.found);
    EXPECT_FALSE(IsMsiProductInstalled(pc.Os(), "47BCE44836B9C5D359C803DB321FE94E", is64)) << "a key without ProductName";
}

// In the second case the key exists only below WOW6432Node, where a 32-bit program's redirected
// lookup would end up. The answer must still be no.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsMsiProductInstalledTest,
    ::testing::Values(MsiViewCase{"NativeKeyOn64bit", "x64", "SOFTWARE\\Classes\\Installer\\Products", true},
                      MsiViewCase{"RedirectedCopyOn64bitIsNotTheProduct", "x64",
                                  "SOFTWARE\\WOW6432Node\\Classes\\Installer\\Products", false},
                      MsiViewCase{"On32bit", "x86", "SOFTWARE\\Classes\\Installer\\Products", true}),
    [](const auto& info) { return std::string(info.param.name); });

// refused is the first path that must stop the unpacking, or empty when all entries may be
// unpacked. complete tells whether the text contained an entry list at all, which is separate from
// whether a path was refused.
struct ListingCase {
    const char* name;
    std::string listing;
    std::vector<std::pair<std::string, bool>> top;  // name, folder
    const char* refused;
    bool complete;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

// The header has a Path line of its own, for the archive itself. Entries start only after the long
// dashed line, and the case with the header alone proves that this first Path is not taken for
// one.
const std::string kHeader = "7-Zip (a) 9.20\r\n\r\nListing archive: C:\\T\\KIS.7z\r\n\r\n--\r\nPath = C:\\T\\KIS.7z\r\nType = 7z\r\n\r\n----------\r\n";
// Builds one entry block as 7-Zip prints it, closed by a blank line. A leading D in the attributes
// marks a folder; the default is a plain file.
std::string Entry(const std::string& path, const std::string& attributes = "....A") {
    return "Path = " + path + "\r\nSize = 1\r\nAttributes = " + attributes + "\r\n\r\n";
}

class SevenZipListingTest : public ::testing::TestWithParam<ListingCase> {};

// The top entries are compared only when nothing was refused. In "ParentFolder" KIS.dll comes
// before the refused path, so the list may already hold something, and what it holds then is left
// open.
TEST_P(SevenZipListingTest, FindsTopLevelEntriesAndRefusesEscapes) {
    const ListingCase& c = GetParam();
    const ArchiveListing listing = ParseSevenZipListing(c.listing);
    std::vector<std::pair<std::string, bool>> top;
    for (const ArchiveTopEntry& entry : listing.top) top.emplace_back(entry.name, entry.folder);
    EXPECT_EQ(listing.complete, c.complete);
    EXPECT_EQ(listing.refusedPath, c.refused);
    if (*c.refused == '\0') EXPECT_EQ(top, c.top);
}

// In "FilesAndFolders" five entries give four top names in order of first appearance.
// KisData\a.txt adds no second KisData, and VANDriver counts as a folder though only a file inside
// it is listed. Zip listings mark a folder with "Folder = +" instead of attributes. Without the
// dashed line, as in the error output, complete is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, SevenZipListingTest,
    ::testing::Values(
        ListingCase{"FilesAndFolders",
                    kHeader + Entry("KisData", "D....") + Entry("KIS.ocx") + Entry("KisData\\a.txt") + Entry("VANDriver\\setup.exe") +
                        Entry("Setup.reg"),
                    {{"KisData", true}, {"KIS.ocx", false}, {"VANDriver", true}, {"Setup.reg", false}},
                    "",
                    true},
        ListingCase{"ZipFolderLine", kHeader + "Path = Data\r\nFolder = +\r\n\r\n", {{"Data", true}}, "", true},
        ListingCase{"ArchivePathInHeaderIsNoEntry", kHeader, {}, "", true},
        ListingCase{"ParentFolder", kHeader + Entry("KIS.dll") + Entry("..\\..\\Windows\\x.dll"), {}, "..\\..\\Windows\\x.dll", true},
        ListingCase{"ParentInside", kHeader + Entry("a\\..\\..\\x.dll"), {}, "a\\..\\..\\x.dll", true},
        ListingCase{"Absolute", kHeader + Entry("\\Windows\\x.dll"), {}, "\\Windows\\x.dll", true},
        ListingCase{"Drive", kHeader + Entry("C:\\x.dll"), {}, "C:\\x.dll", true},
        ListingCase{"Stream", kHeader + Entry("KIS.dll:hidden"), {}, "KIS.dll:hidden", true},
        ListingCase{"NoEntryList", "7-Zip (a) 9.20\r\nError: C:\\T\\KIS.7z: Can not open file as archive\r\n", {}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ActionCase {
    const char* name;
    const char* file;
    VanEntryAction action;
};

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class VanEntryActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(VanEntryActionTest, TestsTheExactExtension) { EXPECT_EQ(VanEntryActionOf(GetParam().file), GetParam().action); }

// Only the last extension counts, in any case: KIS.ocx.bak is no control and x.registry.dll is no
// registry file. Interop files are told by the start of their name, since KIS.dll has the same
// extension and gets no action.
INSTANTIATE_TEST_SUITE_P(Cases, VanEntryActionTest,
                         ::testing::Values(ActionCase{"Control", "KIS.ocx", VanEntryAction::RegisterControl},
                                           ActionCase{"ControlUpperCase", "KIS.OCX", VanEntryAction::RegisterControl},
                                           ActionCase{"ControlBackup", "KIS.ocx.bak", VanEntryAction::None},
                                           ActionCase{"RegistryFile", "Setup.reg", VanEntryAction::ImportRegistry},
                                           ActionCase{"RegistryInName", "x.registry.dll", VanEntryAction::None},
                                           ActionCase{"Interop", "Interop.KisLib.dll", VanEntryAction::RemoveInterop},
                                           ActionCase{"InteropMixedCase", "INTEROP.kis.dll", VanEntryAction::RemoveInterop},
                                           ActionCase{"Plain", "KIS.dll", VanEntryAction::None}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty name list still gives the section line, but an empty section name gives no text at all,
// not even "[]".
TEST(VanRecordTextTest, SectionLineThenOneLinePerNameEachEndedByCrLf) {
    EXPECT_EQ(VanRecordText("KIS_2024", {"KIS.dll", "KisData"}), "[KIS_2024]\r\nKIS.dll\r\nKisData\r\n");
    EXPECT_EQ(VanRecordText("KIS", {}), "[KIS]\r\n");
    EXPECT_EQ(VanRecordText("", {}), "") << "the virtual-terminal choice records nothing";
}

// existing and package are file versions; nullopt means that the file carries none.
struct KeepCase {
    const char* name;
    bool protectedByWindows;
    std::optional<uint64_t> existing, package;
    bool keep;
};

void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.name; }

class KeepExistingSystemFileTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepExistingSystemFileTest, LeavesWhatOthersOwn) {
    const KeepCase& c = GetParam();
    EXPECT_EQ(KeepExistingSystemFile(c.protectedByWindows, c.existing, c.package), c.keep);
}

// A protected file is kept before versions are looked at: nullopt against 9 keeps it there, while
// the same pair unprotected is replaced. Otherwise the file on the PC stays if its version is
// equal or higher, so 9 against 9 keeps and 8 against 9 replaces. A versioned file is also kept
// against an unversioned one.
INSTANTIATE_TEST_SUITE_P(Cases, KeepExistingSystemFileTest,
                         ::testing::Values(KeepCase{"Protected", true, std::nullopt, 9, true},
                                           KeepCase{"NewerThere", false, 10, 9, true},
                                           KeepCase{"SameVersionThere", false, 9, 9, true},
                                           KeepCase{"OlderThere", false, 8, 9, false},
                                           KeepCase{"VersionedThereUnversionedInPackage", false, 8, std::nullopt, true},
                                           KeepCase{"UnversionedThere", false, std::nullopt, 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona
