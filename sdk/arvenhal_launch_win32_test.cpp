// Windows-side tests of the launch SDK's named objects, run under Wine: the
// game side goes through the SDK, the launcher side through plain Win32 calls
// on the object names, the way the launcher opens them.
#include "sdk/arvenhal_launch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

std::wstring OwnName(int (*format)(uint32_t, wchar_t*, size_t)) {
    wchar_t name[ARV_OBJECT_NAME_CAPACITY];
    format(static_cast<uint32_t>(::GetCurrentProcessId()), name, ARV_OBJECT_NAME_CAPACITY);
    return name;
}

// The launcher's view of the game's mapping: opened by name, 16 bytes.
struct LauncherView {
    HANDLE mapping = nullptr;
    unsigned char* bytes = nullptr;

    bool Open() {
        mapping =
            ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, OwnName(ArvLaunchMappingName).c_str());
        if (!mapping) return false;
        bytes = static_cast<unsigned char*>(
            ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, ARV_LAUNCH_MAPPING_SIZE));
        return bytes != nullptr;
    }
    ~LauncherView() {
        if (bytes) ::UnmapViewOfFile(bytes);
        if (mapping) ::CloseHandle(mapping);
    }
    float Progress() const {
        float value;
        std::memcpy(&value, bytes + ARV_OFFSET_PROGRESS, sizeof value);
        return value;
    }
    int32_t Stage() const {
        int32_t value;
        std::memcpy(&value, bytes + ARV_OFFSET_STAGE, sizeof value);
        return value;
    }
    void WriteCommand(const void* four) { std::memcpy(bytes + ARV_OFFSET_COMMAND, four, 4); }
};

} // namespace

TEST(ArvLaunchMapping, CreatedUnderItsNameWithTheMagic) {
    // Nothing under the name before the game creates it.
    EXPECT_EQ(::OpenFileMappingW(FILE_MAP_READ, FALSE, OwnName(ArvLaunchMappingName).c_str()), nullptr);

    ArvLaunchMapping game;
    ASSERT_EQ(ArvCreateLaunchMapping(&game), 1);
    ASSERT_NE(game.handle, nullptr);
    LauncherView launcher;
    ASSERT_TRUE(launcher.Open());
    EXPECT_EQ(std::memcmp(launcher.bytes, "ARVL", 4), 0);
    EXPECT_EQ(launcher.Progress(), 0.0f);
    EXPECT_EQ(launcher.Stage(), 0);
    uint32_t command;
    std::memcpy(&command, launcher.bytes + ARV_OFFSET_COMMAND, 4);
    EXPECT_EQ(command, 0u);
    // The section is the protocol's 16 bytes: a view reaching into the next
    // page does not fit.
    EXPECT_EQ(::MapViewOfFile(launcher.mapping, FILE_MAP_READ, 0, 0, 4097), nullptr);

    ArvReleaseLaunchMapping(&game);
    EXPECT_EQ(game.handle, nullptr);
    EXPECT_EQ(game.fields, nullptr);
}

TEST(ArvLaunchMapping, ProgressAndStageLandWhereTheLauncherReadsThem) {
    ArvLaunchMapping game;
    ASSERT_EQ(ArvCreateLaunchMapping(&game), 1);
    LauncherView launcher;
    ASSERT_TRUE(launcher.Open());

    struct Case {
        float progress;
        int stage;
        float readProgress;
        int32_t readStage;
    } cases[] = {
        {0.5f, 2, 0.5f, 2},
        {0.125f, 1, 0.125f, 1},
        {1.0f, 3, 1.0f, 3},
        {1.7f, 9, 1.0f, 3}, // kept within the protocol's ranges
        {-0.2f, -4, 0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 0},
        {std::numeric_limits<float>::infinity(), 2, 1.0f, 2},
    };
    for (const Case& c : cases) {
        ArvPublishProgress(&game, c.progress);
        ArvPublishStage(&game, c.stage);
        EXPECT_EQ(launcher.Progress(), c.readProgress) << c.progress;
        EXPECT_EQ(launcher.Stage(), c.readStage) << c.stage;
        EXPECT_EQ(std::memcmp(launcher.bytes, "ARVL", 4), 0);
    }
    // Little-endian bytes of 0.75f at offset 4 and of stage 2 at offset 8.
    ArvPublishProgress(&game, 0.75f);
    ArvPublishStage(&game, 2);
    const unsigned char expected[12] = {'A', 'R', 'V', 'L', 0x00, 0x00, 0x40, 0x3F, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(launcher.bytes, expected, sizeof expected), 0);
    ArvReleaseLaunchMapping(&game);
}

TEST(ArvLaunchMapping, CloseCommandFromTheLauncherIsSeen) {
    ArvLaunchMapping game;
    ASSERT_EQ(ArvCreateLaunchMapping(&game), 1);
    LauncherView launcher;
    ASSERT_TRUE(launcher.Open());
    EXPECT_EQ(ArvCloseRequested(&game), 0);
    launcher.WriteCommand("CNAD"); // any other value asks nothing
    EXPECT_EQ(ArvCloseRequested(&game), 0);
    launcher.WriteCommand("CNAC"); // 0x43414E43 in memory order
    EXPECT_EQ(ArvCloseRequested(&game), 1);

    // A game that only gets its mapping after the request (a stale name
    // that the launcher still holds open) keeps the request.
    ArvReleaseLaunchMapping(&game);
    ASSERT_EQ(ArvCreateLaunchMapping(&game), 1);
    EXPECT_EQ(ArvCloseRequested(&game), 1);
    EXPECT_EQ(std::memcmp(launcher.bytes, "ARVL", 4), 0);
    ArvReleaseLaunchMapping(&game);

    // Without a mapping every call is harmless.
    ArvLaunchMapping none{};
    ArvPublishProgress(&none, 0.5f);
    ArvPublishStage(&none, 1);
    EXPECT_EQ(ArvCloseRequested(&none), 0);
    ArvReleaseLaunchMapping(&none);
}

TEST(ArvShowEvent, LauncherFirstThenGame) {
    const std::wstring name = OwnName(ArvShowEventName);
    HANDLE launcher = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ArvShowEvent game;
    ASSERT_EQ(ArvOpenShowEvent(&game), 1);
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 0);
    ASSERT_TRUE(::SetEvent(launcher));
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 1);
    EXPECT_EQ(ArvWaitForShowEvent(&game, 1000), 1); // manual reset: stays signalled
    ArvCloseShowEvent(&game);
    EXPECT_EQ(game.handle, nullptr);
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 0);

    // Signalled before the game opens it: opening does not reset it.
    ASSERT_EQ(ArvOpenShowEvent(&game), 1);
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 1);
    ArvCloseShowEvent(&game);
    ::CloseHandle(launcher);
}

TEST(ArvShowEvent, GameFirstThenLauncher) {
    ArvShowEvent game;
    ASSERT_EQ(ArvOpenShowEvent(&game), 1);
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 0);

    HANDLE launcher = ::CreateEventW(nullptr, TRUE, FALSE, OwnName(ArvShowEventName).c_str());
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)); // opened, not replaced
    EXPECT_EQ(::WaitForSingleObject(launcher, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(::SetEvent(launcher));
    EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 1);
    // The game can wait on the raw handle together with other objects.
    EXPECT_EQ(::WaitForMultipleObjects(1, reinterpret_cast<HANDLE*>(&game.handle), FALSE, 0),
              static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(launcher);
    ArvCloseShowEvent(&game);
}
