// Key generation: file modes, no overwriting, and the public key in the form
// the launcher build reads.
#include "tools/publish/keys.h"

#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"

#include <openssl/x509.h>
#include <sys/stat.h>

namespace {

using KeysTest = ScratchFolder;

TEST_F(KeysTest, GeneratesAPairThatSignsAndVerifies) {
    std::string error;
    ASSERT_TRUE(GenerateSigningKeyFiles(Path("release.pem"), Path("release.pub.pem"), &error)) << error;
    struct stat info;
    ASSERT_EQ(0, stat(Path("release.pem").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_NE(std::string::npos, Read("release.pem").find("-----BEGIN PRIVATE KEY-----"));
    EXPECT_NE(std::string::npos, Read("release.pub.pem").find("-----BEGIN PUBLIC KEY-----"));

    SigningKey privateKey, publicKey;
    ASSERT_TRUE(LoadPrivateKey(Path("release.pem"), &privateKey, &error)) << error;
    ASSERT_TRUE(LoadPublicKey(Path("release.pub.pem"), &publicKey, &error)) << error;
    std::string signature;
    ASSERT_TRUE(SignList("list", privateKey.get(), &signature, &error));
    EXPECT_TRUE(VerifyListSignature("list", signature, publicKey.get()));

    // The launcher build turns this PEM into its key blob: a 91-byte
    // SubjectPublicKeyInfo ending with the uncompressed point 04 || X || Y.
    unsigned char* der = nullptr;
    int size = i2d_PUBKEY(publicKey.get(), &der);
    ASSERT_EQ(91, size);
    EXPECT_EQ(0x04, der[26]);
    OPENSSL_free(der);
}

TEST_F(KeysTest, NeverOverwrites) {
    std::string error;
    for (const char* existing : {"private.pem", "public.pem"}) {
        std::filesystem::remove_all(root + "/private.pem");
        std::filesystem::remove_all(root + "/public.pem");
        Put(existing, "keep me");
        EXPECT_FALSE(GenerateSigningKeyFiles(Path("private.pem"), Path("public.pem"), &error));
        EXPECT_NE(std::string::npos, error.find(existing)) << error;
        EXPECT_EQ("keep me", Read(existing));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(root), {})) << existing;
    }
}

// Both halves of both committed pairs, under any file name, and nothing else.
TEST_F(KeysTest, RecognisesTheCommittedTestKeysByTheirPoint) {
    std::string error;
    std::filesystem::copy_file(kTestPrivateKey, Path("studio.pem"));
    ASSERT_TRUE(GenerateSigningKeyFiles(Path("fresh.pem"), Path("fresh.pub.pem"), &error)) << error;
    struct Case {
        std::string path;
        bool isPrivate;
        bool isTestKey;
    };
    const Case cases[] = {
        {kTestPrivateKey, true, true},         {kTestPublicKey, false, true},
        {kOtherPrivateKey, true, true},        {kOtherPublicKey, false, true},
        {Path("studio.pem"), true, true},      {Path("fresh.pem"), true, false},
        {Path("fresh.pub.pem"), false, false},
    };
    for (const Case& c : cases) {
        SigningKey key;
        ASSERT_TRUE(c.isPrivate ? LoadPrivateKey(c.path, &key, &error) : LoadPublicKey(c.path, &key, &error))
            << error;
        EXPECT_EQ(c.isTestKey, IsCommittedTestKey(key.get())) << c.path;
    }
}

TEST_F(KeysTest, FindsPemPrivateKeyBlocks) {
    struct Case {
        std::string head;
        const char* label;
    };
    const Case cases[] = {
        {Read(kTestPrivateKey), "EC PRIVATE KEY"},
        {"-----BEGIN PRIVATE KEY-----\nMIGH\n", "PRIVATE KEY"},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIHs\r\n", "ENCRYPTED PRIVATE KEY"},
        {"-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n"
         "-----BEGIN EC PRIVATE KEY-----\nMHcC\n",
         "EC PRIVATE KEY"},
        {"Bag Attributes\n    localKeyID: 01 02\nKey Attributes: <No Attributes>\n"
         "-----BEGIN RSA PRIVATE KEY-----\n",
         "RSA PRIVATE KEY"},
        {"\xEF\xBB\xBF-----BEGIN OPENSSH PRIVATE KEY-----", "OPENSSH PRIVATE KEY"},
        {"-----BEGIN PUBLIC KEY-----\nMFkw\n", ""},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n", ""},
        {"see: -----BEGIN PRIVATE KEY-----\n", ""},
        {"-----BEGIN PRIVATE KEY\n", ""},
        {"", ""},
        {std::string("\0\x01-----BEGIN PRIVATE KEY-----", 29), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label, PrivateKeyPemLabel(c.head)) << c.head;
}

TEST_F(KeysTest, RefusesWhatIsNotAP256Key) {
    Put("rsa.pem", "");
    ASSERT_EQ(0, system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " +
                         Path("rsa.pem") + " 2>/dev/null")
                            .c_str()));
    ASSERT_EQ(0, system(("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out " +
                         Path("p384.pem") + " 2>/dev/null")
                            .c_str()));
    Put("text.pem", "hello");
    SigningKey key;
    std::string error;
    for (const char* file : {"rsa.pem", "p384.pem", "text.pem", "missing.pem"}) {
        EXPECT_FALSE(LoadPrivateKey(Path(file), &key, &error)) << file;
        EXPECT_NE(std::string::npos, error.find(file)) << error;
    }
    EXPECT_FALSE(LoadPublicKey(kTestPrivateKey, &key, &error));
    EXPECT_TRUE(LoadPrivateKey(kTestPrivateKey, &key, &error)) << error;
}

} // namespace
