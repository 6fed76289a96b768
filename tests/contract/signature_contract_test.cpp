// Digests and detached signatures of the platform contract: what the setup relies on when it checks a
// package from the update server against the maker's digest list and key. Natively and under Wine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contract/contract_env.h"

namespace talvona::contract {
namespace {

// A throw-away 2048-bit RSA key pair made with openssl for these cases: the public halves (DER
// SubjectPublicKeyInfo) and the maker's signature over kSignedText; the private halves were discarded.
const char kMakerKeyHex[] =
    "30820122300d06092a864886f70d01010105000382010f003082010a02820101009f10566e80315b043836734ee45a9b"
    "03af021ff70183be2b9bb198b7d4290069f4a91a858c4b05595a7c069f638eb4d95ee606ab30f2d352b2b4da2b862e2d"
    "b78f3ede8e98e1c34439cb9f963482ddc822d67bf71eae832b3a90a885aeff75ca84d857e066205e95c5b45885cd795e"
    "37d5eccc86b567571eba46b549abd107662349a7c23f3e153e7dc07c180e7894d5084a4d0da0ab0332edcc3191e90ad5"
    "b33d7ff969c9db1a56bfe643ba47fa61842a4ce4cbec10cca49c00e7347f86691f85b0e1a644d7bd068c7806dd0c3872"
    "452594c5e7b521976057302c610c1eac8c2666b77cce4b548cc55c8190a101dfe12f0d41ca65bd7c664bde4b84030dfc"
    "710203010001";
// A well-formed key of the same form as the maker's, so the case that uses it must end in
// Mismatch; text that is no key at all ends in KeyUnusable instead.
const char kOtherKeyHex[] =
    "30820122300d06092a864886f70d01010105000382010f003082010a028201010096b48667006523b9b540dfd1f5fd40"
    "e2d49dab1a8512b82651017d417e24b2fde989f8d4c0265d0e67dfdc6ac8477d8249381a4d7d5beb6ec3ec1f52950418"
    "57b17c9bb0c0f4e90b20cc2aa340b30a3637cc95a4e349bd148d5f3ceec75ac069247bcd3be3af094f751b79db134e3f"
    "dc218689d49e56729849530f63174d1c0c26c1e8c9695f45670a42efe181cc710dbea75adfc742cef7905f529dc1bb66"
    "616628b5705a3ca2079821670aa9591028020a35fabbfaa12bd34a111d12fe93261f1881196d14fbd162e524fe05be7f"
    "8f53e671e3db2d00c7875257035bec1f8eb075e0595a2a07d32f433074825302af47624077a06eab4256b2944ed2e3a8"
    "870203010001";
// 512 hex digits, thus 256 bytes, the length a 2048-bit RSA signature has. It belongs to the exact
// bytes of kSignedText: changing that text, even its line end, needs a new signature and a new key
// pair.
const char kSignatureHex[] =
    "2b7cdffba6587202336ca6905025855c2a8b478c4f1a7ad0a16e192d8cc8e783149931f55bb2fd5f238b5bc3d011c21b"
    "eeba4b2bf9a487ce1e4aea7384821ad946eda4968022cfb0b2c31e04044ca48b16b20b0b33d6e7fa2b70976523f7cdaf"
    "a57fdcd0fa582409167d6f76715ed0fa052501143009b4195de0b28fdec63c3147e06a0fef10664d012fbd6344f87ebf"
    "02b4a5c129b3cc8c9c804a579fecae0294a7197f5c84d442b89285b05200c6a98aae4ae9d20f42497118562546a5c783"
    "9c307f10a6815534963d9bc0215c77add87f4b9afe18f282ffb7c5bb725da75b60d6deb6141522bf33f32bc9f98e7166"
    "7a1fb1a6f30fbf2cf413b5021ce9eae1";
const char kSignedText[] = "TalvonaSetup.ini [POS] package bytes\r\n";

// Turns each pair of digits into one byte, so "30" becomes the value 48. The bound i + 1 < size()
// keeps an empty string from wrapping below zero and drops an odd last digit; std::stoi throws
// when a pair does not start with a hex digit.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Works on its own copy, so the caller's bytes stay whole for the other cases. The offset must lie
// inside the string: offset 5 of kSignedText turns the 'n' of "Talvona" into 'o', leaving the
// length as it was.
std::string Flipped(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// Bytes that differ at every offset of a 64 KiB block, so a lost or repeated piece changes the digest.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // 251 does not divide 65536, so equal offsets of neighbouring blocks hold different values:
    // byte 0 is 0, while byte 65536 is 65536 % 251 = 25.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class SignatureContract : public ::testing::Test {
protected:
    void SetUp() override { env_ = MakeContractEnv(); }
    Platform& os() { return env_->platform(); }
    std::string Place(const std::string& name, const std::string& bytes) {
        const std::string path = env_->Scratch() + "\\" + name;
        // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed write
        // is reported here and the test goes on with the path.
        EXPECT_TRUE(os().WriteFileBytes(path, bytes)) << path;
        return path;
    }
    std::unique_ptr<ContractEnv> env_;
};

TEST_F(SignatureContract, FileDigestIsSha256OfEveryByte) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* sha256;
    };
    // 200000 bytes are three pieces of 65536 (196608) and a rest of 3392, so a digest that leaves
    // out the short last piece fails.
    const Case cases[] = {
        {"empty.bin", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc.txt", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // Longer than one read, ending inside the fourth piece.
        {"패키지.7z", Pattern(200000), "e24bc62381f1224fbbb74688663f8f9743b9680b193edd666835e97b06e730eb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sha256, os().FileSha256(Place(c.name, c.bytes)).value_or("<none>")) << c.name;
    }
    // No value, rather than the digest of no bytes: a missing file must stay distinct from
    // empty.bin above.
    EXPECT_FALSE(os().FileSha256(env_->Scratch() + "\\missing.bin").has_value());
}

TEST_F(SignatureContract, SignatureHoldsOnlyForTheSignedBytesAndTheMakersKey) {
    const std::string signature = FromHex(kSignatureHex);
    const std::string makerKey = FromHex(kMakerKeyHex);
    struct Case {
        const char* name;
        std::string fileBytes;
        std::string signature;
        std::string key;
        SignatureCheck expected;
    };
    // Each row after the first spoils one input and leaves the other two good, so its verdict has
    // one cause. The cut signature lacks just its last byte, 255 of 256.
    const Case cases[] = {
        {"good signature", kSignedText, signature, makerKey, SignatureCheck::Valid},
        {"one flipped byte in the file", Flipped(kSignedText, 5), signature, makerKey, SignatureCheck::Mismatch},
        {"a byte appended to the file", std::string(kSignedText) + "\n", signature, makerKey, SignatureCheck::Mismatch},
        {"one flipped byte in the signature", kSignedText, Flipped(signature, 100), makerKey, SignatureCheck::Mismatch},
        {"a signature cut short", kSignedText, signature.substr(0, 255), makerKey, SignatureCheck::Mismatch},
        {"an empty signature", kSignedText, "", makerKey, SignatureCheck::Mismatch},
        {"the wrong key", kSignedText, signature, FromHex(kOtherKeyHex), SignatureCheck::Mismatch},
        {"a key that is no key", kSignedText, signature, "not a DER public key", SignatureCheck::KeyUnusable},
    };
    for (const Case& c : cases) {
        // All cases share one path, so each write must replace the earlier content completely,
        // also when the new text is shorter, as after the row with the appended newline.
        const std::string path = Place("TalvonaSetup.ini", c.fileBytes);
        EXPECT_EQ(c.expected, os().VerifyFileSignature(path, c.signature, c.key)) << c.name;
    }
    // Signature and key are the good ones here, so the verdict can only come from the file that is
    // not there.
    EXPECT_EQ(SignatureCheck::Unreadable,
              os().VerifyFileSignature(env_->Scratch() + "\\missing.ini", signature, makerKey));
}

}  // namespace
}  // namespace talvona::contract
