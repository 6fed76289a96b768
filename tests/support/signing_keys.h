// Throw-away RSA key pairs made by openssl for a test suite, and the maker's signing of a test update
// server's tree with scripts/sign-update-server. No key outlives the test process.
#pragma once

#include <string>

namespace talvona::testing {

class SigningKeys {
public:
    // Two pairs: "maker" and "other" (somebody else's).
    SigningKeys();
    ~SigningKeys();
    SigningKeys(const SigningKeys&) = delete;
    SigningKeys& operator=(const SigningKeys&) = delete;
    std::string PrivateKey(const std::string& name) const { return folder_ + "/" + name + ".pem"; }
    // The public key as the UpdatePublicKey setting holds it (base64 DER).
    std::string PublicKey(const std::string& name) const;

private:
    std::string folder_;
};

// The keys of the test process, made on first use.
const SigningKeys& TestKeys();

// Signs the tree below serverRoot with a key of TestKeys() (options as scripts/sign-update-server takes
// them); false when the script failed.
bool SignServerTree(const std::string& serverRoot, const std::string& keyName = "maker", const std::string& options = "");

}  // namespace talvona::testing
