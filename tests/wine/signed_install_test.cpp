// The POS installation from a signed update server under Wine: the maker's key pair is made by
// CryptoAPI for the test, the server's files are listed and signed with it, and the setup holds the
// public half. An untampered server installs; a package changed after signing is refused and the run
// stops with the download message naming it, before anything is copied.
#include "wine/wine_install_env.h"

#include <gtest/gtest.h>

#include <map>
#include <wincrypt.h>

#include "app/main_form.h"
#include "base/text.h"

namespace talvona::wine {
namespace {

const LocalTime kServerDate{2024, 11, 20, 9, 0, 0, 0};
constexpr const char* kProductFolder = "FTP/Update/ZentraVelmora/Setup/";

// A throw-away RSA key in a verify-only context of the AES provider: what the maker's openssl does,
// done by CryptoAPI so that the test needs nothing from the host.
class TestSigner {
public:
    TestSigner() {
        ok_ = ::CryptAcquireContextW(&provider_, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
              ::CryptGenKey(provider_, AT_SIGNATURE, (2048u << 16) | CRYPT_EXPORTABLE, &key_);
    }
    ~TestSigner() {
        if (key_ != 0) ::CryptDestroyKey(key_);
        if (provider_ != 0) ::CryptReleaseContext(provider_, 0);
    }
    bool Ok() const { return ok_; }

    // The public key as base64 DER SubjectPublicKeyInfo, the form of the UpdatePublicKey setting.
    std::string PublicKeyBase64() {
        DWORD size = 0;
        ::CryptExportPublicKeyInfo(provider_, AT_SIGNATURE, X509_ASN_ENCODING, nullptr, &size);
        std::string info(size, '\0');
        auto* spki = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data());
        if (!::CryptExportPublicKeyInfo(provider_, AT_SIGNATURE, X509_ASN_ENCODING, spki, &size)) return "";
        DWORD length = 0;
        ::CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, spki, 0, nullptr, nullptr, &length);
        std::string der(length, '\0');
        if (!::CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, spki, 0, nullptr, der.data(), &length)) return "";
        der.resize(length);
        return Base64(der);
    }
    // The SHA-256 of bytes in hex.
    std::string Digest(const std::string& bytes) {
        HCRYPTHASH hash = Hash(bytes);
        BYTE value[32] = {};
        DWORD length = sizeof value;
        ::CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0);
        ::CryptDestroyHash(hash);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (DWORD i = 0; i < length; ++i) text += {digits[value[i] >> 4], digits[value[i] & 15]};
        return text;
    }
    // The detached signature in openssl's big-endian byte order.
    std::string Sign(const std::string& bytes) {
        HCRYPTHASH hash = Hash(bytes);
        DWORD length = 0;
        ::CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length);
        std::string signature(length, '\0');
        ::CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, reinterpret_cast<BYTE*>(signature.data()), &length);
        ::CryptDestroyHash(hash);
        return std::string(signature.rbegin(), signature.rend());
    }

private:
    HCRYPTHASH Hash(const std::string& bytes) {
        HCRYPTHASH hash = 0;
        ::CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash);
        ::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
        return hash;
    }
    static std::string Base64(const std::string& bytes) {
        static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            const size_t n = std::min<size_t>(3, bytes.size() - i);
            uint32_t bits = 0;
            for (size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
            for (size_t k = 0; k < 4; ++k) text += k <= n ? table[bits >> (18 - 6 * k) & 63] : '=';
        }
        return text;
    }
    HCRYPTPROV provider_ = 0;
    HCRYPTKEY key_ = 0;
    bool ok_ = false;
};

struct SignedCase {
    const char* name;
    const char* changedAfterSigning;  // a served entry given other bytes after signing; empty for none
};

class WineSignedInstallation : public ::testing::TestWithParam<SignedCase> {
protected:
    void SetUp() override {
        std::string whyNot;
        server_ = TestServer::Open(whyNot);
        if (!server_) GTEST_SKIP() << whyNot;
        ASSERT_TRUE(signer_.Ok()) << "CryptoAPI could not make a key: " << ::GetLastError();
        install_ = folder_.Path() + "ZentraVelmora\\";
    }
    void Serve(const std::string& entry, const std::string& bytes) {
        served_[entry] = bytes;
        server_->PutProduct(entry, bytes, kServerDate);
    }
    // What scripts/sign-update-server does for the product folder.
    void SignServer() {
        std::string list = "#serial 1\n#expires 2099-12-31\n";
        for (const auto& [entry, bytes] : served_) list += signer_.Digest(bytes) + "  " + kProductFolder + entry + "\n";
        server_->PutProduct("TalvonaSetup.sha256", list, kServerDate);
        server_->PutProduct("TalvonaSetup.sha256.sig", signer_.Sign(list), kServerDate);
        server_->PutProduct("TalvonaSetup.ini.sig", signer_.Sign(served_.at("TalvonaSetup.ini")), kServerDate);
    }

    RecordingPlatform os_;
    DriveFolder folder_;
    std::optional<TestServer> server_;
    TestSigner signer_;
    std::map<std::string, std::string> served_;
    std::string install_;
};

