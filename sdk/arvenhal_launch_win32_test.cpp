// Windows-side tests of the launch SDK's named objects and of its watch on
// the launcher, run under Wine: the game side goes through the SDK, the
// launcher side (and any squatter) through plain Win32 calls on the object
// names. sdk_win_tests.exe doubles as its own helper processes (a stand-in
// launcher and a stand-in prepared client), chosen by its first argument.
#include "sdk/arvenhal_launch.h"

#include "platform/win32/object_security_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Helper processes -------------------------------------------------------
//   --sleep        a stand-in launcher: sleeps until ended, 60 s at most;
//   --client=MS    a stand-in prepared client: reads a launcher's process id
//                  in decimal from its input, writes '1' or '0' (what
//                  ArvOpenLauncherProcess answered) to its output, waits up
//                  to MS ms with ArvWaitForShowOrLauncherExit (no show event)
//                  and exits with 100 + what the wait returned.
// They run before any test, from a static initialiser, and never return.

constexpr int kClientExitBase = 100;

int RunClient(uint32_t waitMs) {
    char text[16] = {};
    DWORD length = 0, got = 0;
    while (length + 1 < sizeof text &&
           ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), text + length, 1, &got, nullptr) && got == 1 &&
           text[length] != '\n')
        length++;
    text[length] = 0;
    ArvLauncherProcess launcher;
    const int opened =
        ArvOpenLauncherProcess(static_cast<uint32_t>(std::strtoul(text, nullptr, 10)), &launcher);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), opened ? "1" : "0", 1, &written, nullptr);
    const ArvShowEvent none{};
    const int woken = ArvWaitForShowOrLauncherExit(&none, &launcher, waitMs);
    ArvCloseLauncherProcess(&launcher);
    return kClientExitBase + woken;
}

bool RunAsHelperWhenAsked() {
    const wchar_t* line = ::GetCommandLineW();
    if (std::wcsstr(line, L" --sleep")) {
        ::Sleep(60000);
        ::ExitProcess(0);
    }
    if (const wchar_t* client = std::wcsstr(line, L" --client=")) {
        ::ExitProcess(
            static_cast<UINT>(RunClient(static_cast<uint32_t>(std::wcstoul(client + 10, nullptr, 10)))));
    }
    return false;
}
[[maybe_unused]] const bool kRanAsHelper = RunAsHelperWhenAsked();

// A helper process started by a test, with pipes to its input and output;
// ended and closed when the record goes.
struct Helper {
    PROCESS_INFORMATION info{};
    HANDLE input = nullptr;  // the write end of its standard input
    HANDLE output = nullptr; // the read end of its standard output

