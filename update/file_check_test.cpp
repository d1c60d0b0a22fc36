/*
 * Exercises HashFile, CheckFiles and TransferSize against the fake platform's files. A typical
 * test puts files under kGame, builds a Manifest and an InstallState by hand, runs the check and
 * looks at the download list, the state and the count of opens for reading. That count tells a
 * hashed file from one judged by size and time alone. The shutdown and decompression flags are
 * process-wide, and the tests that set them do not put them back themselves.
 */
#include "update/file_check.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "update/http_client.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {

// The lengths, 5 and 6 bytes, matter: the install records below write the 5 out as a literal, and
// the damaged file must have the same length.
const std::string kHello = "hello";
const std::string kWorld = "world!";

class FileCheckTest : public UpdateEngineTest {};

} // namespace

// --- HashFile -------------------------------------------------------------------

TEST_F(FileCheckTest, HashFileReadsAcrossBlocks) {
    // Three full blocks and a 17-byte tail, 3145745 bytes: the digest is right only if every block
    // is hashed and the short last read adds just its own bytes.
    std::string big(3 * 1048576 + 17, 'z');
    fake::PutFile(kGame + L"big.dat", big);
    std::string digest;
    ASSERT_TRUE(HashFile(kGame + L"big.dat", &digest));
    EXPECT_EQ(digest, fake::Sha256Hex(big));
    EXPECT_FALSE(HashFile(kGame + L"missing.dat", &digest));
    // The buffer is kept from file to file: a small file after a big one
    // hashes only its own bytes.
    fake::PutFile(kGame + L"small.dat", "abc");
    ASSERT_TRUE(HashFile(kGame + L"small.dat", &digest));
    EXPECT_EQ(digest, fake::Sha256Hex("abc"));
}

TEST_F(FileCheckTest, HashFileFailsWhenTheWindowCloses) {
    fake::PutFile(kGame + L"a.dat", kHello);
    // The file is there and readable, yet the call must fail: a digest that shutdown may have cut
    // short must not pass for the file's.
    g_shutdownRequested = true;
    std::string digest;
    EXPECT_FALSE(HashFile(kGame + L"a.dat", &digest));
}

// --- CheckFiles -----------------------------------------------------------------

TEST_F(FileCheckTest, MissingAndResizedFilesAreQueuedWithoutReading) {
    Manifest m;
    m.files = {EntryOf(L"missing.dat", kHello), EntryOf(L"short.dat", kWorld)};
    // One byte on disk against 6 in the list, so the size alone decides.
    fake::PutFile(kGame + L"short.dat", "w");
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Complete);
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.totalTransfer, kHello.size() + kWorld.size());
    EXPECT_EQ(fake::OpenForReadCount(), 0);
    EXPECT_TRUE(state.empty());
}

TEST_F(FileCheckTest, MatchingRecordIsTrustedUnlessAFullCheckIsAsked) {
    Manifest m;
    m.files = {EntryOf(L"data\\a.dat", kHello)};
    fake::PutFile(kGame + L"data\\a.dat", kHello, 777);
    // The record agrees with the file on both size (5) and time (777), which is what lets the
    // first check skip the read.
    InstallState state{{L"data\\a.dat", {5, 777, fake::Sha256Hex(kHello)}}};
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 0);
    EXPECT_TRUE(list.entries.empty());

    // The same record no longer counts, so the open count goes from 0 to 1; the digest matches the
    // list and nothing is queued.
    CheckFiles(g_testRun, m, true, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(FileCheckTest, TouchedFileIsHashedOnceAndRecordTakesTheNewTime) {
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello)};
    fake::PutFile(kGame + L"a.dat", kHello, 900);
    // Only the time differs, 777 in the record against 900 on disk, which is enough to force a
    // hash.
    InstallState state{{L"a.dat", {5, 777, fake::Sha256Hex(kHello)}}};
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(state[L"a.dat"].lastWriteTime, 900u);
    // The record now says 900, so the second check opens nothing and the count stays at 1.
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(fake::OpenForReadCount(), 1);
}

TEST_F(FileCheckTest, DamagedFileIsRememberedWithItsActualDigestAndQueued) {
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello)};
    // Five bytes, as listed, and no record: only hashing can show the damage.
    fake::PutFile(kGame + L"a.dat", "hellO", 5);
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    CheckFiles(g_testRun, m, false, &state, &list, &unreadable);
    EXPECT_EQ(list.entries.size(), 1u);
    // The record holds what is on disk. With the listed digest in it, the damaged file would look
    // right at the next check.
    EXPECT_EQ(state[L"a.dat"].sha256, fake::Sha256Hex("hellO"));
}

TEST_F(FileCheckTest, FileThatCannotBeOpenedEndsTheCheckWithItsPath) {
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello), EntryOf(L"b.dat", kWorld)};
    fake::PutFile(kGame + L"a.dat", kHello);
    fake::PutFile(kGame + L"b.dat", kWorld);
    // The size still matches the list, so the check gets as far as opening the file, and that is
    // what fails.
    fake::HoldOpen(kGame + L"a.dat", true, plat::kShareNone);
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Unreadable);
    EXPECT_EQ(unreadable, kGame + L"a.dat");
    EXPECT_EQ(CopyUpdateStatus().item, L"a.dat");
}

TEST_F(FileCheckTest, ShutdownStopsTheCheckAfterTheCurrentFile) {
    Manifest m;
    m.files = {EntryOf(L"a.dat", kHello), EntryOf(L"b.dat", kWorld)};
    // Neither file exists, so the first is settled as missing; one file done shows that the flag
    // is looked at after a file, not before it.
    g_shutdownRequested = true; // the window closed while the first file was examined
    InstallState state;
    DownloadList list;
    std::wstring unreadable;
    EXPECT_EQ(CheckFiles(g_testRun, m, false, &state, &list, &unreadable), CheckOutcome::Stopped);
    EXPECT_EQ(CopyUpdateStatus().done, 1.0);
}

TEST_F(FileCheckTest, GzSizesCountOnlyWhenDecompressionIsAvailable) {
    Manifest m;
    m.files = {ManifestEntry{std::string(64, 'c'), 1000, L"big.dat"}};
    // Gz sizes are keyed by the blob's digest, not by the file's path.
    m.gzSizes[std::string(64, 'c')] = 400;
    EXPECT_EQ(TransferSize(m.files[0], m), 1000u);
    g_decompressionAvailable = true;
    EXPECT_EQ(TransferSize(m.files[0], m), 400u);
    // A zero gz size counts as none given, so the plain 1000 bytes apply again.
    m.gzSizes[std::string(64, 'c')] = 0;
    EXPECT_EQ(TransferSize(m.files[0], m), 1000u);
}
