#include "settings/game_config.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

TEST(GameConfig, ThePlayersCopyElseTheShippedOne) {
    fake::Reset();
    g_launcher = LauncherState{};
    g_launcher.gameFolder = L"C:\\Games\\Arvenhal\\";
    const std::wstring user = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";
    fake::PutFile(L"C:\\Games\\Arvenhal\\karnis.cfg", "WINDOWED 0\n");
    EXPECT_EQ(GameConfigPath(), L"C:\\Games\\Arvenhal\\karnis.cfg") << "no user data folder";
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n");

    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(user);
    EXPECT_EQ(GameConfigPath(), user + L"\\karnis.cfg");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n") << "no player's copy yet";
    fake::PutFile(user + L"\\karnis.cfg", "");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 0\n") << "an empty copy counts as none";
    fake::PutFile(user + L"\\karnis.cfg", "WINDOWED 1\r\n");
    EXPECT_EQ(ReadGameConfig(), "WINDOWED 1\r\n");
}
