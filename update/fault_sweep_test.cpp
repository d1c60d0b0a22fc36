// Every file operation of an update run, made to fail in turn, and then cut
// off by a power cut in turn: whatever happens, the game folder holds every
// file with its old or its new proven content, never a mix; launcher.state
// describes the disk; launcher.serial never goes down; and the next clean run
// brings the folder up to date, leaving no ".part" or ".tmp" behind.
#include "update/update_worker.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "platform/window.h"
#include "update/downloads.h"
#include "update/install_state.h"
#include "update/manifest_check.h"
#include "update/self_replace.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

const std::string kKey = ARVENHAL_SOURCE_DIR "/tests/keys/test-signing-private.pem";

// A release: relative path -> content.
using Release = std::map<std::wstring, std::string>;

const Release kOld = {{L"a.dat", "old a"}, {L"data\\b.dat", "same b"}, {L"c.dat", "old c, removed next"}};
const Release kNew = {
    {L"a.dat", "new a, longer than before"}, {L"data\\b.dat", "same b"}, {L"data\\d.dat", "new d"}};

const std::wstring kExe = L"C:\\Games\\Arvenhal\\ArvenhalLauncher.exe";
const std::string kOldExe = "MZ launcher 3";
const std::string kNewExe = "MZ launcher 4, with more in it";

std::string ListOf(const Release& release, uint64_t serial, const Release& removed = {},
                   const std::string& launcher = "") {
    std::string list = "version " + std::to_string(serial) + ".0\nserial " + std::to_string(serial) + "\n";
    if (!launcher.empty())
        list += "launcher " + fake::Sha256Hex(launcher) + " " + std::to_string(launcher.size()) + "\n";
    for (const auto& [path, content] : release) {
        std::string slashed = Utf8FromWide(path);
        for (char& c : slashed)
            if (c == '\\') c = '/';
        list +=
            "file " + fake::Sha256Hex(content) + " " + std::to_string(content.size()) + " " + slashed + "\n";
    }
    for (const auto& entry : removed)
        if (!release.count(entry.first)) list += "remove " + Utf8FromWide(entry.first) + "\n";
    return list;
}

