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
    void SetUp() override {
        ResetUpdateEngineForTest(kGame, kBase);
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
        fake::PutFile(kExe, kOld);
        manifest.launcherHash = fake::Sha256Hex(kNew);
        manifest.launcherSize = kNew.size();
    }
    void ServeNew(const std::string& body) {
        fake::SetResponse(kBase + L"blobs/" + WideFromUtf8(fake::Sha256Hex(kNew)), {200, body});
    }
    std::string File(const std::wstring& path) {
        std::string bytes = "<missing>";
        fake::GetFile(path, &bytes);
        return bytes;
    }
    std::string Log() { return File(kLog); }
    Manifest manifest;
};

} // namespace

TEST_F(SelfReplaceTest, SameDigestDoesNothing) {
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
    EXPECT_EQ(LogReason(error), L"");
}

TEST_F(SelfReplaceTest, NewDigestSwapsTheExecutables) {
    ServeNew(kNew);
    fake::PutFile(kExe + L".old", "stale");
    UpdateError error;
    EXPECT_TRUE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(File(kExe), kNew);
    EXPECT_EQ(File(kExe + L".old"), kOld);
    EXPECT_FALSE(fake::Exists(kExe + L".new"));
    EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::LauncherReplaced);
    EXPECT_NE(Log().find("lanceur remplac\xC3\xA9 : red\xC3\xA9marrage"), std::string::npos);
    // Both renames reach the disk before the restart: a power cut right after
    // must not find the launcher under neither name.
    const std::vector<fake::MoveRecord> moves = fake::Moves();
    ASSERT_GE(moves.size(), 2u);
    for (size_t i = moves.size() - 2; i < moves.size(); ++i)
        EXPECT_TRUE(moves[i].flags & plat::kMoveWriteThrough) << Utf8FromWide(moves[i].to);
    EXPECT_EQ(moves.back().to, kExe);
}

TEST_F(SelfReplaceTest, DamagedDownloadKeepsTheRunningLauncher) {
    ServeNew("MZ new launcheR!");
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(LogReason(error), L"fichier re\u00E7u ab\u00EEm\u00E9");
    EXPECT_NE(Log().find("du lanceur en \xC3\xA9"
                         "chec : fichier re\xC3\xA7u ab\xC3\xAEm\xC3\xA9"),
              std::string::npos);
    EXPECT_EQ(File(kExe), kOld);
    EXPECT_FALSE(fake::Exists(kExe + L".old"));
    UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::Downloading);
    EXPECT_TRUE(s.itemIsLauncher);
    EXPECT_EQ(s.item, L"");
}

TEST_F(SelfReplaceTest, LockedOldFileMakesTheFirstRenameFail) {
    ServeNew(kNew);
    fake::PutFile(kExe + L".old", "previous");
    fake::HoldOpen(kExe + L".old", false, plat::kShareRead);
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(File(kExe), kOld);
    EXPECT_EQ(File(kExe + L".new"), kNew);
    EXPECT_NE(Log().find("remplacement du lanceur impossible (erreur 183) : on continue avec celui-ci"),
              std::string::npos);
}

TEST_F(SelfReplaceTest, FailedSecondRenamePutsTheRunningLauncherBack) {
    ServeNew(kNew);
    fake::FailNth(fake::FakeOp::Move, 3, 5); // .part -> .new, P -> .old, then .new -> P fails
    UpdateError error;
    EXPECT_FALSE(ReplaceLauncherIfNeeded(g_testRun, manifest, &error));
    EXPECT_EQ(File(kExe), kOld);
    EXPECT_FALSE(fake::Exists(kExe + L".old"));
    EXPECT_EQ(File(kExe + L".new"), kNew);
    EXPECT_NE(Log().find("(erreur 5) : on continue"), std::string::npos);
}
