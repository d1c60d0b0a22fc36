// Key generation: file modes, no overwriting, and the public key in the form
// the launcher build reads. Recognising private keys in what files hold.
#include "tools/publish/keys.h"

#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

namespace {

using KeysTest = ScratchFolder;

std::string Base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    static_cast<int>(bytes.size()))));
    return text;
}

std::string TextOf(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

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

// Both halves of every committed pair, under any file name, and nothing else.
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
        {kOnlinePrivateKey, true, true},       {kOnlinePublicKey, false, true},
        {kNextRootPrivateKey, true, true},     {kNextRootPublicKey, false, true},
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

// The signing key's scalar is found however the reads split a file: as its
// bytes, and in base64 text at each byte position of a 3-byte group, glued
// to base64 characters of something else, with line breaks inside. One
// changed bit, and it is not.
TEST_F(KeysTest, FindsTheScalarAcrossReads) {
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadPrivateKey(kTestPrivateKey, &key, &error)) << error;
    const std::string scalar = PrivateScalar(key.get());
    ASSERT_EQ(32u, scalar.size());
    std::string nearMiss = scalar;
    nearMiss[16] ^= 1;
    const ScalarNeedle needle = ScalarNeedleFrom(scalar);

    struct Case {
        std::string bytes;
        ScalarFound found;
    };
    std::vector<Case> cases = {
        {"\x01\x02" + scalar + "\xFF", ScalarFound::AsBytes},
        {"\x01\x02" + nearMiss + "\xFF", ScalarFound::No},
    };
    for (size_t before = 0; before < 3; ++before) {
        for (const char* glued : {"", "k", "ke", "key"}) {
            for (const std::string& value : {scalar, nearMiss}) {
                std::string text = Base64(std::string(before, 'Z') + value + "tail"), broken;
                for (size_t at = 0; at < text.size(); at += 16)
                    broken += text.substr(at, 16) + "\r\n";
                cases.push_back({"quest 7: take the sword north, then\nwest to the river village.\n# " +
                                     std::string(glued) + broken + "#",
                                 value == scalar ? ScalarFound::InBase64 : ScalarFound::No});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            ScalarSearch search;
            StartScalarSearch(&needle, &search);
            SearchForScalar(&search, c.bytes.data(), split);
            SearchForScalar(&search, c.bytes.data() + split, c.bytes.size() - split);
            EXPECT_EQ(c.found, FinishScalarSearch(&search)) << "split at " << split;
        }
        ScalarSearch search;
        StartScalarSearch(&needle, &search);
        for (char byte : c.bytes)
            SearchForScalar(&search, &byte, 1);
        EXPECT_EQ(c.found, FinishScalarSearch(&search)) << "a byte a read";
    }

    // OpenSSH writes the scalar as an mpint, without a zero top byte.
    const std::string zeroTop = std::string(1, '\0') + scalar.substr(1);
    const ScalarNeedle shorter = ScalarNeedleFrom(zeroTop);
    const std::string mpint = std::string("\0\0\0\x1F", 4) + zeroTop.substr(1);
    ScalarSearch search;
    StartScalarSearch(&shorter, &search);
    SearchForScalar(&search, mpint.data(), mpint.size());
    EXPECT_EQ(ScalarFound::AsBytes, FinishScalarSearch(&search));
}

// A small file is parsed for a private key of any kind, anywhere in it. Text
// that only names a key, and DER that is shaped like one, hold none.
TEST_F(KeysTest, FindsPrivateKeysInSmallFiles) {
    SigningKey key;
    std::string error;
    ASSERT_TRUE(LoadPrivateKey(kOtherPrivateKey, &key, &error)) << error;
    unsigned char* der = nullptr;
    int size = i2d_PrivateKey(key.get(), &der);
    ASSERT_GT(size, 0);
    const std::string sec1(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    std::unique_ptr<BIO, decltype(&BIO_free)> encrypted(BIO_new(BIO_s_mem()), BIO_free),
        legacy(BIO_new(BIO_s_mem()), BIO_free), pkcs8(BIO_new(BIO_s_mem()), BIO_free);
    char pass[] = "pass phrase";
    ASSERT_EQ(1, i2d_PKCS8PrivateKey_bio(encrypted.get(), key.get(), EVP_aes_256_cbc(), pass, 11, nullptr,
                                         nullptr));
    ASSERT_EQ(1, PEM_write_bio_PrivateKey_traditional(legacy.get(), key.get(), EVP_aes_256_cbc(),
                                                      reinterpret_cast<unsigned char*>(pass), 11, nullptr,
                                                      nullptr));
    ASSERT_EQ(1, PEM_write_bio_PrivateKey(pkcs8.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr));
    // A SHA-256 DigestInfo: the shape of an encrypted PKCS#8 key.
    const std::string digestInfo = std::string("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04"
                                               "\x02\x01\x05\x00\x04\x20",
                                               19) +
                                   std::string(32, '\x5A');
    const std::string otherScalar = PrivateScalar(key.get());

    struct Case {
        std::string bytes;
        const char* form;
        bool withScalar;
    };
    const Case cases[] = {
        {std::string("MZ\x90\x00\x30\x01", 6) + sec1 + "\x30\x00", "DER", true},
        {"save v2\n" + TextOf(encrypted.get()), "DER", false},
        {"key: " + TextOf(pkcs8.get()), "PEM", true},
        {"  " + TextOf(legacy.get()), "PEM", false},
        {digestInfo, "", false},
        {"see: -----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg\n", "", false},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\n" + Base64("openssh-key-v2") + "\n", "", false},
        {std::string(5000, '0') + "\x30\x82\xFF\xFF\x02\x01\x00", "", false},
    };
    for (const Case& c : cases) {
        HeldPrivateKey held;
        EXPECT_EQ(*c.form != '\0', FindPrivateKey(c.bytes, &held)) << c.bytes;
        EXPECT_EQ(c.form, held.form) << c.bytes;
        EXPECT_EQ(c.withScalar ? otherScalar : "", held.scalar) << c.bytes;
    }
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