class FaultSweepTest : public UpdateEngineTest {
  protected:
    void SetUp() override {
        UpdateEngineTest::SetUp();
        g_downloadTransfers = 1; // one transfer: the operations come in one order
        static const plat::WindowEvents events{};
        g_testRun.window =
            plat::CreateMainWindow({L"ArvenhalLauncher", L"Arvenhal", 0, 0, 960, 560, 16, &events});
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local\\Arvenhal");
    }
    void Serve(const Release& release, uint64_t serial, const Release& removed = {},
               const std::string& launcher = "") {
        const std::string list = ListOf(release, serial, removed, launcher);
        fake::SetResponse(kBase + L"manifest.txt", {200, list});
        fake::SetResponse(kBase + L"manifest.sig", {200, fake::SignP256(kKey, list)});
        for (const auto& [path, content] : release)
            fake::SetResponse(BlobUrl(content), {200, content});
        if (!launcher.empty()) fake::SetResponse(BlobUrl(launcher), {200, launcher});
    }
    // The old release installed by a clean run, the new one served; with
    // `launchers`, each names its own launcher.
    void Installed(bool launchers = false) {
        launchersServed = launchers;
        fake::PutFile(kExe, kOldExe);
        Serve(kOld, 3, {}, launchers ? kOldExe : "");
        RunUpdate(g_testRun);
        ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
        Serve(kNew, 4, kOld, launchers ? kNewExe : "");
    }
    // A start of the launcher from `exe`, whose running image is held as
    // Windows holds it (read, nor written, moved or deleted), then start-up's
    // removal of what a self-replacement left.
    void StartLauncherFrom(const std::wstring& exe) {
        fake::ReleaseHeld();
        fake::SetModulePath(exe);
        fake::HoldOpen(exe, false, plat::kShareRead);
        RemoveSelfReplacementLeftovers();
    }
    // A player's start from the launcher's name, then runs until up to date,
    // restarting as a replaced launcher does: from the downloaded ".new".
    void RunRestartingAsNeeded() {
        StartLauncherFrom(kExe);
        for (int run = 0; run < 3; ++run) {
            RunUpdate(g_testRun);
            if (CopyUpdateStatus().phase != UpdatePhase::LauncherReplaced) return;
            StartLauncherFrom(kExe + L".new");
        }
    }
    std::optional<std::string> Content(const std::wstring& relative) {
        std::string bytes;
        if (!fake::GetFile(kGame + relative, &bytes)) return std::nullopt;
        return bytes;
    }
    // What must hold after any fault: checked with `where` in the message.
    void ExpectConsistent(const std::string& where) {
        for (const Release* release : {&kOld, &kNew}) {
            for (const auto& entry : *release) {
                const std::wstring& path = entry.first;
                const std::optional<std::string> now = Content(path);
                const auto old = kOld.find(path), fresh = kNew.find(path);
                const bool isOld = old != kOld.end() && now == old->second;
                const bool isNew = fresh != kNew.end() && now == fresh->second;
                const bool absentAllowed = old == kOld.end() || fresh == kNew.end();
                EXPECT_TRUE(isOld || isNew || (!now && absentAllowed))
                    << where << ": " << Utf8FromWide(path) << " holds " << (now ? *now : "nothing");
            }
        }
        for (const auto& [path, record] : ParseInstallState(Content(L"launcher.state").value_or(""))) {
            const std::optional<std::string> now = Content(path);
            if (!now) continue; // a record of a file gone only costs a check
            plat::FileInfo info;
            ASSERT_TRUE(plat::GetFileInfo(kGame + path, &info));
            if (record.size == info.size && record.lastWriteTime == info.lastWriteTime) {
                EXPECT_EQ(record.sha256, fake::Sha256Hex(*now))
                    << where << ": launcher.state vouches for " << Utf8FromWide(path) << " wrongly";
            }
        }
        const uint64_t serial = SerialFromBytes(Content(L"launcher.serial").value_or(""));
        EXPECT_GE(serial, 3u) << where << ": launcher.serial went down";
        std::string exe = "nothing";
        fake::GetFile(kExe, &exe);
        EXPECT_TRUE(exe == kOldExe || exe == kNewExe) << where << ": the launcher holds " << exe;
    }
    bool launchersServed = false;
    // The sweep itself: a failure at each file operation of a run that is
    // clean otherwise, then a power cut at each; a clean run after each.
    void Sweep(const char* what, bool launchers) {
        Installed(launchers);
        fake::FailNthFileOperation(0);
        RunRestartingAsNeeded();
        ASSERT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate);
        const int operations = fake::FileOperationCount();
        ASSERT_GT(operations, 20);
        int points = 0;
        for (const bool powerCut : {false, true}) {
            for (int n = 1; n <= operations; ++n) {
                const std::string where =
                    std::string(what) + (powerCut ? ", power cut at file operation " : ", file operation ") +
                    std::to_string(n) + " of " + std::to_string(operations);
                SetUp();
                Installed(launchers);
                if (powerCut) fake::WatchPower();
                fake::FailNthFileOperation(n, powerCut);
                RunRestartingAsNeeded();
                fake::ClearFileFaults();
                if (powerCut) fake::CutPower();
                ExpectConsistent(where);
                ExpectUpToDateAfterACleanRun(where);
                ++points;
                if (HasFailure()) return; // the first point that breaks is the one to read
            }
        }
        std::printf("%s: %d file operations, %d points cut (a failure, then a power cut, at each)\n", what,
                    operations, points);
    }
    void ExpectUpToDateAfterACleanRun(const std::string& where) {
        RunRestartingAsNeeded();
        EXPECT_EQ(CopyUpdateStatus().phase, UpdatePhase::UpToDate) << where;
        for (const auto& [path, content] : kNew)
            EXPECT_EQ(Content(path), content) << where << ": " << Utf8FromWide(path);
        EXPECT_FALSE(Content(L"c.dat")) << where;
        EXPECT_EQ(SerialFromBytes(Content(L"launcher.serial").value_or("")), 4u) << where;
        if (launchersServed) {
            EXPECT_EQ(Content(L"ArvenhalLauncher.exe"), kNewExe) << where;
        }
        for (const std::wstring& file : fake::ListFiles())
            EXPECT_FALSE(file.ends_with(L".part") || file.ends_with(L".tmp"))
                << where << ": " << Utf8FromWide(file) << " left";
        ExpectConsistent(where + ", then a clean run");
    }
};

} // namespace

TEST_F(FaultSweepTest, EveryFileOperationOfAnUpdateRunFailsOrLosesThePowerInTurn) {
    Sweep("update run", false);
}

// The same with a new launcher in the list: it is fetched as ".new", which
// runs after the restart and copies itself over the launcher's name; that
// file is never missing nor a mix.
TEST_F(FaultSweepTest, EveryFileOperationOfASelfReplacementFailsOrLosesThePowerInTurn) {
    Sweep("update run replacing the launcher", true);
}
