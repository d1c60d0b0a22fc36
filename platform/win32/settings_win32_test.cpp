// Windows-side tests of what the game settings ask of the system: the
// display's modes, replacing karnis.cfg and voice.cfg through a flushed
// ".tmp" file on real files, and the number readings of karnis.cfg with the
// Windows C library's own locale set to French. Run under Wine by the test
// command.
#include "core/file_util.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/win32/win_test_support.h"
#include "platform/window.h"
#include "settings/display_modes.h"
#include "settings/game_config.h"
#include "settings/settings_panel.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(Win32Settings, TheDisplayReportsModesAndTheListHoldsItsLargeOnes) {
    std::vector<plat::ScreenMode> modes;
    plat::ScreenMode mode;
    for (uint32_t i = 0; plat::ScreenModeAt(i, &mode) && i < 100000; ++i)
        modes.push_back(mode);
    ASSERT_FALSE(modes.empty());
    DEVMODEW current{};
    current.dmSize = sizeof(current);
    ASSERT_TRUE(::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current));
    const DisplayModeList list = DisplayModesFrom(modes);
    // What the display offers, for the record (Wine under Xvfb offers its
    // screen's size among a list of common ones).
    std::printf("display: current %lux%lu at %lu bits; modes:", current.dmPelsWidth, current.dmPelsHeight,
                current.dmBitsPerPel);
    for (const plat::ScreenMode& m : modes)
        std::printf(" %lux%lu@%lu", static_cast<unsigned long>(m.width), static_cast<unsigned long>(m.height),
                    static_cast<unsigned long>(m.bitsPerPixel));
    std::printf("; list:");
    for (const DisplayMode& m : list)
        std::printf(" %dx%d", m.width, m.height);
    std::printf("\n");
    if (current.dmBitsPerPel == 32 && current.dmPelsWidth >= 1024 && current.dmPelsHeight >= 768) {
        const DisplayMode size{static_cast<int32_t>(current.dmPelsWidth),
                               static_cast<int32_t>(current.dmPelsHeight)};
        EXPECT_NE(std::find(list.begin(), list.end(), size), list.end()) << "the current size is offered";
    }
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(list[i - 1].width < list[i].width ||
                    (list[i - 1].width == list[i].width && list[i - 1].height < list[i].height));
}

TEST(Win32Settings, ReplacingAFileGoesThroughAFlushedTmp) {
    const std::wstring dir = TempFolder(L"settings-replace");
    const std::wstring path = dir + L"\\karnis.cfg";
    ::DeleteFileW((path + L".tmp").c_str());
    ASSERT_TRUE(WriteSmallFile(path, "old\r\n"));

    EXPECT_TRUE(ReplaceFileSafely(path, "new\r\n"));
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_FALSE(Exists(path + L".tmp"));

    // A folder standing at the ".tmp" name: nothing can be written.
    ASSERT_TRUE(::CreateDirectoryW((path + L".tmp").c_str(), nullptr));
    EXPECT_FALSE(ReplaceFileSafely(path, "newer\r\n"));
    EXPECT_EQ(ReadAll(path), "new\r\n");
    ::RemoveDirectoryW((path + L".tmp").c_str());

    // A file the game holds open without delete sharing cannot be replaced.
    HANDLE held =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReplaceFileSafely(path, "newer\r\n"));
    ::CloseHandle(held);
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_FALSE(Exists(path + L".tmp"));
}

// The system replaces a read-only file without a word (Wine's MoveFileExW
// does, attribute and all): Apply must refuse such a karnis.cfg itself.
TEST(Win32Settings, ApplyLeavesAReadOnlyPlayerFileAsItIs) {
    const std::wstring local = TempFolder(L"settings-read-only");
    const std::wstring user = local + L"\\Arvenhal";
    ::CreateDirectoryW(user.c_str(), nullptr);
    const std::wstring config = user + L"\\karnis.cfg";
    ASSERT_TRUE(WriteSmallFile(config, "WINDOWED 1\r\n"));
    ASSERT_TRUE(::SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_READONLY));
    // What the system does on its own.
    const std::wstring probe = user + L"\\probe.cfg";
    ASSERT_TRUE(WriteSmallFile(probe, "old"));
    ASSERT_TRUE(::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteSmallFile(probe + L".tmp", "new"));
    const bool systemReplaces =
        ::MoveFileExW((probe + L".tmp").c_str(), probe.c_str(), MOVEFILE_REPLACE_EXISTING);
    std::printf("the system %s a read-only file\n", systemReplaces ? "replaces" : "refuses to replace");

    const GameConfigText previous = GameConfigTextFrom(ReadAll(config));
    EXPECT_STREQ(GameConfigRefusal(previous, config), L"karnis.cfg en lecture seule : rien n'est \u00E9crit");
    ::SetFileAttributesW(config.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_STREQ(GameConfigRefusal(previous, config), L"") << "once writable again";
}

// With the C library in French, where "0,5" is a half and "0.5" reads as 0,
// karnis.cfg's volumes still read and write with a point.
TEST(Win32Settings, NumbersReadTheSameWhateverTheCLibraryLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool french =
        std::setlocale(LC_ALL, "French") != nullptr || std::setlocale(LC_ALL, "fr-FR") != nullptr;
    ASSERT_TRUE(french) << "the test means nothing unless the C library's locale is French";
    std::printf("C library locale for this test: %s\n", std::setlocale(LC_ALL, nullptr));
    EXPECT_EQ(std::atof("0,5"), 0.5) << "the C library reads numbers the French way now";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.3f", 0.5);
    EXPECT_STREQ(printed, "0,500");

    // The writer and the reader of karnis.cfg under that locale.
    GameSettings settings;
    settings.musicVolume = 5;
    DisplayModeList modes;
    const std::string written = FormatGameConfig("", settings, modes);
    EXPECT_NE(written.find("MUSIC_VOLUME            0.500\r\n"), std::string::npos) << written;
    EXPECT_EQ(GameSettingsFromConfig(ParseGameConfig("MUSIC_VOLUME 0.57\n"), &modes).musicVolume, 6);
    EXPECT_EQ(GameSettingsFromConfig(ParseGameConfig(written), &modes).musicVolume, 5);
    EXPECT_EQ(DoubleFromDecimal("0.57"), 0.57);
    EXPECT_EQ(DoubleFromDecimal("0,57"), 0.0);
    EXPECT_EQ(DoubleFromDecimal("0x1p-1"), 0.5);
    EXPECT_EQ(DoubleFromDecimal("1e999"), HUGE_VAL);
    EXPECT_EQ(IntFromDecimal(" -42x"), -42);
    EXPECT_EQ(IntFromDecimal("99999999999"), 2147483647);
    std::setlocale(LC_ALL, saved.c_str());
}
