#include "services/package_signing.h"

#include <gtest/gtest.h>

namespace talvona {
namespace {

TEST(PackageSigningRules, TheKeySettingIsBase64WithOrWithoutArmour) {
    struct Case {
        const char* name;
        std::string setting;
        std::optional<std::string> der;
    };
    const Case cases[] = {
        {"one line", "TUlJQg==", "MIIB"},
        {"PEM armour with line breaks", "-----BEGIN PUBLIC KEY-----\r\nTUlJ\r\nQg==\n-----END PUBLIC KEY-----\n", "MIIB"},
        {"PEM armour on one line, as an INI value holds it", "-----BEGIN PUBLIC KEY----- TUlJQg== -----END PUBLIC KEY-----", "MIIB"},
        {"no padding needed", "TUlJQkln", "MIIBIg"},
        {"a character outside base64", "TUl!Qg==", std::nullopt},
        {"a group cut short", "TUlJQg=", std::nullopt},
        {"padding inside the text", "TU==QkQg", std::nullopt},
        {"only armour", "-----BEGIN PUBLIC KEY----------END PUBLIC KEY-----", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.der, PublicKeyFromSetting(c.setting)) << c.name;
}

TEST(PackageSigningRules, DigestListLinesAreReadOrNamedByLine) {
    const std::string a(64, 'a');
    const std::string b = std::string(63, 'B') + "0";
    std::vector<std::string> problems;
    const DigestList list = ParseDigestList("# made by sign-update-server\n" + a + "  FTP/Update/Common/Setup/7za.exe\r\n\n" +
                                                b + " *FTP/Update/ZentraVelmora/Setup/DLL/글꼴 파일.dll\n" + "abc  short.dat\n" + a +
                                                "  ftp/update/common/setup/7ZA.exe\n" + a + "\n",
                                            "TalvonaSetup.sha256", problems);
    EXPECT_EQ(a, list.Find("FTP/Update/Common/Setup/7za.exe").value_or(""));
    EXPECT_EQ(std::string(63, 'b') + "0", list.Find("ftp/update/zentravelmora/setup/dll/글꼴 파일.dll").value_or(""));
    EXPECT_FALSE(list.Find("short.dat"));
    ASSERT_EQ(3u, problems.size());
    EXPECT_NE(std::string::npos, problems[0].find("TalvonaSetup.sha256 5번째 줄")) << problems[0];
    EXPECT_NE(std::string::npos, problems[1].find("6번째 줄: 같은 경로가 두 번")) << problems[1];
    EXPECT_NE(std::string::npos, problems[2].find("7번째 줄")) << problems[2];
}

TEST(PackageSigningRules, ADownloadIsListedByItsPathBelowTheUpdateRoot) {
    struct Case {
        const char* base;
        const char* folder;
        const char* entry;
        const char* path;
    };
    const Case cases[] = {
        {"http://host:84", "http://host:84/FTP/Update/Common/Setup/", "7za.exe", "FTP/Update/Common/Setup/7za.exe"},
        {"http://host:84/", "http://host:84/FTP/Update/ZentraVelmora/Setup/", "DLL/midas.dll",
         "FTP/Update/ZentraVelmora/Setup/DLL/midas.dll"},
        {"http://HOST:84", "http://host:84/FTP/Update/Common/Setup/", "a.msi", "FTP/Update/Common/Setup/a.msi"},
        {"http://host:84", "http://other:84/FTP/Update/Common/Setup/", "7za.exe", ""},
        {"http://host:84", "http://host:8400/FTP/", "7za.exe", ""},
        {"", "http://host:84/FTP/", "7za.exe", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, DigestListPath(c.base, c.folder, c.entry)) << c.base << " " << c.folder;
}

}  // namespace
}  // namespace talvona
