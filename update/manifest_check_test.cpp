#include "update/manifest_check.h"

#include "build_config.h"
#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "update/http_client.h"

#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {

const std::string kKeys = ARVENHAL_SOURCE_DIR "/tests/keys/";
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kBase = L"https://updates.example/live/";

const std::string kList = "version 1.4.2\r\nserial 42\r\nfile " + std::string(64, 'a') + " 10 data/a.dat\r\n";

std::string Sign(const std::string& bytes, const char* key = "test-signing-private.pem") {
    return fake::SignP256(kKeys + key, bytes);
}

} // namespace

TEST(FileListSignature, BuiltInKeyIsTheTestKey) {
    std::string blob = fake::KeyBlobFromPem(kKeys + "test-signing-public.pem");
    ASSERT_EQ(blob.size(), 72u);
    EXPECT_EQ(blob, std::string(reinterpret_cast<const char*>(kSigningKeyBlob), 72));
}

TEST(FileListSignature, AcceptsTheListAsSignedIncludingCarriageReturns) {
    std::string sig = Sign(kList);
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(VerifyFileListSignature(kList, sig));
}

TEST(FileListSignature, RefusesEveryChangeOfTheBytes) {
    std::string sig = Sign(kList);
    std::string lfOnly = kList;
    for (size_t i; (i = lfOnly.find('\r')) != std::string::npos;)
        lfOnly.erase(i, 1);
    std::string flipped = kList;
    flipped[9] ^= 1;
    const std::string changed[] = {kList + "\n", kList.substr(0, kList.size() - 1), lfOnly, flipped};
    for (const std::string& list : changed)
        EXPECT_FALSE(VerifyFileListSignature(list, sig));
}

TEST(FileListSignature, RefusesMalformedSignaturesAndOtherKeys) {
    std::string sig = Sign(kList);
    std::string hex;
    for (unsigned char c : sig) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    std::string badS = sig;
    badS[63] ^= 0x40;
    const std::string bad[] = {
        sig.substr(0, 63),    sig + "x", hex, "", badS, Sign(kList, "other-test-private.pem"),
        std::string(64, '\0')};
    for (const std::string& s : bad)
        EXPECT_FALSE(VerifyFileListSignature(kList, s));
}

TEST(FileListSignature, RefusesABlobThatIsNotAP256PublicKey) {
    std::string sig = Sign(kList);
    uint8_t blob[72];
    std::copy_n(kSigningKeyBlob, 72, blob);
    blob[0] = 'X'; // wrong magic
    EXPECT_FALSE(VerifyFileListSignature(kList, sig, blob));
}

// A fixture signed once with `openssl dgst -sha256 -sign` and committed, so
// the host and the Windows builds check the same bytes.
TEST(FileListSignature, CommittedFixtureVerifies) {
    std::string list, sig;
    FILE* f = std::fopen(ARVENHAL_SOURCE_DIR "/update/testdata/signed_list.txt", "rb");
    ASSERT_TRUE(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        list += static_cast<char>(c);
    std::fclose(f);
    f = std::fopen(ARVENHAL_SOURCE_DIR "/update/testdata/signed_list.sig", "rb");
    ASSERT_TRUE(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        sig += static_cast<char>(c);
    std::fclose(f);
    EXPECT_TRUE(VerifyFileListSignature(list, sig));
}

class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        fake::PutFolder(L"C:\\Games\\Arvenhal");
    }
    std::string SerialFile() {
        std::string bytes = "<none>";
        fake::GetFile(kGame + L"launcher.serial", &bytes);
        return bytes;
    }
};

TEST_F(SerialTest, OlderRefusedEqualAndNewerRecorded) {
    struct Case {
        uint64_t serial;
        bool accepted;
        std::string after;
    } const cases[] = {{40, false, "41"}, {41, true, "41"}, {42, true, "42"}};
    for (const Case& c : cases) {
        fake::PutFile(kGame + L"launcher.serial", "41");
        Manifest m;
        m.serial = c.serial;
        EXPECT_EQ(CheckAndRecordSerial(m, kGame), c.accepted) << c.serial;
        EXPECT_EQ(SerialFile(), c.after) << c.serial;
    }
}

TEST_F(SerialTest, MissingOrUnreadableFileCountsAsZero) {
    Manifest m;
    m.serial = 1;
    EXPECT_TRUE(CheckAndRecordSerial(m, kGame));
    EXPECT_EQ(SerialFile(), "1");
    fake::PutFile(kGame + L"launcher.serial", "99");
    fake::FailNth(fake::FakeOp::Read, 1, 23);
    m.serial = 5;
    EXPECT_TRUE(CheckAndRecordSerial(m, kGame));
    EXPECT_EQ(SerialFile(), "5");
}

TEST_F(SerialTest, FailedWriteIsIgnored) {
    fake::FailNth(fake::FakeOp::Open, 2, 5); // the read open fails (missing), then the create
    Manifest m;
    m.serial = 7;
    EXPECT_TRUE(CheckAndRecordSerial(m, kGame));
}

TEST(SerialFromBytes, ReadsLikeTheListSerial) {
    EXPECT_EQ(SerialFromBytes("41"), 41u);
    EXPECT_EQ(SerialFromBytes(" 41\r\n"), 41u);
    EXPECT_EQ(SerialFromBytes(""), 0u);
    EXPECT_EQ(SerialFromBytes("99999999999999999999999"), UINT64_MAX);
}

class FetchFileListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetHttpClientForTest();
        g_launcher = LauncherState{};
        g_launcher.language = 0;
    }
};

TEST_F(FetchFileListTest, FetchesListThenSignatureExactlyAsServed) {
    fake::SetResponse(kBase + L"manifest.txt", {200, kList});
    fake::SetResponse(kBase + L"manifest.sig", {200, "SIG"});
    FetchedFileList fetched;
    UpdateError error;
    ASSERT_TRUE(FetchFileList(kBase, &fetched, &error));
    EXPECT_EQ(fetched.list, kList);
    EXPECT_EQ(fetched.signature, "SIG");
}

TEST_F(FetchFileListTest, SignatureIsNotAskedForWhenTheListFails) {
    fake::SetResponse(kBase + L"manifest.sig", {200, "SIG"});
    FetchedFileList fetched;
    UpdateError error;
    EXPECT_FALSE(FetchFileList(kBase, &fetched, &error));
    EXPECT_EQ(EnglishText(error), L"response 404");
    EXPECT_EQ(fake::RequestLog(), std::vector<std::wstring>{kBase + L"manifest.txt"});
}
