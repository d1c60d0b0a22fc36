/*
 * Exercises the signature check, the serial record, the lists.cfg text functions and the expiry
 * rule. Signatures are made at run time with PEM keys from the source tree, so one test pins the
 * built-in key to the test key that the others sign with. The serial tests work on files of the
 * fake platform, which the fixture resets before each test, and read back what
 * CheckAndRecordSerial left there. The floor and expiry tests only pass values in and need no
 * setup.
 */
#include "update/manifest_check.h"

#include "build_config.h"
#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "update/http_client.h"

#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string kKeys = ARVENHAL_SOURCE_DIR "/tests/keys/";
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";

// The CR LF line ends matter: one of the signature tests strips them and expects the signature to
// fail.
const std::string kList = "version 1.4.2\r\nserial 42\r\nfile " + std::string(64, 'a') + " 10 data/a.dat\r\n";

// Passing another key gives a well-formed signature by the wrong signer, which only the
// cryptographic check can tell apart.
std::string Sign(const std::string& bytes, const char* key = "test-signing-private.pem") {
    return fake::SignP256(kKeys + key, bytes);
}

} // namespace

// The other tests sign with the private half of this key, so a build with a different key shows
// its cause here.
TEST(FileListSignature, BuiltInKeyIsTheTestKey) {
    std::string blob = fake::KeyBlobFromPem(kKeys + "test-signing-public.pem");
    ASSERT_EQ(blob.size(), 72u);
    EXPECT_EQ(blob, std::string(reinterpret_cast<const char*>(kSigningKeyBlob), 72));
}

TEST(FileListSignature, AcceptsTheListAsSignedIncludingCarriageReturns) {
    std::string sig = Sign(kList);
    // 64 bytes are the raw r and s, 32 each; a DER signature would be longer and vary in length.
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(VerifyFileListSignature(kList, sig));
}

TEST(FileListSignature, RefusesEveryChangeOfTheBytes) {
    std::string sig = Sign(kList);
    std::string lfOnly = kList;
    // The condition assigns i before anything reads it. Each pass erases one CR and searches again
    // from the start, until none is left.
    for (size_t i; (i = lfOnly.find('\r')) != std::string::npos;)
        lfOnly.erase(i, 1);
    std::string flipped = kList;
    // Index 9 is the first dot of "1.4.2"; flipping its lowest bit turns it into a slash and keeps
    // the length.
    flipped[9] ^= 1;
    const std::string changed[] = {kList + "\n", kList.substr(0, kList.size() - 1), lfOnly, flipped};
    for (const std::string& list : changed)
        EXPECT_FALSE(VerifyFileListSignature(list, sig));
}

TEST(FileListSignature, RefusesMalformedSignaturesAndOtherKeys) {
    std::string sig = Sign(kList);
    std::string hex;
    // The bytes must be unsigned: 0xA7 gives kHex[10] and kHex[7], "a7", while a negative char
    // would index before the table.
    for (unsigned char c : sig) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    std::string badS = sig;
    // The last byte belongs to s. The length stays 64, so the size check cannot be what refuses
    // this one.
    badS[63] ^= 0x40;
    // The first four have 63, 65, 128 and 0 bytes and fail on length alone. The last three have 64
    // and must fail in the verification; zero is outside the range ECDSA allows for r and s.
    const std::string bad[] = {
        sig.substr(0, 63),    sig + "x", hex, "", badS, Sign(kList, "other-test-private.pem"),
        std::string(64, '\0')};
    for (const std::string& s : bad)
        EXPECT_FALSE(VerifyFileListSignature(kList, s));
}

TEST(FileListSignature, RefusesABlobThatIsNotAP256PublicKey) {
    // The signature is good for kList, so the altered key blob is the only possible reason for the
    // refusal.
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
    // Binary mode keeps CR bytes on Windows, where text mode would change the bytes that were
    // signed.
    FILE* f = std::fopen(ARVENHAL_SOURCE_DIR "/update/testdata/signed_list.txt", "rb");
    ASSERT_TRUE(f);
    // c is an int so that a 0xFF byte, which a signature may contain, is not taken for EOF.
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
        // The marker tells a record that does not exist from one that is there but empty.
        std::string bytes = "<none>";
        fake::GetFile(kGame + L"launcher.serial", &bytes);
        return bytes;
    }
};