    ~Helper() {
        if (info.hProcess) {
            ::TerminateProcess(info.hProcess, 0);
            ::WaitForSingleObject(info.hProcess, 5000);
            ::CloseHandle(info.hProcess);
        }
        if (input) ::CloseHandle(input);
        if (output) ::CloseHandle(output);
    }
    void End() {
        ::TerminateProcess(info.hProcess, 0);
        ::WaitForSingleObject(info.hProcess, 5000);
    }
    void WriteLine(const std::string& text) {
        const std::string line = text + "\n";
        DWORD written = 0;
        ::WriteFile(input, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    char ReadByte() {
        char c = 0;
        DWORD got = 0;
        return ::ReadFile(output, &c, 1, &got, nullptr) && got == 1 ? c : '?';
    }
};

bool StartHelper(const std::wstring& argument, Helper* helper) {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!::CreatePipe(&childInput, &helper->input, &inherited, 0)) return false;
    if (!::CreatePipe(&helper->output, &childOutput, &inherited, 0)) return false;
    ::SetHandleInformation(helper->input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(helper->output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = L"\"" + std::wstring(exe) + L"\" " + argument;
    const BOOL started = ::CreateProcessW(exe, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &helper->info);
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    if (started) ::CloseHandle(helper->info.hThread);
    return started != FALSE;
}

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
    ExpectOwnerOnly(game.handle);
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

    // The name outlives a release while the launcher holds it, and then is
    // no longer the game's to create: the game gets no mapping, and no
    // request it did not see come.
    ArvReleaseLaunchMapping(&game);
    EXPECT_EQ(ArvCreateLaunchMapping(&game), 0);
    EXPECT_EQ(game.handle, nullptr);
    EXPECT_EQ(ArvCloseRequested(&game), 0);

    // Without a mapping every call is harmless.
    ArvLaunchMapping none{};
    ArvPublishProgress(&none, 0.5f);
    ArvPublishStage(&none, 1);
    EXPECT_EQ(ArvCloseRequested(&none), 0);
    ArvReleaseLaunchMapping(&none);
}

TEST(ArvShowEvent, LauncherFirstThenGame) {
    const std::wstring name = OwnName(ArvShowEventName);
    Sddl security(kOwnerOnly);
    HANDLE launcher = ::CreateEventW(security.Get(), TRUE, FALSE, name.c_str());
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
    ExpectOwnerOnly(game.handle);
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

// Another program of the session may put an object under the game's names
// before the game gets there. The mapping is the game's alone to create, so
// any mapping found is refused, and nothing is written into it; the show
// event may be the launcher's, so it is taken when it is owner-only, the
// way the launcher makes it, and refused otherwise.
TEST(ArvNamedObjects, ObjectsFoundUnderTheNamesAreTakenOnlyWhenOwnerOnly) {
    using Kind = SquatterKind;
    enum class Name { LaunchMapping, ShowEvent };
    struct Case {
        const char* what;
        Kind kind;           // what sits under the name
        Name name;           // which name
        const wchar_t* sddl; // its security; null: the default
        DWORD size;          // a mapping's size
        bool accepted;
    } cases[] = {
        {"a mapping made beforehand", Kind::Mapping, Name::LaunchMapping, nullptr, 16, false},
        {"a mapping made owner-only beforehand", Kind::Mapping, Name::LaunchMapping, kOwnerOnly, 16, false},
        {"a mapping too small", Kind::Mapping, Name::LaunchMapping, nullptr, 8, false},
        {"an event under the mapping's name", Kind::Event, Name::LaunchMapping, kOwnerOnly, 0, false},
        {"an event granting Everyone", Kind::Event, Name::ShowEvent, L"O:{user}D:(A;;GA;;;WD)", 0, false},
        {"an event granting SYSTEM too, as an older launcher's", Kind::Event, Name::ShowEvent,
         L"O:{user}D:P(A;;GA;;;{user})(A;;GA;;;SY)", 0, true},
        {"an event granting another account too", Kind::Event, Name::ShowEvent,
         L"O:{user}D:P(A;;GA;;;{user})(A;;GA;;;S-1-5-21-1-2-3-1001)", 0, false},
        {"an event with a NULL access list", Kind::Event, Name::ShowEvent, L"O:{user}D:NO_ACCESS_CONTROL", 0,
         false},
        {"an event owned by Administrators", Kind::Event, Name::ShowEvent, L"O:BAD:P(A;;GA;;;{user})", 0,
         false},
        // Wine gives an object made with no descriptor none at all; Windows
        // gives it the token's default owner and access list (next row).
        {"an event with no security at all", Kind::Event, Name::ShowEvent, nullptr, 0, false},
        {"an event with the token's default access list", Kind::Event, Name::ShowEvent, L"O:{user}", 0, true},
        {"an event with an empty access list", Kind::Event, Name::ShowEvent, L"O:{user}D:P", 0, false},
        {"an event that denies the user", Kind::Event, Name::ShowEvent, L"O:{user}D:P(D;;GA;;;{user})", 0,
         false},
        {"a mutex under the event's name", Kind::Mutex, Name::ShowEvent, kOwnerOnly, 0, false},
        {"an owner-only event, as the launcher makes it", Kind::Event, Name::ShowEvent, kOwnerOnly, 0, true},
        {"an owner-only event that denies others", Kind::Event, Name::ShowEvent,
         L"O:{user}D:P(D;;GA;;;AN)(A;;GA;;;{user})", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name =
            OwnName(c.name == Name::LaunchMapping ? ArvLaunchMappingName : ArvShowEventName);
        Sddl security(c.sddl);
        unsigned char* bytes = nullptr;
        HANDLE squatter = MakeSquatter(c.kind, name, security, c.size, &bytes);
        ASSERT_NE(squatter, nullptr) << ::GetLastError();
        if (c.kind == Kind::Mapping) {
            ASSERT_NE(bytes, nullptr);
        }

        if (c.name == Name::LaunchMapping) {
            ArvLaunchMapping game;
            EXPECT_EQ(ArvCreateLaunchMapping(&game), c.accepted ? 1 : 0);
            EXPECT_EQ(game.handle == nullptr, !c.accepted);
            EXPECT_EQ(ArvCloseRequested(&game), 0) << "no command from before the game's own mapping";
            if (bytes) {
                EXPECT_NE(std::memcmp(bytes, "ARVL", 4), 0) << "nothing written into another's mapping";
            }
            ArvReleaseLaunchMapping(&game);
        } else {
            ArvShowEvent game;
            EXPECT_EQ(ArvOpenShowEvent(&game), c.accepted ? 1 : 0);
            EXPECT_EQ(game.handle == nullptr, !c.accepted);
            if (c.accepted) {
                EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 0);
                ASSERT_TRUE(::SetEvent(squatter));
                EXPECT_EQ(ArvWaitForShowEvent(&game, 0), 1) << "the same event";
            }
            ArvCloseShowEvent(&game);
        }
        if (bytes) ::UnmapViewOfFile(bytes);
        ::CloseHandle(squatter);
    }
}

// ---- The launcher process ---------------------------------------------------

// A prepared client (a helper process) is given a launcher's process id and
// watches it: a launcher that runs is watched until it ends; one that has
// ended, or whose id now names a process younger than the client (the
// launcher is gone and its id was given again), is gone at once.
TEST(ArvLauncherProcess, AClientWatchesOnlyALauncherOlderThanItself) {
    struct Case {
        const char* what;
        bool launcherFirst;   // started before the client, else after it
        bool endedBefore;     // ended before the client looks (its handle kept: the id stays taken)
        bool endsWhileWaited; // ended once the client has opened it
        uint32_t waitMs;      // how long the client waits
        char opened;          // what ArvOpenLauncherProcess answered, '1' or '0'
        int woken;            // what ArvWaitForShowOrLauncherExit answered
    } cases[] = {
        {"a running launcher", true, false, false, 300, '1', ARV_WAIT_TIMEOUT},
        {"a launcher that ends while the client waits", true, false, true, 30000, '1',
         ARV_WAIT_LAUNCHER_GONE},
        {"a launcher that has ended", true, true, false, 0, '0', ARV_WAIT_LAUNCHER_GONE},
        {"an id taken by a process younger than the client", false, false, false, 0, '0',
         ARV_WAIT_LAUNCHER_GONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Helper launcher, client;
        if (c.launcherFirst) {
            ASSERT_TRUE(StartHelper(L"--sleep", &launcher));
            if (c.endedBefore) launcher.End();
        }
        ASSERT_TRUE(StartHelper(L"--client=" + std::to_wstring(c.waitMs), &client));
        if (!c.launcherFirst) {
            ASSERT_TRUE(StartHelper(L"--sleep", &launcher));
        }
        client.WriteLine(std::to_string(launcher.info.dwProcessId));
        EXPECT_EQ(client.ReadByte(), c.opened);
        const DWORD start = ::GetTickCount();
        if (c.endsWhileWaited) launcher.End();
        ASSERT_EQ(::WaitForSingleObject(client.info.hProcess, 40000), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD code = 0;
        ::GetExitCodeProcess(client.info.hProcess, &code);
        EXPECT_EQ(code, static_cast<DWORD>(kClientExitBase + c.woken));
        const DWORD elapsed = ::GetTickCount() - start;
        if (c.endsWhileWaited) {
            EXPECT_LT(elapsed, 10000u) << "woken by the end, not the time-out";
        }
        if (c.woken == ARV_WAIT_TIMEOUT) {
            EXPECT_GE(elapsed, c.waitMs / 2) << "waited, not polled";
        }
    }

    ArvLauncherProcess none;
    EXPECT_EQ(ArvOpenLauncherProcess(0, &none), 0) << "not started in advance";
    EXPECT_EQ(none.handle, nullptr);
    ArvCloseLauncherProcess(&none);
}

// What the wait reports for each state of the show event and the launcher:
// the show event first, then the launcher's end, then the time-out.
TEST(ArvLauncherProcess, WaitPrefersTheShowEventThenTheLaunchersEnd) {
    Helper running, ended;
    ASSERT_TRUE(StartHelper(L"--sleep", &running));
    ASSERT_TRUE(StartHelper(L"--sleep", &ended));
    ended.End();
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);

    enum class Launcher { Running, Ended, None };
    struct Case {
        bool hasEvent, signalled;
        Launcher launcher;
        int woken;
    } cases[] = {
        {true, false, Launcher::Running, ARV_WAIT_TIMEOUT},
        {true, true, Launcher::Running, ARV_WAIT_SHOW},
        {true, true, Launcher::Ended, ARV_WAIT_SHOW},
        {true, false, Launcher::Ended, ARV_WAIT_LAUNCHER_GONE},
        {true, true, Launcher::None, ARV_WAIT_SHOW},
        {true, false, Launcher::None, ARV_WAIT_LAUNCHER_GONE},
        {false, false, Launcher::Running, ARV_WAIT_TIMEOUT},
        {false, false, Launcher::Ended, ARV_WAIT_LAUNCHER_GONE},
        {false, false, Launcher::None, ARV_WAIT_LAUNCHER_GONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "event " << c.hasEvent << ", signalled " << c.signalled
                                          << ", launcher " << static_cast<int>(c.launcher));
        c.signalled ? ::SetEvent(event) : ::ResetEvent(event);
        const ArvShowEvent show{c.hasEvent ? event : nullptr};
        const ArvLauncherProcess launcher{c.launcher == Launcher::Running ? running.info.hProcess
                                          : c.launcher == Launcher::Ended ? ended.info.hProcess
                                                                          : nullptr};
        EXPECT_EQ(ArvWaitForShowOrLauncherExit(&show, &launcher, 0), c.woken);
    }

    // A wait under way ends when the show event comes.
    ::ResetEvent(event);
    std::thread play([event] {
        ::Sleep(200);
        ::SetEvent(event);
    });
    const ArvShowEvent show{event};
    const ArvLauncherProcess launcher{running.info.hProcess};
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(ArvWaitForShowOrLauncherExit(&show, &launcher, 30000), ARV_WAIT_SHOW);
    EXPECT_LT(::GetTickCount() - start, 10000u);
    play.join();
    ::CloseHandle(event);
}
