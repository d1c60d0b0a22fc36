// Signing and checking the list, and the raw r || s form.
#include "tools/publish/signature.h"

#include "build_config.h"
#include "tools/publish/keys.h"
#include "tools/publish/scratch_folder_test.h"
#include "update/manifest_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SigningKey Load(const std::string& path, bool isPrivate) {
    SigningKey key;
    std::string error;
    EXPECT_TRUE(isPrivate ? LoadPrivateKey(path, &key, &error) : LoadPublicKey(path, &key, &error)) << error;
    return key;
}

TEST(SignatureTest, VerifiesOnlyWithTheRightKeyAndBytes) {
    SigningKey signer = Load(kTestPrivateKey, true);
    SigningKey right = Load(kTestPublicKey, false);
    SigningKey other = Load(kOtherPublicKey, false);
    std::string list = "version 1\nserial 1\nfile " + std::string(64, 'a') + " 1 a\n";
    std::string signature, error;
    ASSERT_TRUE(SignList(list, signer.get(), &signature, &error)) << error;
    ASSERT_EQ(64u, signature.size());

    EXPECT_TRUE(VerifyListSignature(list, signature, right.get()));
    EXPECT_FALSE(VerifyListSignature(list, signature, other.get()));
    for (size_t i : {size_t{0}, list.size() / 2, list.size() - 1}) {
        std::string changed = list;
        changed[i] ^= 1;
        EXPECT_FALSE(VerifyListSignature(changed, signature, right.get())) << i;
    }
    EXPECT_FALSE(VerifyListSignature(list + "\n", signature, right.get()));
    EXPECT_FALSE(VerifyListSignature(list.substr(0, list.size() - 1), signature, right.get()));
    std::string flipped = signature;
    flipped[40] ^= 0x80;
    EXPECT_FALSE(VerifyListSignature(list, flipped, right.get()));
    EXPECT_FALSE(VerifyListSignature(list, signature.substr(0, 63), right.get()));
    EXPECT_FALSE(VerifyListSignature(list, signature + '\0', right.get()));
}

// About one signature in 128 has an r or s below 2^248, which DER writes in
// fewer than 32 bytes; the raw form must pad it.
TEST(SignatureTest, ShortNumbersArePadded) {
    SigningKey signer = Load(kTestPrivateKey, true);
    bool sawLeadingZero = false;
    for (int i = 0; i < 2000; ++i) {
        std::string list = "version " + std::to_string(i) + "\n";
        std::string signature, error;
        ASSERT_TRUE(SignList(list, signer.get(), &signature, &error));
        ASSERT_EQ(64u, signature.size());
        sawLeadingZero = sawLeadingZero || signature[0] == '\0' || signature[32] == '\0';
        ASSERT_TRUE(VerifyListSignature(list, signature, signer.get())) << i;
    }
    EXPECT_TRUE(sawLeadingZero);
}

TEST(SignatureTest, DerAndRawConvertBothWays) {
    std::string raw(64, '\0');
    raw[31] = 5;
    raw[63] = 7;
    std::string der, back;
    ASSERT_TRUE(DerFromRawSignature(raw, &der));
    EXPECT_EQ(std::string("\x30\x06\x02\x01\x05\x02\x01\x07", 8), der);
    ASSERT_TRUE(RawFromDerSignature(der, &back));
    EXPECT_EQ(raw, back);
    EXPECT_FALSE(RawFromDerSignature("not der", &back));
    EXPECT_FALSE(DerFromRawSignature(std::string(65, '\1'), &der));
}

} // namespace

// The launcher logs the short name of the key it trusts at every start; the
// studio matches it with what the tool prints for its key. (Host builds
// trust the test key.)
TEST(SignatureTest, TheLauncherNamesItsKeyAsTheToolDoes) {
    SigningKey key = Load(kTestPublicKey, false);
    const std::string tool = KeyFingerprint(key.get());
    ASSERT_EQ(tool.size(), 16u);
    EXPECT_EQ(std::wstring(tool.begin(), tool.end()), kSigningKeyFingerprint);
    // ... and every key by its point, as statements name keys.
    for (const std::string& path : {kTestPublicKey, kOnlinePublicKey, kNextRootPublicKey}) {
        SigningKey each = Load(path, false);
        PublicPoint point;
        ASSERT_TRUE(PointOfKey(each.get(), &point)) << path;
        EXPECT_EQ(KeyFingerprint(each.get()), KeyFingerprint(point)) << path;
    }
}

// A statement signature is checked under the key with that point, over
// that message only; a point off the curve makes no key.
TEST(SignatureTest, StatementSignaturesVerifyOnlyWithTheirKeyAndMessage) {
    SigningKey signer = Load(kOnlinePrivateKey, true);
    PublicPoint online, other;
    ASSERT_TRUE(PointOfKey(signer.get(), &online));
    ASSERT_TRUE(PointOfKey(Load(kOtherPublicKey, false).get(), &other));
    const std::string message =
        KeyStatementMessage("keys 1 root " + HexFromPoint(online) + " list " + HexFromPoint(other));
    std::string raw, error;
    ASSERT_TRUE(SignList(message, signer.get(), &raw, &error)) << error;
    RawSignature signature;
    std::copy(raw.begin(), raw.end(), signature.begin());
    EXPECT_TRUE(VerifyStatementSignature(online, message, signature));
    EXPECT_FALSE(VerifyStatementSignature(other, message, signature));
    EXPECT_FALSE(VerifyStatementSignature(online, message + " ", signature));
    SigningKey back = KeyFromPoint(online);
    ASSERT_TRUE(back);
    EXPECT_EQ(KeyFingerprint(signer.get()), KeyFingerprint(back.get()));
    PublicPoint offCurve = online;
    offCurve[63] ^= 1;
    EXPECT_FALSE(KeyFromPoint(offCurve));
    EXPECT_FALSE(VerifyStatementSignature(offCurve, message, signature));
}