TEST_F(SerialTest, OlderRefusedEqualAndNewerRecorded) {
    struct Case {
        uint64_t serial;
        SerialCheck result;
        std::string after;
    } const cases[] = {
        {40, SerialCheck::Older, "41"}, {41, SerialCheck::Accepted, "41"}, {42, SerialCheck::Accepted, "42"}};
    for (const Case& c : cases) {
        // The record goes back to 41 for each case, so the result does not depend on the case
        // before. No digest is passed, so the equal serial is judged by number alone.
        fake::PutFile(kGame + L"launcher.serial", "41");
        Manifest m;
        m.serial = c.serial;
        EXPECT_EQ(CheckAndRecordSerial(m, kGame), c.result) << c.serial;
        EXPECT_EQ(SerialFile(), c.after) << c.serial;
    }
}

TEST_F(SerialTest, MissingOrEmptyFileCountsAsZero) {
    Manifest m;
    m.serial = 1;
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Accepted);
    EXPECT_EQ(SerialFile(), "1");
    fake::PutFile(kGame + L"launcher.serial", "");
    m.serial = 5;
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Accepted);
    EXPECT_EQ(SerialFile(), "5");
}

// A record that is there but cannot be read must not switch the protection
// off: the list is refused and the record stays as it was.
TEST_F(SerialTest, UnreadableFileRefusesTheList) {
    Manifest m;
    m.serial = 5;
    fake::PutFile(kGame + L"launcher.serial", "99");
    // Three ways to be unreadable follow: a failing read, a file held open without sharing, and a
    // folder under the record's name. Taking any of them for 0 would let serial 5 in below the
    // recorded 99.
    fake::FailNth(fake::FakeOp::Read, 1, 23);
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Unreadable);
    fake::HoldOpen(kGame + L"launcher.serial", true, plat::kShareNone);
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Unreadable);
    fake::ReleaseHeld();
    EXPECT_EQ(SerialFile(), "99");
    fake::Reset();
    fake::PutFolder(kGame + L"launcher.serial");
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Unreadable);
}

TEST_F(SerialTest, RecordIsReplacedThroughAFlushedTemporaryFile) {
    fake::PutFile(kGame + L"launcher.serial", "41");
    Manifest m;
    m.serial = 42;
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Accepted);
    const std::vector<fake::MoveRecord> moves = fake::Moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, kGame + L"launcher.serial.tmp");
    EXPECT_EQ(moves[0].to, kGame + L"launcher.serial");
    // Replacing is needed because launcher.serial already exists; write-through makes the move
    // wait until it has reached the disk.
    EXPECT_EQ(moves[0].flags, plat::kMoveReplaceExisting | plat::kMoveWriteThrough);
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.serial.tmp"));
}

