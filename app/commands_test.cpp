#include "app/commands.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "launch/launch_state.h"
#include "platform/fake/fake_platform.h"
#include "render/patch_notes.h"
#include "update/update_status.h"
#include "platform/files.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";

void Arrange() {
    fake::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(kUser);
    g_launcher = LauncherState{};
    g_launcher.gameFolder = kGame;
    g_workerRunning = false;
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
    EXPECT_STREQ(MainString(MainText::Play), kMainStrings[5][15]);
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
    StartUpdateRun();  // one run at a time
    EXPECT_EQ(fake::RecordedThreadCount(), 1);
    g_workerRunning = false;
    fake::FailNth(fake::FakeOp::ThreadStart, 1, 8);
    StartUpdateRun();
    EXPECT_FALSE(g_workerRunning) << "no thread, no run";
}
