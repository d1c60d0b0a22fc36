/*
 * Exercises the two halves of the launcher's self-replacement against a fake disk, server and
 * module path: the download beside the running executable, then the copy back over P once the
 * launcher runs as ".new". SetUp leaves the old launcher at kExe and a manifest naming the new
 * one's digest and size, so a test changes just what its case needs, such as the served body, the
 * module path or the files held open. Outcomes are read back from the fake disk, the shared
 * status, the log file and the recorded requests and moves.
 */
#include "update/self_replace.h"

#include "core/launcher_state.h"
#include "core/text.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "update/http_client.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kExe = L"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe";
const std::wstring kBase = L"https://updates.example/live/";
const std::wstring kLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";
const std::string kOld = "MZ old launcher";
const std::string kNew = "MZ new launcher!";

class SelfReplaceTest : public ::testing::Test {
  protected:
    // The table tests call this again at the top of each case, so it has to rebuild the whole
    // starting state and not rely on running once per test.
    void SetUp() override {
        ResetUpdateEngineForTest(kGame, kBase);
        // kLog lies under this folder, so the launcher's log lines land where Log() reads them.
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
        fake::PutFile(kExe, kOld);
        manifest.launcherHash = fake::Sha256Hex(kNew);
        manifest.launcherSize = kNew.size();
    }
    // The address is built from kNew's digest whatever the body is, which lets a test serve
    // damaged bytes under the right name.
    void ServeNew(const std::string& body) {
        fake::SetResponse(kBase + L"blobs/" + WideFromUtf8(fake::Sha256Hex(kNew)), {200, body});
    }
    std::string File(const std::wstring& path) {
        // The marker keeps a missing file from comparing equal to an empty one.
        std::string bytes = "<missing>";
        fake::GetFile(path, &bytes);
        return bytes;
    }
    std::string Log() { return File(kLog); }
    Manifest manifest;
};

} // namespace

TEST_F(SelfReplaceTest, SameDigestDoesNothing) {
    // The manifest now names the digest of the file at kExe, so the function returns before it
    // publishes Downloading or asks for a blob.
    manifest.launcherHash = fake::Sha256Hex(kOld);
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::CheckingForUpdates);
    EXPECT_FALSE(fake::Exists(kExe + L".new"));
    EXPECT_TRUE(fake::RequestLog().empty());
}

TEST_F(SelfReplaceTest, NoLauncherLineDoesNothing) {
    manifest.launcherHash.clear();
    manifest.launcherSize = 0;
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_TRUE(fake::RequestLog().empty());
    // The empty hash is caught before anything can fail, so the error keeps its initial kind and
    // gives no reason text.
    EXPECT_EQ(LogReason(error), L"");
}

TEST_F(SelfReplaceTest, NewDigestIsFetchedBesideTheRunningLauncherWhichStaysWhole) {
    ServeNew(kNew);
    UpdateError error;
    EXPECT_TRUE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(File(kExe), kOld);
    EXPECT_EQ(File(kExe + L".new"), kNew);
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::LauncherReplaced);
    // The log is compared as UTF-8 bytes: \xC3\xA9 is an e with an acute accent.
    EXPECT_NE(Log().find("lanceur remplac\xC3\xA9 : red\xC3\xA9marrage"), std::string::npos);
    for (const fake::MoveRecord& move : fake::Moves())
        EXPECT_NE(move.from, kExe) << "the running launcher is never moved";
}

TEST_F(SelfReplaceTest, DamagedDownloadKeepsTheRunningLauncher) {
    // This body has the same 16 bytes in length as kNew with one letter in another case, so the
    // size matches and only the digest can reveal the damage.
    ServeNew("MZ new launcheR!");
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(LogReason(error), L"fichier re\u00E7u ab\u00EEm\u00E9");
    // The literal is split because a hex escape takes in every hex digit after it: joined up, \xA9
    // would swallow the c of "chec".
    EXPECT_NE(Log().find("du lanceur en \xC3\xA9"
                         "chec : fichier re\xC3\xA7u ab\xC3\xAEm\xC3\xA9"),
              std::string::npos);
    EXPECT_EQ(File(kExe), kOld);
    EXPECT_FALSE(fake::Exists(kExe + L".new"));
    UpdateStatus s = CopyUpdateStatus();
    // A failed download publishes no further phase, so the status still shows the launcher item
    // set just before the download began.
    EXPECT_EQ(s.phase, UpdatePhase::Downloading);
    EXPECT_TRUE(s.itemIsLauncher);
    EXPECT_EQ(s.item, L"");
}

