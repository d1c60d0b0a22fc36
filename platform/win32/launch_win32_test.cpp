// Windows-side tests of what starting the game asks of the system: process
// creation with its handles, priorities, exit codes and watch-only handles,
// the named show event, views of a named launch mapping, the service
// manager, the shell's "runas", other processes' windows, hiding the window
// and the warning box. Run under Wine, on a display, by the test command;
// fake_game.exe (beside this program) stands in for a game.
#include "launch/game_protocol.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// fake_game.exe --hidden or --visible, started the way the launcher starts a game.
plat::StartedProcess StartFakeGame(const wchar_t* mode, plat::Priority priority = plat::Priority::Normal) {
    const std::wstring exe = Beside(L"fake_game.exe");
    plat::StartedProcess started;
    EXPECT_TRUE(plat::StartProcess(exe, L"\"" + exe + L"\" " + mode, L"", priority, &started));
    return started;
}

void Stop(plat::StartedProcess& started) {
    plat::TerminateProcessWith(started.process, 0);
    plat::WaitForProcess(started.process, 5000);
    plat::CloseProcess(started.process);
}

} // namespace

TEST(LaunchPlatform, StartedProcessHandlesPriorityAndExitCode) {
    plat::StartedProcess game = StartFakeGame(L"--hidden", plat::Priority::BelowNormal);
    ASSERT_TRUE(game.process);
    EXPECT_EQ(::GetPriorityClass(game.process.raw), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS))
        << "a prepared game starts at below-normal priority";
    EXPECT_EQ(::GetProcessId(game.process.raw), game.pid);
    uint32_t code = 99;
    EXPECT_FALSE(plat::WaitForProcess(game.process, 0));
    EXPECT_FALSE(plat::ProcessExitCode(game.process, &code)) << "still running";
    EXPECT_TRUE(plat::SetProcessPriority(game.process, plat::Priority::BelowNormal));
    EXPECT_EQ(::GetPriorityClass(game.process.raw), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_TRUE(plat::SetProcessPriority(game.process, plat::Priority::Normal));
    EXPECT_EQ(::GetPriorityClass(game.process.raw), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    plat::AllowForeground(game.pid); // may be refused when this process has no foreground to give

    plat::ProcessHandle watch = plat::OpenProcessForWatch(game.pid);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(plat::TerminateProcessWith(watch, 3)) << "wait and query rights only";
    std::wstring image;
    EXPECT_TRUE(plat::ProcessImagePath(watch, &image));
    EXPECT_EQ(image, Beside(L"fake_game.exe"));

    EXPECT_TRUE(plat::TerminateProcessWith(game.process, 5));
    EXPECT_TRUE(plat::WaitForProcess(watch, 5000));
    EXPECT_TRUE(plat::ProcessExitCode(game.process, &code));
    EXPECT_EQ(code, 5u);
    plat::CloseProcess(watch);
    plat::CloseProcess(game.process);

    plat::StartedProcess missing;
    EXPECT_FALSE(
        plat::StartProcess(Beside(L"no-such-game.exe"), L"\"x\"", L"", plat::Priority::Normal, &missing));
}

TEST(LaunchPlatform, ShowEventIsSharedByName) {
    const std::wstring name = ShowEventName(::GetCurrentProcessId() + 1000000);
    HANDLE gameSide = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str()); // the game came first
    ASSERT_NE(gameSide, nullptr);
    plat::EventHandle launcherSide = plat::CreateNamedEvent(name);
    ASSERT_TRUE(launcherSide);
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "created not signalled";
    EXPECT_TRUE(plat::SignalEvent(launcherSide));
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual reset";
    plat::CloseEvent(launcherSide);
    ::CloseHandle(gameSide);
}

