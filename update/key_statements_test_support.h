// Key statements for tests, signed with the committed test keys
// (tests/keys/): "test-signing" is the root every test build trusts,
// "other-test" and "online-test" play online keys, "next-root-test" the
// root a statement moves the trust to.
#pragma once

#include "platform/fake/fake_crypto.h"
#include "update/key_statements.h"

#include <string>
#include <vector>

inline std::string TestKeyPath(const std::string& name, const char* half = "private") {
    return ARVENHAL_SOURCE_DIR "/tests/keys/" + name + "-" + half + ".pem";
}

inline PublicPoint TestKeyPoint(const std::string& name) {
    const std::string blob = fake::KeyBlobFromPem(TestKeyPath(name, "public"));
    return PointFromKeyBlob(reinterpret_cast<const uint8_t*>(blob.data()));
}

// "keys <number> root <root> list <listKeys...> signed ..." signed by each
// of `signers` in turn.
inline std::string TestStatement(uint64_t number, const std::string& root,
                                 const std::vector<std::string>& listKeys,
                                 const std::vector<std::string>& signers) {
    KeyStatement statement;
    std::vector<PublicPoint> points;
    for (const std::string& key : listKeys)
        points.push_back(TestKeyPoint(key));
    statement.signedPart = KeyStatementBody(number, TestKeyPoint(root), points);
    for (const std::string& signer : signers) {
        const std::string raw =
            fake::SignP256(TestKeyPath(signer), KeyStatementMessage(statement.signedPart));
        RawSignature signature{};
        std::copy(raw.begin(), raw.end(), signature.begin());
        statement.signatures.push_back(signature);
    }
    return KeyStatementLine(statement);
}

// The same statement signed by the root it names.
inline std::string TestStatement(uint64_t number, const std::string& root,
                                 const std::vector<std::string>& listKeys) {
    return TestStatement(number, root, listKeys, {root});
}