// After the restart the new launcher runs as ".new", which it cannot
// download over: a still newer launcher waits for the next start from P.
TEST_F(SelfReplaceTest, ALauncherRunningAsNewNeverReplacesItself) {
    // These bytes match neither kOld nor kNew, so an equal digest cannot explain the refusal; it
    // has to come from the ".new" check.
    fake::PutFile(kExe + L".new", "MZ launcher between the two");
    fake::SetModulePath(kExe + L".new");
    EXPECT_EQ(LauncherPath(), kExe);
    ServeNew(kNew);
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_TRUE(fake::RequestLog().empty());
    EXPECT_EQ(File(kExe + L".new"), "MZ launcher between the two");
}

// The restarted launcher copies itself over P, through a flushed ".tmp"
// moved with replace and write-through, trying again while the launcher
// that ended still holds P.
TEST_F(SelfReplaceTest, TheRestartedLauncherTakesItsPlace) {
    struct Case {
        const char* name;
        int failedMoves; // the first moves over P fail with "access denied"
        bool heldThroughout;
        bool placed;
        const char* logged;
    };
    const Case cases[] = {
        {"P free", 0, false, true, "nouveau lanceur mis en place"},
        {"P held for a moment", 3, false, true, "nouveau lanceur mis en place"},
        {"P held throughout", 0, true, false,
         "nouveau lanceur impossible \xC3\xA0 mettre en place (erreur 5) : l'ancien reste en place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old launcher back at P and starts the case without what the previous one left.
        SetUp();
        fake::PutFile(kExe + L".new", kNew);
        fake::SetModulePath(kExe + L".new");
        // Sharing for reading lets TakeLauncherPlace read its own image, as it must to copy it.
        fake::HoldOpen(kExe + L".new", false, plat::kShareRead); // the running image
        // Three refused moves stay below the ten attempts TakeLauncherPlace makes, so a later
        // attempt still succeeds.
        for (int n = 0; n < c.failedMoves; ++n)
            fake::FailNth(fake::FakeOp::Move, 1, 5);
        // P can still be read for the comparison but not replaced, so every attempt fails and the
        // last error, 5 (access denied), reaches the log.
        if (c.heldThroughout) fake::HoldOpen(kExe, false, plat::kShareRead);
        EXPECT_EQ(TakeLauncherPlace(), c.placed);
        EXPECT_EQ(File(kExe), c.placed ? kNew : kOld);
        EXPECT_EQ(File(kExe + L".new"), kNew);
        // Holds for the failed case too: giving up must not leave the temporary copy behind.
        EXPECT_FALSE(fake::Exists(kExe + L".tmp"));
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        if (!c.placed) continue;
        const fake::MoveRecord last = fake::Moves().back();
        EXPECT_EQ(last.from, kExe + L".tmp");
        EXPECT_EQ(last.to, kExe);
        EXPECT_EQ(last.flags, plat::kMoveReplaceExisting | plat::kMoveWriteThrough);
        const size_t moves = fake::Moves().size();
        // The second call finds P's bytes equal to its own and returns before writing, so the move
        // count must not change.
        EXPECT_TRUE(TakeLauncherPlace()) << "in place already";
        EXPECT_EQ(fake::Moves().size(), moves);
    }
}

// The next start deletes what a self-replacement leaves; a launcher
// running as ".new" keeps itself and leaves P's ".tmp" to its own copy.
TEST_F(SelfReplaceTest, StartUpRemovesTheLeftovers) {
    for (const bool runningAsNew : {false, true}) {
        SCOPED_TRACE(runningAsNew ? "running as .new" : "running as P");
        SetUp();
        for (const wchar_t* suffix : {L".old", L".new", L".tmp"})
            fake::PutFile(kExe + suffix, "left");
        if (runningAsNew) fake::SetModulePath(kExe + L".new");
        RemoveSelfReplacementLeftovers();
        // Goes in both cases, because LauncherPath strips a trailing ".new" and so names the same
        // P whichever file is running.
        EXPECT_FALSE(fake::Exists(kExe + L".old"));
        EXPECT_EQ(fake::Exists(kExe + L".new"), runningAsNew);
        EXPECT_EQ(fake::Exists(kExe + L".tmp"), runningAsNew);
        EXPECT_EQ(File(kExe), kOld);
    }
}
