/*
 * Exercises the rules for signed downloads as functions on strings, with no server or files
 * involved. A key setting is decoded to DER bytes, which are then judged as a key. A digest list
 * is parsed with its serial and expiry, a download address is turned into the path it is listed
 * under, and the parsed list is accepted or refused for a given day and last serial. Parsing
 * collects its complaints in a vector and keeps what it could read; the key and refusal checks
 * return a text that is empty when there is nothing to object to.
 */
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
    // TUlJQg== is base64 for the letters MIIB, so the expected bytes can be read as text. They are
    // no complete key, which shows that decoding doesn't judge the structure. TUlJQg= has seven
    // characters, one short of a group of four, and armour alone leaves nothing to decode; both
    // give nullopt, not partial or empty bytes.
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
    // Upper-case digits on purpose: Find has to return this digest in lower case.
    const std::string b = std::string(63, 'B') + "0";
    std::vector<std::string> problems;
    const DigestList list = ParseDigestList("# made by sign-update-server\n" + a + "  FTP/Update/Common/Setup/7za.exe\r\n\n" +
                                                b + " *FTP/Update/ZentraVelmora/Setup/DLL/글꼴 파일.dll\n" + "abc  short.dat\n" + a +
                                                "  ftp/update/common/setup/7ZA.exe\n" + a + "\n" + "#serial 3\n#expires 2030-01-01\n",
                                            "TalvonaSetup.sha256", problems);
    // The faulty lines further down don't cost the list its good entries.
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

TEST(PackageSigningRules, TheListCarriesOneSerialAndOneExpiry) {
    struct Case {
        const char* name;
        const char* header;
        std::optional<uint32_t> serial;
        bool expires;
        const char* problem;  // "" for none
    };
    // 4294967295 is the largest uint32_t, so one more is reported and leaves the serial unset.
    // 2028 is a leap year and has a 29 February, 2027 has none. When #serial is repeated the first
    // value stays, 5 and not 9.
    const Case cases[] = {
        {"both", "#serial 4294967295\n#expires 2028-02-29\n", 4294967295u, true, ""},
        {"a comment that only looks alike", "#serials 5\n#serial 5\n#expires 2027-12-31\n", 5u, true, ""},
        {"serial missing", "#expires 2027-12-31\n", std::nullopt, true, "일련번호 줄(#serial)이 없습니다"},
        {"expiry missing", "#serial 5\n", 5u, false, "유효 기한 줄(#expires)이 없습니다"},
        {"serial too large", "#serial 4294967296\n#expires 2027-12-31\n", std::nullopt, true, "1번째 줄: 일련번호는"},
        {"serial twice", "#serial 5\n#serial 9\n#expires 2027-12-31\n", 5u, true, "2번째 줄: #serial 줄이 두 번"},
        {"no such day", "#serial 5\n#expires 2027-02-29\n", 5u, false, "2번째 줄: 유효 기한은 YYYY-MM-DD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems;
        // A valid digest line follows the header, so a problem can only come from the header lines
        // under test.
        const DigestList list = ParseDigestList(std::string(c.header) + std::string(64, 'a') + "  x.dat\n", "L", problems);
        EXPECT_EQ(c.serial, list.serial);
        EXPECT_EQ(c.expires, list.expires.has_value());
        if (*c.problem) {
            ASSERT_FALSE(problems.empty());
            EXPECT_NE(std::string::npos, problems[0].find(c.problem)) << problems[0];
        } else {
            // The streamed problems[0] is evaluated only when the check fails, which is when the
            // vector has an element.
            EXPECT_TRUE(problems.empty()) << problems[0];
        }
    }
}

TEST(PackageSigningRules, AListPastItsDayOrOlderThanTheLastOneIsRefused) {
    std::vector<std::string> problems;
    const DigestList list = ParseDigestList("#serial 7\n#expires 2027-03-31\n", "L", problems);
    // 23:00 on the given day, to show that the expiry day counts in full and doesn't end at its
    // first midnight.
    const auto day = [](int year, int month, int dayOfMonth) {
        LocalTime t;
        t.year = year, t.month = month, t.day = dayOfMonth, t.hour = 23;
        return t;
    };
    EXPECT_EQ("", DigestListRefusal(list, day(2027, 3, 31), 7u)) << "valid through its last day, same serial";
    EXPECT_EQ("", DigestListRefusal(list, day(2026, 12, 15), std::nullopt));
    EXPECT_NE(std::string::npos, DigestListRefusal(list, day(2027, 4, 1), 7u).find("유효 기한(2027-03-31)이 지났습니다"));
    // The list itself is still in date here, so the refusal comes from its serial 7 being below
    // the 8 already accepted. An equal serial passes above, and so does nullopt, where there is
    // nothing to compare with.
    EXPECT_NE(std::string::npos, DigestListRefusal(list, day(2026, 12, 15), 8u).find("일련번호 7가"));
}

TEST(PackageSigningRules, OnlyAnRsaPublicKeyOfAUsableSizeIsAKey) {
    struct Case {
        const char* name;
        const char* base64;
        const char* problem;  // "" for a usable key
    };
    // Each row is well-formed base64, so decoding succeeds and the complaint has to come from
    // PublicKeyProblem: too few bits, another algorithm, or bytes that don't form the key
    // structure.
    const Case cases[] = {
        {"rsa 2048",
         "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAs5FOCa+EjayKiukS5dg4FOpzq+QdpkOB3tzp8zAxyiROqJAWd1HWDmAZyxTZWWndw2uO9oTp"
         "7hx/HY9BQ2A5O3KOXDPlhFMqRnRd6avXDQ6oz/A60dRnaOlbj2AwfKNXu9V5KsnD2LOSK/n96J47NQbYiHu4RduEA9LKqdbUJbP0M3BKBOcqjdOg6BAn"
         "rbmNMDa1UHYRsNPwIDLo9K8eWHIsJSIBMHQGHWiWuTkK9GbUC17aDU6vUaZsSms6O3fDZPSgWN6Nth6s5SJd1/6fv/aB5a2fiuwLWd8nHb5L5BVxIu70"
         "sWDrnRZBqY3vqKhebfnBJ9lS5tGO69JS/gYGIwIDAQAB",
         ""},
        {"rsa 512", "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBALIjak1aVvSQvegjpnE34s+288s7QpP660SBxsuDrq6Y5gx9NRzCT+4/0P0us1br9H8IXyiWva1K//1K3YK5BnUCAwEAAQ==",
         "512비트"},
        {"elliptic curve",
         "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEyZzwJOyxzlSuSB0vBL2l4LbKPUtli+ntPIz7g+ncy929+NSm/nLAnQU7B1YPFh8LP2jMZsnHv0Y6stl2NeNcxQ==",
         "RSA 공개 키가 아닙니다"},
        {"text in base64", "aGVsbG8gd29ybGQh", "공개 키(DER SubjectPublicKeyInfo)가 아닙니다"},
        {"cut short", "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAs5FOCa+EjayKiukS5dg4FOpzq+Qd", "공개 키(DER SubjectPublicKeyInfo)가 아닙니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> der = PublicKeyFromSetting(c.base64);
        ASSERT_TRUE(der);
        const std::string problem = PublicKeyProblem(*der);
        if (*c.problem) {
            EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
        } else {
            EXPECT_EQ("", problem);
        }
    }
}

}  // namespace
}  // namespace talvona
