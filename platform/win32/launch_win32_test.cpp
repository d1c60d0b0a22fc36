// Windows-side tests of what starting the game asks of the system: process
// creation with its handles, priorities, exit codes and watch-only handles,
// the named show event, views of a named launch mapping (both owner-only,
// and refused when someone else's), the service manager, the shell's
// "runas", other processes' windows, hiding the window and the warning box.
// Run under Wine, on a display, by the test command; fake_game.exe (beside
// this program) stands in for a game.
#include "launch/game_protocol.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/win32/object_security_test_support.h"
#include "platform/win32/win_test_support.h"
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
    Sddl gameSecurity(kOwnerOnly); // as the game's SDK makes it
    HANDLE gameSide = ::CreateEventW(gameSecurity.Get(), TRUE, FALSE, name.c_str()); // the game came first
    ASSERT_NE(gameSide, nullptr);
    bool foreign = true;
    plat::EventHandle launcherSide = plat::CreateNamedEvent(name, &foreign);
    ASSERT_TRUE(launcherSide);
    EXPECT_FALSE(foreign);
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "created not signalled";
    EXPECT_TRUE(plat::SignalEvent(launcherSide));
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual reset";
    plat::CloseEvent(launcherSide);
    ::CloseHandle(gameSide);

    // The launcher first: its event is owner-only, and the game opens it.
    launcherSide = plat::CreateNamedEvent(name, &foreign);
    ASSERT_TRUE(launcherSide);
    EXPECT_FALSE(foreign);
    EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ExpectOwnerOnly(launcherSide.raw);
    gameSide = ::CreateEventW(gameSecurity.Get(), TRUE, FALSE, name.c_str());
    ASSERT_NE(gameSide, nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(plat::SignalEvent(launcherSide));
    EXPECT_EQ(::WaitForSingleObject(gameSide, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    plat::CloseEvent(launcherSide);
    ::CloseHandle(gameSide);
}

TEST(LaunchPlatform, LaunchMappingViewReadsTheGameAndWritesTheCommand) {
    const uint32_t pid = ::GetCurrentProcessId() + 2000000;
    bool foreign = true;
    EXPECT_FALSE(plat::OpenMappingView(LaunchMappingName(pid), kLaunchMappingSize, &foreign))
        << "only the game creates it";
    EXPECT_FALSE(foreign) << "not there yet is not someone else's";
    Sddl gameSecurity(kOwnerOnly); // as the game's SDK makes it
    HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, gameSecurity.Get(), PAGE_READWRITE, 0,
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

    plat::MappingView view = plat::OpenMappingView(LaunchMappingName(pid), kLaunchMappingSize, &foreign);
    ASSERT_TRUE(view);
    EXPECT_FALSE(foreign);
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

// Another program of the session may put an object under a game's names
// first: to keep a prepared game hidden (an event the launcher cannot
// signal, or that someone else may), or to feed the launcher a progress of
// its own. The launcher takes what it finds only when this user made it:
// owner-only, the way the game's SDK makes it, or with the token's default
// security, as games built before did; never one another account can use.
TEST(LaunchPlatform, ObjectsFoundUnderTheNamesAreTakenOnlyWhenOwnerOnly) {
    using Kind = SquatterKind;
    struct Case {
        const char* what;
        Kind kind;           // what sits under the name
        bool mappingName;    // under the launch mapping's name, else the show event's
        const wchar_t* sddl; // its security; null: the default
        DWORD size;          // a mapping's size
        uint32_t viewSize;   // the view the launcher asks for
        bool accepted;
    } cases[] = {
        {"a mapping with the default security, holding the close command", Kind::Mapping, true, nullptr, 16,
         16, false},
        {"a mapping granting Everyone", Kind::Mapping, true, L"O:{user}D:(A;;GA;;;WD)", 16, 16, false},
        {"a mapping owned by Administrators", Kind::Mapping, true, L"O:BAD:P(A;;GA;;;{user})", 16, 16, false},
        {"a mapping smaller than the view", Kind::Mapping, true, kOwnerOnly, 4096, 4097, false},
        {"an event under the mapping's name", Kind::Event, true, kOwnerOnly, 0, 16, false},
        {"an owner-only mapping, as the game makes it", Kind::Mapping, true, kOwnerOnly, 16, 16, true},
        // A game built before the objects were owner-only makes its mapping
        // with the token's defaults: the user, the system, the logon session.
        {"a mapping with the token's default access list, as an older game's", Kind::Mapping, true,
         L"O:{user}D:(A;;GA;;;{user})(A;;GA;;;SY)(A;;GRGX;;;S-1-5-5-0-12345)", 16, 16, true},
        {"a mapping granting another account too", Kind::Mapping, true,
         L"O:{user}D:P(A;;GA;;;{user})(A;;GA;;;S-1-5-21-1-2-3-1001)", 16, 16, false},
        {"an event granting Everyone", Kind::Event, false, L"O:{user}D:(A;;GA;;;WD)", 0, 0, false},
        {"an event granting SYSTEM too", Kind::Event, false, L"O:{user}D:P(A;;GA;;;{user})(A;;GA;;;SY)", 0, 0,
         true},
        {"an event with a NULL access list", Kind::Event, false, L"O:{user}D:NO_ACCESS_CONTROL", 0, 0, false},
        {"an event with an empty access list", Kind::Event, false, L"O:{user}D:P", 0, 0, false},
        {"an event owned by Administrators", Kind::Event, false, L"O:BAD:P(A;;GA;;;{user})", 0, 0, false},
        {"an event with no security at all (Wine's default)", Kind::Event, false, nullptr, 0, 0, false},
        {"a mutex under the event's name", Kind::Mutex, false, kOwnerOnly, 0, 0, false},
        {"an owner-only event that denies others", Kind::Event, false,
         L"O:{user}D:P(D;;GA;;;AN)(A;;GA;;;{user})", 0, 0, true},
    };
    const uint32_t pid = ::GetCurrentProcessId() + 3000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = c.mappingName ? LaunchMappingName(pid) : ShowEventName(pid);
        Sddl security(c.sddl);
        unsigned char* bytes = nullptr;
        HANDLE squatter = MakeSquatter(c.kind, name, security, c.size, &bytes);
        ASSERT_NE(squatter, nullptr) << ::GetLastError();
        if (c.kind == Kind::Mapping) {
            ASSERT_NE(bytes, nullptr);
            std::memcpy(bytes, "ARVL", 4);
        }

        bool foreign = !c.accepted;
        if (c.mappingName) {
            plat::MappingView view = plat::OpenMappingView(name, c.viewSize, &foreign);
            EXPECT_EQ(static_cast<bool>(view), c.accepted);
            if (view) {
                EXPECT_EQ(plat::ReadViewField(view, kCommandOffset), kCloseCommand) << "the same mapping";
                plat::CloseMappingView(view);
            }
        } else {
            plat::EventHandle event = plat::CreateNamedEvent(name, &foreign);
            EXPECT_EQ(static_cast<bool>(event), c.accepted);
            if (event) {
                EXPECT_TRUE(plat::SignalEvent(event));
                EXPECT_EQ(::WaitForSingleObject(squatter, 0), static_cast<DWORD>(WAIT_OBJECT_0))
                    << "the same event";
                plat::CloseEvent(event);
            }
        }
        EXPECT_EQ(foreign, !c.accepted);
        if (bytes) ::UnmapViewOfFile(bytes);
        ::CloseHandle(squatter);
    }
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

// The anti-cheat's setup is checked and then run while held open with
// writing and deleting denied: the shell can still start it, and nobody can
// swap it in between. Its Authenticode state is read through that handle.
TEST(LaunchPlatform, ASetupHeldOpenForReadingStillRunsElevatedAndCannotBeSwapped) {
    const std::wstring folder = TempFolder(L"held-setup");
    const std::wstring setup = folder + L"\\setup.exe";
    ASSERT_TRUE(::CopyFileW(SystemProgram(L"cmd.exe").c_str(), setup.c_str(), FALSE));
    plat::FileHandle held = plat::OpenFile(setup, plat::FileOpen::ReadExisting, plat::kShareRead);
    ASSERT_TRUE(held);
    EXPECT_EQ(plat::CheckFileSignature(held, setup), plat::FileSignature::None)
        << "a copy of an unsigned program";
    EXPECT_FALSE(plat::OpenFile(setup, plat::FileOpen::UpdateExisting, plat::kShareRead | plat::kShareWrite))
        << "no writer while it is held";
    EXPECT_FALSE(plat::DeleteFileAt(setup));
    EXPECT_FALSE(plat::MoveFileTo(setup, folder + L"\\moved.exe", 0));
    plat::ProcessHandle process;
    ASSERT_TRUE(plat::RunElevated(setup, L"/c exit 4", folder, {}, &process));
    plat::CloseFile(held);
    EXPECT_TRUE(plat::WaitForProcess(process, 20000));
    uint32_t code = 0;
    EXPECT_TRUE(plat::ProcessExitCode(process, &code));
    EXPECT_EQ(code, 4u);
    plat::CloseProcess(process);

    const std::wstring text = folder + L"\\notes.txt";
    HANDLE out = ::CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(out, "not a program", 13, &written, nullptr);
    ::CloseHandle(out);
    plat::FileHandle file = plat::OpenFile(text, plat::FileOpen::ReadExisting, plat::kShareRead);
    ASSERT_TRUE(file);
    EXPECT_EQ(plat::CheckFileSignature(file, text), plat::FileSignature::None);
    plat::CloseFile(file);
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