TEST(LaunchPlatform, LaunchMappingViewReadsTheGameAndWritesTheCommand) {
    const uint32_t pid = ::GetCurrentProcessId() + 2000000;
    EXPECT_FALSE(plat::OpenMappingView(LaunchMappingName(pid), kLaunchMappingSize))
        << "only the game creates it";
    HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          kLaunchMappingSize, LaunchMappingName(pid).c_str());
    ASSERT_NE(mapping, nullptr);
    auto* game =
        static_cast<uint8_t*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kLaunchMappingSize));
    ASSERT_NE(game, nullptr);
    const float progress = 0.625f;
    const int32_t stage = 2;
    std::memcpy(game, "ARVL", 4);
    std::memcpy(game + 4, &progress, 4);
    std::memcpy(game + 8, &stage, 4);

    plat::MappingView view = plat::OpenMappingView(LaunchMappingName(pid), kLaunchMappingSize);
    ASSERT_TRUE(view);
    const LaunchReport report = ReadLaunchReport(view);
    EXPECT_TRUE(report.valid);
    EXPECT_FLOAT_EQ(report.progress, 0.625f);
    EXPECT_EQ(report.stage, 2);
    plat::WriteViewField(view, kCommandOffset, kCloseCommand);
    EXPECT_EQ(std::memcmp(game + 12, "CNAC", 4), 0);
    plat::CloseMappingView(view);
    ::UnmapViewOfFile(game);
    ::CloseHandle(mapping);
}

TEST(LaunchPlatform, ServiceManagerAnswersForAMissingService) {
    EXPECT_EQ(plat::QueryService(L"ArvenhalNoSuchService"), plat::ServiceState::Missing);
}

TEST(LaunchPlatform, RunElevatedHandsBackTheProcess) {
    plat::ProcessHandle process;
    ASSERT_TRUE(plat::RunElevated(SystemProgram(L"cmd.exe"), L"/c exit 3", L"C:\\", {}, &process));
    EXPECT_TRUE(plat::WaitForProcess(process, 20000));
    uint32_t code = 0;
    EXPECT_TRUE(plat::ProcessExitCode(process, &code));
    EXPECT_EQ(code, 3u);
    plat::CloseProcess(process);
    EXPECT_FALSE(plat::RunElevated(L"C:\\no\\such\\setup.exe", L"install x", L"C:\\", {}, &process));
}

TEST(LaunchPlatform, VisibleWindowOfAProcess) {
    EXPECT_FALSE(plat::FindVisibleWindowOfProcess(0));
    plat::StartedProcess hidden = StartFakeGame(L"--hidden");
    plat::StartedProcess visible = StartFakeGame(L"--visible");
    plat::WindowHandle window;
    for (int i = 0; i < 200 && !window; ++i) {
        ::Sleep(50);
        window = plat::FindVisibleWindowOfProcess(visible.pid);
    }
    ASSERT_TRUE(window);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(static_cast<HWND>(window.raw), &owner);
    EXPECT_EQ(owner, visible.pid);
    EXPECT_FALSE(plat::FindVisibleWindowOfProcess(hidden.pid));

    plat::Rect before, after;
    ASSERT_TRUE(plat::WindowRectOf(window, &before));
    plat::MonitorArea monitor;
    ASSERT_TRUE(plat::MonitorOfWindow(window, &monitor));
    EXPECT_GT(monitor.monitor.right - monitor.monitor.left, 0);
    EXPECT_LE(monitor.work.bottom, monitor.monitor.bottom);
    ASSERT_TRUE(plat::PlaceWindow(window, before.left + 40, before.top + 40));
    for (int i = 0; i < 100 && plat::WindowRectOf(window, &after) && after.left == before.left; ++i)
        ::Sleep(20);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 40);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "moved, not resized";

    plat::HideWindow(window);
    EXPECT_FALSE(::IsWindowVisible(static_cast<HWND>(window.raw)));
    EXPECT_FALSE(plat::FindVisibleWindowOfProcess(visible.pid)) << "a hidden window does not count";
    Stop(hidden);
    Stop(visible);
}

TEST(LaunchPlatform, WarningBoxShowsTheTextAndReturnsWhenClosed) {
    const wchar_t* caption = L"Arvenhal warning test";
    std::wstring seen;
    std::thread closer([&] {
        for (int i = 0; i < 200; ++i) {
            ::Sleep(50);
            HWND box = ::FindWindowW(L"#32770", caption);
            if (!box) continue;
            wchar_t text[256] = {};
            ::GetDlgItemTextW(box, 0xFFFF, text, 256); // the message's static control
            seen = text;
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
    });
    plat::ShowWarning({}, L"Unable to start the game.", caption);
    closer.join();
    EXPECT_EQ(seen, L"Unable to start the game.");
}
