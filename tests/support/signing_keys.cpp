/*
 * Makes RSA key pairs with the openssl command in a fresh folder and signs server trees with them
 * through a script. TestKeys() holds one instance for the process, so the slow key generation runs
 * once, and the folder is removed at normal exit.
 */
#include "support/signing_keys.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace talvona::testing {

SigningKeys::SigningKeys() {
    char pattern[] = "/tmp/talvona-keys-XXXXXX";
    folder_ = mkdtemp(pattern);
    for (const char* name : {"maker", "other"}) {
        const std::string key = folder_ + "/" + name + ".pem";
        std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + key + " 2>/dev/null").c_str());
        // -w0 keeps the base64 on one line, so PublicKey() can return the file as it stands.
        std::system(("openssl pkey -in " + key + " -pubout -outform DER | base64 -w0 > " + key + ".b64").c_str());
    }
}

SigningKeys::~SigningKeys() { std::filesystem::remove_all(folder_); }

std::string SigningKeys::PublicKey(const std::string& name) const {
    std::ifstream in(PrivateKey(name) + ".b64", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const SigningKeys& TestKeys() {
    static const SigningKeys keys;
    return keys;
}

bool SignServerTree(const std::string& serverRoot, const std::string& keyName, const std::string& options) {
    // The options go in unquoted, so one string can carry several.
    const std::string command = std::string(TALVONA_SOURCE_DIR) + "/scripts/sign-update-server " + options + " '" +
                                serverRoot + "' " + TestKeys().PrivateKey(keyName) + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace talvona::testing