TEST_P(WineSignedInstallation, OnlyTheMakersPackagesAreInstalled) {
    const SignedCase& c = GetParam();
    Serve("TalvonaSetup.ini", "[POS]\r\nVelmoraPOS.exe=APP\r\nRuntime/midas.dll=DLL\r\n");
    Serve("VelmoraPOS.exe", "point of sale");
    Serve("Runtime/midas.dll", std::string(100000, 'm'));
    SignServer();
    const std::string changed = c.changedAfterSigning;
    if (!changed.empty()) server_->PutProduct(changed, served_[changed] + " and something else", kServerDate);

    const size_t fallbackMark = ReadFile(FallbackLogFile()).value_or("").size();
    {
        TSetupMainForm form(os_);
        form.Config.UpdateBaseUrl = server_->BaseUrl();
        form.Config.UpdatePublicKey = signer_.PublicKeyBase64();
        form.Start();
        ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
        os_.boxes.clear();
        form.ProgramPosCheckBox.SetChecked(true);
        form.SetupFolderEdit.Text = install_;
        os_.Answer(true);
        form.SetupButtonClick();
    }

    ASSERT_FALSE(os_.boxes.empty());
    const RecordingPlatform::Box& last = os_.boxes.back();
    // The run's log: the install folder's, or, for a refused run put back in full, the fallback's.
    const std::string log = RunLog(install_, fallbackMark);
    ASSERT_FALSE(log.empty());
    if (changed.empty()) {
        EXPECT_EQ("젠트라 벨모라 설치가 완료 되었습니다.", last.text) << Describe(os_.boxes);
        EXPECT_EQ(std::optional<std::string>("point of sale"), ReadFile(install_ + "VelmoraPOS.exe"));
        EXPECT_TRUE(Exists(install_ + "DLL\\midas.dll"));
        // Only the fonts and extras this small server leaves out may be missing, and the setup version
        // file of the start-up's self-update check; nothing is refused.
        for (size_t at = log.find("Err "); at != std::string::npos; at = log.find("Err ", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            EXPECT_TRUE((line.find("<InstallFont-") != std::string::npos || line.find("<InstallEtc-") != std::string::npos ||
                         line.find("<SelfUpdate-") != std::string::npos) &&
                        line.find(": HTTP 404") != std::string::npos)
                << os_.FromAnsi(line);
        }
        return;
    }
    EXPECT_EQ(BoxKind::Error, last.kind);
    EXPECT_NE(std::string::npos, last.text.find(changed == "TalvonaSetup.ini" ? "제작사 서명과 맞지 않아" : "다운로드 하지 못해"))
        << Describe(os_.boxes);
    if (changed != "TalvonaSetup.ini") {
        EXPECT_NE(std::string::npos, last.text.find(changed)) << Describe(os_.boxes);
        EXPECT_NE(std::string::npos, os_.FromAnsi(log).find("SHA-256")) << os_.FromAnsi(log);
    }
    EXPECT_FALSE(Exists(install_ + "VelmoraPOS.exe"));
    EXPECT_FALSE(Exists(install_ + "DLL\\midas.dll"));
}

// With the maker's key set, a copy in the download folder that is the listed one and has the server's date
// is used as it is, as without a key: the second call fetches none of the files again.
class WineSignedDownload : public WineSignedInstallation {};

TEST_F(WineSignedDownload, AListedCopyWithTheServersDateIsNotFetchedAgain) {
    Serve("TalvonaSetup.ini", "[POS]\r\nVelmoraPOS.exe=APP\r\n");
    Serve("VelmoraPOS.exe", "point of sale");
    Serve("Runtime/midas.dll", std::string(100000, 'm'));
    SignServer();
    TSetupMainForm form(os_);
    form.Config.UpdateBaseUrl = server_->BaseUrl();
    form.Config.UpdatePublicKey = signer_.PublicKeyBase64();
    form.Start();
    ASSERT_FALSE(form.Terminated) << Describe(os_.boxes);
    const std::string target = folder_.Path() + "work\\";
    const std::vector<std::string> entries = {"VelmoraPOS.exe", "Runtime/midas.dll"};
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(form.HTTPDownload("WineSigned", "", entries, true, server_->ProductUrl(), target), (std::vector<bool>{true, true})) << call;
    }
    int gets = 0;
    for (const std::string& line : server_->Requests()) {
        gets += line.rfind("GET " + server_->FullPath("VelmoraPOS.exe") + " ", 0) == 0 ||
                line.rfind("GET " + server_->FullPath("Runtime/midas.dll") + " ", 0) == 0;
    }
    EXPECT_EQ(gets, 2) << "fetched again by the second call";
}

INSTANTIATE_TEST_SUITE_P(Server, WineSignedInstallation,
                         ::testing::Values(SignedCase{"Untouched", ""}, SignedCase{"PackageChanged", "Runtime/midas.dll"},
                                           SignedCase{"PresetChanged", "TalvonaSetup.ini"}),
                         [](const ::testing::TestParamInfo<SignedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvona::wine
