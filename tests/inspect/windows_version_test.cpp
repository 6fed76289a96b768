/*
 * Checks how the form tells the real Windows version from the one that Windows reports to a
 * program under a compatibility layer, and how it turns file versions into text. The facts set on
 * the simulated PC describe its Windows and its files; the parameterized cases read them back
 * through GetWindowsVersion, whose results arrive partly in reference parameters and partly in
 * form fields. The last two tests cover the short and the padded form of a file's version.
 */
#include <gtest/gtest.h>

#include "support/sim_pc.h"

namespace talvona {
namespace {

using testing::SimPc;

struct VersionCase {
    const char* name;
    const char* reported;      // what the version query reports ("none": the query fails)
    const char* kernel;        // kernel32.dll's version ("" = no such file, "none" = no resource)
    const char* servicePack;
    const char* productType;
    const char* architecture;  // "none": GetNativeSystemInfo is missing
    const char* suiteMask;
    // major and minor normally come from the kernel file, compMajor and compMinor from the
    // reported version, which lands in the form's WinComp fields.
    int major, minor, compMajor, compMinor, sp;
    bool server, is64, embedded;
};

class GetWindowsVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(GetWindowsVersionTest, ReadsRealAndReportedVersions) {
    const VersionCase& c = GetParam();
    SimPc pc;
    pc.Fact("Windows", "ReportedVersion", c.reported)
        .Fact("Windows", "ServicePack", c.servicePack)
        .Fact("Windows", "ProductType", c.productType)
        .Fact("Windows", "Architecture", c.architecture)
        .Fact("Windows", "SuiteMask", c.suiteMask)
        .Fact("Folders", "SystemX86", "C:\\Windows\\SysWOW64");
    if (std::string(c.kernel).empty()) {
        // Deletes the host file behind the simulated path, so that the lookup finds no
        // kernel32.dll at all.
        std::remove(pc.Os().HostPath("C:\\Windows\\SysWOW64\\kernel32.dll").c_str());
    } else {
        pc.Fact("FileVersions", "C:\\Windows\\SysWOW64\\kernel32.dll", c.kernel);
    }
    TSetupMainForm& form = pc.Form();
    form.SystemFolder = "C:\\Windows\\SysWOW64\\";
    // Starts from values that a failed query must replace: that case expects zeros and false in
    // each of them.
    int32_t major = -1, minor = -1, sp = -1;
    bool embedded = true, is64 = true, server = true;
    form.GetWindowsVersion(major, minor, embedded, is64, server, sp);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(form.WinCompMajorVersion, c.compMajor);
    EXPECT_EQ(form.WinCompMinorVersion, c.compMinor);
    EXPECT_EQ(sp, c.sp);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(is64, c.is64);
    EXPECT_EQ(embedded, c.embedded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetWindowsVersionTest,
    ::testing::Values(
        VersionCase{"Win10UnderWin8Layer", "6.2", "10.0.19041.1", "0", "1", "x64", "0", 10, 0, 6, 2, 0, false, true, false},
        VersionCase{"Win7UnderXpSp2Layer", "5.1", "6.1.7601.0", "2", "3", "x86", "0", 6, 1, 5, 1, 2, true, false, false},
        VersionCase{"Server2003AnyProductType", "5.2", "5.2.3790.0", "1", "1", "x86", "0", 5, 2, 5, 2, 1, true, false, false},
        VersionCase{"XpIsNeverServer", "5.1", "5.1.2600.0", "3", "3", "x86", "0", 5, 1, 5, 1, 3, false, false, false},
        VersionCase{"NoNativeSystemInfo", "5.1", "5.1.2600.0", "3", "1", "none", "0", 5, 1, 5, 1, 3, false, false, false},
        VersionCase{"Itanium", "5.2", "5.2.3790.0", "2", "3", "ia64", "0", 5, 2, 5, 2, 2, true, true, false},
        VersionCase{"Embedded", "5.1", "5.1.2600.0", "3", "1", "x86", "0x0040", 5, 1, 5, 1, 3, false, false, true},
        VersionCase{"KernelWithoutResource", "6.1", "none", "1", "1", "x64", "0", 65535, 65535, 6, 1, 1, false, true, false},
        VersionCase{"NoKernelFile", "6.1", "", "1", "1", "x64", "0", 6, 1, 6, 1, 1, false, true, false},
        VersionCase{"QueryFails", "none", "10.0.19041.1", "0", "1", "x64", "0", 0, 0, 0, 0, 0, false, false, false},
        VersionCase{"Windows9xFamily", "4.10", "10.0.19041.1", "0", "1", "x86", "0", 4, 10, 0, 0, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileVersionText, GivesMajorDotMinorOrMaximaWithoutResource) {
    SimPc pc;
    pc.Fact("FileVersions", "C:\\Tools\\a.dll", "12.3.4.5").Fact("FileVersions", "C:\\Tools\\b.dll", "none");
    pc.WriteFile("C:\\Tools\\a.dll");
    pc.WriteFile("C:\\Tools\\b.dll");
    TSetupMainForm& form = pc.Form();
    EXPECT_EQ(form.GetFileVersionText("C:\\Tools\\a.dll"), "12.3");
    EXPECT_EQ(form.GetFileVersionText("C:\\Tools\\b.dll"), "65535.65535");
    EXPECT_EQ(form.GetFileVersionText("C:\\Tools\\missing.dll"), "");
    // The first part is padded to four digits, the second and third to two, the last not at all. A
    // file without a resource gives an empty text here, not the maxima of the short form.
    EXPECT_EQ(form.GetFullFileVersion("C:\\Tools\\a.dll"), "0012.03.04.5");
    EXPECT_EQ(form.GetFullFileVersion("C:\\Tools\\b.dll"), "");
}

TEST(FileVersionText, PadsTheFullVersion) {
    SimPc pc;
    pc.Fact("FileVersions", "C:\\Setup\\TalvonaSetup.exe", "2025.3.14.7");
    EXPECT_EQ(pc.Form().GetFullFileVersion("C:\\Setup\\TalvonaSetup.exe"), "2025.03.14.7");
    SimPc other;
    other.Fact("FileVersions", "C:\\Setup\\TalvonaSetup.exe", "1.2.3.4");
    EXPECT_EQ(other.Form().GetFullFileVersion("C:\\Setup\\TalvonaSetup.exe"), "0001.02.03.4");
}

}  // namespace
}  // namespace talvona