TEST_F(SerialTest, FailedWriteIsLoggedAndKeepsTheOldRecord) {
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
    fake::PutFile(kGame + L"launcher.serial", "41");
    // Fails the first move, which the test expects to be the one onto launcher.serial: the old 41
    // stays and the temporary file is removed.
    fake::FailNth(fake::FakeOp::Move, 1, 5);
    Manifest m;
    m.serial = 42;
    EXPECT_EQ(CheckAndRecordSerial(m, kGame), SerialCheck::Accepted);
    EXPECT_EQ(SerialFile(), "41");
    EXPECT_FALSE(fake::Exists(kGame + L"launcher.serial.tmp"));
    std::string log;
    ASSERT_TRUE(fake::GetFile(L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log", &log));
    EXPECT_NE(log.find("num\xC3\xA9ro de liste non enregistr\xC3\xA9 dans launcher.serial"),
              std::string::npos);
}

TEST(SerialFromBytes, ReadsLikeTheListSerial) {
    EXPECT_EQ(SerialFromBytes("41"), 41u);
    EXPECT_EQ(SerialFromBytes(" 41\r\n"), 41u);
    EXPECT_EQ(SerialFromBytes(""), 0u);
    // A number too large for 64 bits stops at the maximum. Wrapping round could turn a huge record
    // into a low floor.
    EXPECT_EQ(SerialFromBytes("99999999999999999999999"), UINT64_MAX);
}

// lists.cfg: one line per game folder, found whatever the letter case, the
// last line of a folder counting; damaged lines are skipped, and the file
// keeps the newest kMaxListFloors folders.
TEST(ListFloors, ReadAndWrittenPerGameFolder) {
    const std::string digest(64, 'a');
    const std::string text = "7 - C:\\Other\\\n"
                             "x1 " +
                             digest +
                             " C:\\Games\\Arvenhal\\\n"
                             "9 " +
                             digest +
                             "\n"
                             "12 " +
                             digest +
                             " c:\\games\\ARVENHAL\\\n"
                             "3 - C:\\Games\\Arvenhal\\Test\\\n"
                             "99 - C:\\Games\\Arvenhal\\"; // cut: no line end
    // The last whole line for the folder wins, so 12 is found. The line with 99 has no LF and is
    // ignored, and the one for the Test subfolder must not match although it begins with the same
    // path.
    ListFloor floor = FloorForFolder(text, kGame);
    EXPECT_EQ(floor.serial, 12u);
    EXPECT_EQ(floor.listDigest, digest);
    EXPECT_EQ(FloorForFolder(text, L"C:\\Other\\").listDigest, "");
    EXPECT_EQ(FloorForFolder("", kGame).serial, 0u);

    // Rewriting drops the damaged lines and the folder's earlier entry despite its different
    // letter case, then appends the new one in the spelling given.
    const std::string written = WithFloor(text, kGame, {13, std::string(64, 'b')});
    EXPECT_EQ(written, "7 - C:\\Other\\\n3 - C:\\Games\\Arvenhal\\Test\\\n13 " + std::string(64, 'b') +
                           " C:\\Games\\Arvenhal\\\n");
    EXPECT_EQ(FloorForFolder(written, kGame).serial, 13u);

    std::string many;
    // Folder i gets serial i + 1, so Game99 holds 100. The last 64, Game36 to Game99, remain;
    // adding kGame then pushes out Game36.
    for (int i = 0; i < 100; ++i)
        many = WithFloor(many, L"D:\\Game" + std::to_wstring(i) + L"\\", {static_cast<uint64_t>(i + 1), ""});
    many = WithFloor(many, kGame, {5, ""});
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), static_cast<long>(kMaxListFloors));
    EXPECT_EQ(FloorForFolder(many, L"D:\\Game99\\").serial, 100u);
    EXPECT_EQ(FloorForFolder(many, L"D:\\Game0\\").serial, 0u) << "the oldest folder went";
    EXPECT_EQ(FloorForFolder(many, kGame).serial, 5u);
}

// A list is refused for updating only once its expiry is more than a day
// past, so that a clock wrong by a day either way refuses nothing early.
TEST(ListExpiry, ADayOfMarginEitherWay) {
    // With the margin of 86,400 seconds, 1,800,086,400 is still accepted and 1,800,086,401 is the
    // first expired second.
    const uint64_t expires = 1'800'000'000;
    struct Case {
        uint64_t expires, now;
        bool expired;
    } const cases[] = {
        {0, 4'000'000'000, false},                             // no expiry line
        {expires, expires - 10 * kExpiryMarginSeconds, false}, // long before
        {expires, expires, false},                             // at the time
        {expires, expires + kExpiryMarginSeconds, false},      // a day late: the clock may be ahead
        {expires, expires + kExpiryMarginSeconds + 1, true},   // past the margin
        {1, expires, true},                                    // a malformed value counts as long past
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListExpired(c.expires, c.now), c.expired) << c.expires << " at " << c.now;
    EXPECT_EQ(UtcDateText(0), L"1970-01-01");
    // Covers the leap day of a century year divisible by 400. The last value below is the final
    // second of its day and does not fit a signed 32-bit time.
    EXPECT_EQ(UtcDateText(951'782'400), L"2000-02-29");
    EXPECT_EQ(UtcDateText(1'800'000'000), L"2027-01-15");
    EXPECT_EQ(UtcDateText(4'102'444'799), L"2099-12-31");
}
