#include "app/commands.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/text.h"
#include "launch/launch_state.h"
#include "launch/launch_test_support.h"
#include "launch/prepared_instances.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "render/patch_notes.h"
#include "render/status_card.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

void Arrange() {
    fake::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(kUser);
    g_launcher = LauncherState{};
    g_launcher.gameFolder = kGame;
    g_workerRunning = false;
    g_status = UpdateStatus{};
    ResetLaunchForTest();
}

std::string ReadFile(const std::wstring& path) {
    std::string bytes;
    fake::GetFile(path, &bytes);
    return bytes;
}

} // namespace

TEST(ChangeLanguage, ChangeSavesLogsAndSkipsTheCurrentLanguage) {
    Arrange();
    g_launcher.language = 0;
    ChangeLanguage(2);
    EXPECT_EQ(g_launcher.language, 2);
    EXPECT_EQ(ReadFile(kUser + L"\\lang.cfg"), "de\r\n");
    std::string log = ReadFile(kUser + L"\\launcher.log");
    EXPECT_NE(log.find("] langue : de\r\n"), std::string::npos);

    fake::PutFile(kUser + L"\\launcher.log", "");
    fake::PutFile(kUser + L"\\lang.cfg", "xx");
    ChangeLanguage(2);
    EXPECT_EQ(ReadFile(kUser + L"\\lang.cfg"), "xx");
    EXPECT_EQ(ReadFile(kUser + L"\\launcher.log"), "");
}

TEST(ChangeLanguage, UnwritableLangCfgStillChangesThisRun) {
    Arrange();
    g_launcher.language = 0;
    fake::HoldOpen(kUser + L"\\lang.cfg", false, plat::kShareNone);
    ChangeLanguage(5);
    EXPECT_EQ(g_launcher.language, 5);
    EXPECT_STREQ(MainString(MainText::Play), MainStringIn(5, MainText::Play));
}

TEST(ChangeLanguage, LoadsTheNotesOfTheNewLanguage) {
    Arrange();
    g_launcher.language = 0;
    const std::string notes = "id\ntag\n%s\nlabel\nhttps://www.arvenhal.example/n\nhead|text\n";
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, notes.c_str(), "English title");
    fake::PutFile(kGame + L"patchnotes\\en.txt", buffer);
    std::snprintf(buffer, sizeof buffer, notes.c_str(), "Deutscher Titel");
    fake::PutFile(kGame + L"patchnotes\\de.txt", buffer);
    LoadPatchNotes("en");
    ChangeLanguage(2);
    EXPECT_EQ(CurrentPatchNotes().title, L"Deutscher Titel");
}

TEST(StartUpdateRun, StartsOneWorkerWithTheInputsOfThisMoment) {
    Arrange();
    g_launcher.updateBaseUrl = L"https://updates.example/live/";
    StartUpdateRun();
    EXPECT_TRUE(g_workerRunning);
    EXPECT_EQ(fake::RecordedThreadCount(), 1);
    StartUpdateRun(); // one run at a time
    EXPECT_EQ(fake::RecordedThreadCount(), 1);
    g_workerRunning = false;
    fake::FailNth(fake::FakeOp::ThreadStart, 1, 8);
    StartUpdateRun();
    EXPECT_FALSE(g_workerRunning) << "no thread, no run";
}

// How often the UI thread changed the language; the first download waits
// for a few changes, so that the two threads surely overlap.
std::atomic<int> g_uiChanges{0};

// The UI thread changes the language and draws the status while a real
// worker thread runs and publishes: the worker never reads the language (it
// took its own with its inputs), so the ThreadSanitizer tier finds no race,
// and the card speaks the language of the moment it is drawn.
TEST(StartUpdateRun, LanguageChangesWhileARunPublishes) {
    Arrange();
    fake::PutFolder(kGame);
    g_launcher.updateBaseUrl = L"https://updates.example/live/";
    std::string list = "version 1.0\nserial 3\n";
    for (int i = 0; i < 40; ++i) {
        const std::string content = "file number " + std::to_string(i);
        list += "file " + fake::Sha256Hex(content) + " " + std::to_string(content.size()) + " f" +
                std::to_string(i) + ".dat\n";
        fake::FakeResponse blob{200, content};
        blob.chunkSize = 3; // a publication for every few bytes
        if (i == 0)
            blob.afterFirstChunk = [] {
                while (g_uiChanges < 20)
                    std::this_thread::yield();
            };
        fake::SetResponse(L"https://updates.example/live/blobs/" + WideFromUtf8(fake::Sha256Hex(content)),
                          blob);
    }
    fake::SetResponse(L"https://updates.example/live/manifest.txt", {200, list});
    fake::SetResponse(
        L"https://updates.example/live/manifest.sig",
        {200, fake::SignP256(ARVENHAL_SOURCE_DIR "/tests/keys/test-signing-private.pem", list)});
    fake::SetRunThreads(true);
    StartUpdateRun();
    g_uiChanges = 0;
    while (g_workerRunning) {
        ChangeLanguage(g_uiChanges++ % kLanguageCount);
        BuildStatusCardModel(CopyUpdateStatus(), g_launch, false, 0);
    }
    EXPECT_GE(g_uiChanges, 20);
    const UpdateStatus s = CopyUpdateStatus();
    EXPECT_EQ(s.phase, UpdatePhase::UpToDate);
    ChangeLanguage(2);
    EXPECT_EQ(BuildStatusCardModel(s, g_launch, false, 0).title, MainStringIn(2, MainText::UpToDate));
    fake::JoinThreads(); // the worker's thread ends completely before the test does
    fake::SetRunThreads(false);
}
