// Windows-side tests of the stand-in programs, run for real under Wine (with
// a display, for the game's window): each test copies them from the standins
// folder beside this exe into a fresh game folder whose path holds spaces,
// starts them the way the launcher does, and reads their record files, their launch
// mapping and their windows from outside, as the launcher would.
#include "sdk/arvenhal_launch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Record = std::map<std::string, std::string>;

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::string Utf8(const std::wstring& text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

// Replaces the file if it exists. The assertion ends only this helper and marks the test as
// failed; the caller goes on.
void WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The lines of a record file as key=value maps; "command" is the rest of
// its line.
std::vector<Record> ReadRecords(const std::wstring& path) {
    std::vector<Record> records;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return records;
    // Reads the first 1 MiB at most.
    std::string bytes(1 << 20, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    size_t lineStart = 0;
    while (lineStart < bytes.size()) {
        size_t lineEnd = bytes.find('\n', lineStart);
        if (lineEnd == std::string::npos) break; // a line still being written
        Record record;
        size_t at = lineStart;
        while (at < lineEnd) {
            size_t equals = bytes.find('=', at);
            // An '=' beyond the line end belongs to a later line, so the rest of this line holds
            // no field.
            if (equals == std::string::npos || equals > lineEnd) break;
            std::string key = bytes.substr(at, equals - at);
            // When no tab follows, find gives npos and the min turns it into the line end. The
            // command may hold tabs itself, so it runs to the line end in any case.
            size_t end = key == "command" ? lineEnd : std::min(bytes.find('\t', equals), lineEnd);
            // In "pid=5" followed by a tab, equals is 3 and end is 5, so one character is taken,
            // the "5".
            record[key] = bytes.substr(equals + 1, end - equals - 1);
            at = end + 1;
        }
        records.push_back(record);
        lineStart = lineEnd + 1;
    }
    return records;
}

// The condition is tested before the time, so it is asked at least once even with a time-out of 0.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps round to 0.
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(16);
    }
    return true;
}

// Gives the first match, as a pointer into the caller's vector. It is valid only while that vector
// lives unchanged; on a temporary, the result may only be compared with null in the same
// expression.
const Record* FindEvent(const std::vector<Record>& records, const std::string& event) {
    for (const Record& r : records) {
        if (r.count("event") && r.at("event") == event) return &r;
    }
    return nullptr;
}

// Plain values without a destructor: the handle stays open until ExitCodeOf closes it. A null
// handle means the start failed.
struct Process {
    HANDLE handle = nullptr;
    DWORD id = 0;
};

Process Start(const std::wstring& application, const std::wstring& commandLine, const std::wstring& folder,
              DWORD flags) {
    // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
    std::wstring mutableLine = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Process p;
    // The null environment lets the child inherit this process's variables as they are at this
    // moment.
    if (::CreateProcessW(application.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                         folder.c_str(), &startup, &info)) {
        ::CloseHandle(info.hThread);
        p = {info.hProcess, info.dwProcessId};
    }
    return p;
}

// Waits for the end of a process and gives its exit code; a process still
// running after the time-out is terminated and gives -1.
int64_t ExitCodeOf(Process& p, DWORD timeoutMs) {
    // Held in 64 bits, so -1 differs from every real exit code, 4294967295 included.
    int64_t code = -1;
    if (::WaitForSingleObject(p.handle, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode;
        if (::GetExitCodeProcess(p.handle, &exitCode)) code = exitCode;
    } else {
        ::TerminateProcess(p.handle, 99);
        ::WaitForSingleObject(p.handle, 3000);
    }
    ::CloseHandle(p.handle);
    // The handle is closed now, so a process can be waited for in this way only once. Its id stays
    // in place.
    p.handle = nullptr;
    return code;
}

// The name the stand-ins record for a priority class.
std::string PriorityName(DWORD priorityClass) {
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
        return "idle";
    case BELOW_NORMAL_PRIORITY_CLASS:
        return "below_normal";
    case NORMAL_PRIORITY_CLASS:
        return "normal";
    case ABOVE_NORMAL_PRIORITY_CLASS:
        return "above_normal";
    case HIGH_PRIORITY_CLASS:
        return "high";
    case REALTIME_PRIORITY_CLASS:
        return "realtime";
    default:
        return "unknown";
    }
}

// Gives the first visible top-level window of the process, or null. A hidden window counts as
// none, which is what the tests of a waiting game rely on.
HWND VisibleWindowOf(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM lParam) -> BOOL {
            // The callback cannot capture anything, so the search travels through the LPARAM as a
            // pointer.
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != s->pid || !::IsWindowVisible(window)) return TRUE;
            s->found = window;
            // FALSE stops the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The launcher's side of a game's launch mapping.
struct MappingView {
    HANDLE mapping = nullptr;
    unsigned char* bytes = nullptr;

    // Made to be called again and again until the game has created its mapping. Once the view
    // exists, further calls return true without opening anything.
    bool Open(DWORD pid) {
        if (bytes) return true;
        wchar_t name[ARV_OBJECT_NAME_CAPACITY];
        ArvLaunchMappingName(pid, name, ARV_OBJECT_NAME_CAPACITY);
        // Asks for write access too, because RequestClose writes through the same view.
        mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        if (!mapping) return false;
        bytes = static_cast<unsigned char*>(
            ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, ARV_LAUNCH_MAPPING_SIZE));
        return bytes != nullptr;
    }
    ~MappingView() {
        if (bytes) ::UnmapViewOfFile(bytes);
        if (mapping) ::CloseHandle(mapping);
    }
    // This and the readers below use `bytes` unchecked, so Open must have returned true first.
    bool MagicRight() const { return std::memcmp(bytes, "ARVL", 4) == 0; }
    float Progress() const {
        float value;
        // Copies the four bytes out, since the view is raw bytes and not a float object.
        std::memcpy(&value, bytes + ARV_OFFSET_PROGRESS, 4);
        return value;
    }
    int32_t Stage() const {
        int32_t value;
        std::memcpy(&value, bytes + ARV_OFFSET_STAGE, 4);
        return value;
    }
    // Only leaves the command in the shared memory. The game has to notice it, so callers then
    // wait for its exit.
    void RequestClose() {
        uint32_t command = ARV_CLOSE_COMMAND;
        std::memcpy(bytes + ARV_OFFSET_COMMAND, &command, 4);
    }
};

// Deletes a folder and everything in it; used only on the tests' own
// folders under the temporary folder.
void RemoveFolder(const std::wstring& folder) {
    // `folder` must end with a backslash, because names are joined to it directly. A folder that
    // does not exist is passed over.
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Every folder lists itself and its parent; following them would recurse without end
            // or leave the folder. In this loop, continue still moves on to the next entry.
            if (name == L"." || name == L"..") continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A directory can only be removed when empty, so the contents go first.
                RemoveFolder(folder + name + L"\\");
            } else {
                ::DeleteFileW((folder + name).c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// A fresh game folder in the temporary folder, with spaces in its path, and
// the stand-ins copied into it. It is removed after a test that passed and
// kept for a look after one that failed, until the next run.
class StandinFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // Only the test's own name is used, not its suite, so tests in different suites need
        // different names to have separate folders.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = std::wstring(temp) + L"arvenhal standins " + std::wstring(test.begin(), test.end()) + L"\\";
        // Clears what a failed earlier run left, since the creation below fails if the folder is
        // still there.
        RemoveFolder(folder_);
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
        // CopyFileW creates no folders, so this one must exist before the setup program is copied
        // into it.
        ASSERT_TRUE(::CreateDirectoryW((folder_ + L"EasyAntiCheat").c_str(), nullptr));
        const std::wstring from = ExeFolder() + L"standins\\";
        for (const wchar_t* name :
             {L"Arvenhal.exe", L"start_protected_game.exe", L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe"}) {
            // TRUE refuses to overwrite, which also shows that the folder really started empty. A
            // fatal failure here skips the test body.
            ASSERT_TRUE(::CopyFileW((from + name).c_str(), (folder_ + name).c_str(), TRUE))
                << "missing " << Utf8(from + name);
        }
    }
    void TearDown() override {
        if (!HasFailure()) RemoveFolder(folder_);
    }
    std::wstring Path(const wchar_t* name) const { return folder_ + name; }
    // The folder as GetCurrentDirectoryW gives it: without the final backslash.
    std::string CurrentDirectory() const { return Utf8(folder_.substr(0, folder_.size() - 1)); }

    // Ends with a backslash, which Path, CurrentDirectory and RemoveFolder depend on.
    std::wstring folder_;
};

using StandinGame = StandinFolder;
using StandinBootstrapper = StandinFolder;
using StandinSetup = StandinFolder;

} // namespace

TEST_F(StandinGame, RecordsHowItWasStartedAndExitsEarlyWithoutAWindow) {
    // The exit at 300 ms comes well before the default window time of 3000 ms, so no window event
    // may be recorded.
    WriteText(Path(L"Arvenhal.test.cfg"), "exit_after_ms=300\nexit_code=7\n");
    const std::wstring line = L"\"" + Path(L"Arvenhal.exe") + L"\" --lang=fr --cascade=2";
    Process game = Start(Path(L"Arvenhal.exe"), line, folder_, BELOW_NORMAL_PRIORITY_CLASS);
    ASSERT_NE(game.handle, nullptr);
    const DWORD pid = game.id;
    // Below normal on Windows; Wine 8 ignores the class given at creation.
    const std::string priority = PriorityName(::GetPriorityClass(game.handle));
    EXPECT_EQ(ExitCodeOf(game, 20000), 7);

    std::vector<Record> runs = ReadRecords(Path(L"Arvenhal.runs.log"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["pid"], std::to_string(pid));
    EXPECT_EQ(runs[0]["priority"], priority);
    EXPECT_EQ(runs[0]["lang"], "fr");
    EXPECT_EQ(runs[0]["cascade"], "2");
    // No --prelaunch was given, and the record says "0" for that.
    EXPECT_EQ(runs[0]["prelaunch"], "0");
    EXPECT_EQ(runs[0]["cwd"], CurrentDirectory());
    EXPECT_EQ(runs[0]["command"], Utf8(line));

    std::vector<Record> events = ReadRecords(Path(L"Arvenhal.events.log"));
    const Record* exit = FindEvent(events, "exit");
    // Stops the test here, as the lines below go through the pointer.
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->at("reason"), "exit_after");
    EXPECT_EQ(exit->at("code"), "7");
    EXPECT_EQ(FindEvent(events, "window"), nullptr);
}

TEST_F(StandinGame, PreparedGameLoadsHiddenShowsWhenAskedAndObeysTheCloseCommand) {
    WriteText(Path(L"Arvenhal.test.cfg"), "load_ms=1500\nexit_code=5\n");
    // This test process plays the launcher. It stays alive throughout, so the game has no reason
    // to leave as it would after its launcher's end.
    const std::wstring line = L"\"" + Path(L"Arvenhal.exe") + L"\" --lang=en --prelaunch=" +
                              std::to_wstring(::GetCurrentProcessId());
    Process game = Start(Path(L"Arvenhal.exe"), line, folder_, BELOW_NORMAL_PRIORITY_CLASS);
    ASSERT_NE(game.handle, nullptr);

    MappingView view;
    // The mapping may be visible before it is filled in, so the first bytes are checked before
    // other fields are read.
    ASSERT_TRUE(WaitUntil([&] { return view.Open(game.id) && view.MagicRight(); }, 10000));
    // It loads hidden, and stays hidden once loaded, while no one asks it
    // to show; progress only grows.
    float last = 0.0f;
    bool between = false, decreased = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            float p = view.Progress();
            decreased = decreased || p < last;
            // Loading takes 1500 ms and is sampled about every 16 ms, so a value between the two
            // ends must turn up. A jump straight from 0 to 1 would fail.
            between = between || (p > 0.0f && p < 1.0f);
            last = p;
            return p >= 1.0f;
        },
        20000));
    EXPECT_FALSE(decreased);
    EXPECT_TRUE(between);
    EXPECT_EQ(view.Stage(), 3);
    ::Sleep(300);
    // By now the 1500 ms at which the window would be due by default have passed, so only the
    // waiting for the show event keeps it hidden.
    EXPECT_EQ(VisibleWindowOf(game.id), nullptr);
    // A wait of 0 ms only asks: WAIT_TIMEOUT means that the process is still running.
    EXPECT_EQ(::WaitForSingleObject(game.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The class the launcher asks for at creation, set again because Wine 8
    // ignores it there; the game reads it when the show event comes.
    ASSERT_TRUE(::SetPriorityClass(game.handle, BELOW_NORMAL_PRIORITY_CLASS));
    // PLAY, as the launcher does it: create-or-open the event, signal. The
    // window shows at once: the game has loaded.
    wchar_t eventName[ARV_OBJECT_NAME_CAPACITY];
    ArvShowEventName(game.id, eventName, ARV_OBJECT_NAME_CAPACITY);
    // Manual reset and not signalled; these settings only matter to whoever creates the event
    // first.
    HANDLE show = ::CreateEventW(nullptr, TRUE, FALSE, eventName);
    ASSERT_NE(show, nullptr);
    // Has to be read before another Windows call replaces the error. An existing event still gives
    // a valid handle, so the error code is the only sign of it.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)); // the game made it first
    ASSERT_TRUE(::SetEvent(show));
    HWND window = nullptr;
    // The condition also stores the window it finds, for the title check below.
    ASSERT_TRUE(WaitUntil([&] { return (window = VisibleWindowOf(game.id)) != nullptr; }, 5000));
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Arvenhal (test client)");

    view.RequestClose();
    // The exit code from the options applies to a close on command as well.
    EXPECT_EQ(ExitCodeOf(game, 5000), 5);
    ::CloseHandle(show);

    std::vector<Record> runs = ReadRecords(Path(L"Arvenhal.runs.log"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["prelaunch"], std::to_string(::GetCurrentProcessId()));
    std::vector<Record> events = ReadRecords(Path(L"Arvenhal.events.log"));
    ASSERT_NE(FindEvent(events, "shown"), nullptr);
    // The priority in the "shown" event was taken when the show event came, so it reflects the
    // class set just before the signal.
    EXPECT_EQ(FindEvent(events, "shown")->at("priority"), "below_normal");
    EXPECT_NE(FindEvent(events, "window"), nullptr);
    ASSERT_NE(FindEvent(events, "exit"), nullptr);
    EXPECT_EQ(FindEvent(events, "exit")->at("reason"), "close_command");
}

// The stall at 400 of 10000 ms gives progress 0.04 and stage 0, since 0.04 * 4 is 0.16. The window
// is due at 10000 ms by default, a time the stalled loading does not reach.
TEST_F(StandinGame, StalledProgressStandsStillAndNoWindowShows) {
    WriteText(Path(L"Arvenhal.test.cfg"), "load_ms=10000\nstall_after_ms=400\n");
    const std::wstring line = L"\"" + Path(L"Arvenhal.exe") + L"\" --lang=de";
    Process game = Start(Path(L"Arvenhal.exe"), line, folder_, 0);
    ASSERT_NE(game.handle, nullptr);
    MappingView view;
    // The exact comparison waits for the frozen value itself; a value on the way there does not
    // end the wait.
    ASSERT_TRUE(WaitUntil([&] { return view.Open(game.id) && view.Progress() == 0.04f; }, 10000));
    ::Sleep(600);
    // Had loading gone on, 600 ms more would have added about 0.06.
    EXPECT_EQ(view.Progress(), 0.04f);
    EXPECT_EQ(view.Stage(), 0);
    EXPECT_EQ(VisibleWindowOf(game.id), nullptr);
    // A stalled game must still obey the close command, and it ends with the default exit code 0.
    view.RequestClose();
    EXPECT_EQ(ExitCodeOf(game, 5000), 0);
}

TEST_F(StandinBootstrapper, StartsTheGameOfItsFolderWithItsArguments) {
    WriteText(Path(L"start_protected_game.test.cfg"), "stay_ms=4000\nexit_code=0\n");
    // Keeps the game that the bootstrapper starts short, as this test has no handle to it.
    WriteText(Path(L"Arvenhal.test.cfg"), "exit_after_ms=100\n");
    const std::wstring arguments = L" --lang=de --cascade=1 --prelaunch=4321";
    // The arguments begin with their own blank, so none is added after the closing quote.
    const std::wstring line = L"\"" + Path(L"start_protected_game.exe") + L"\"" + arguments;
    // Started from another folder, so the game's cwd checked below can only be right if the
    // bootstrapper sets it and does not pass on its own.
    wchar_t elsewhere[MAX_PATH];
    ::GetTempPathW(MAX_PATH, elsewhere);
    Process bootstrapper = Start(Path(L"start_protected_game.exe"), line, elsewhere, 0);
    ASSERT_NE(bootstrapper.handle, nullptr);

    std::vector<Record> gameRuns;
    // The game is not this test's child, so its record file is the sign that it ran. Reading is
    // repeated because the file may be missing or held by its writer.
    ASSERT_TRUE(WaitUntil(
        [&] {
            gameRuns = ReadRecords(Path(L"Arvenhal.runs.log"));
            return !gameRuns.empty();
        },
        10000));
    // It stays as asked after starting the game.
    EXPECT_EQ(::WaitForSingleObject(bootstrapper.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // stay_ms=4000 explains the wait; 20 seconds leave room for a slow start.
    EXPECT_EQ(ExitCodeOf(bootstrapper, 20000), 0);

    ASSERT_EQ(gameRuns.size(), 1u);
    // Only the program path may change; the rest must match the bootstrapper's own arguments
    // character for character.
    EXPECT_EQ(gameRuns[0]["command"], Utf8(L"\"" + Path(L"Arvenhal.exe") + L"\"" + arguments));
    EXPECT_EQ(gameRuns[0]["cwd"], CurrentDirectory());
    EXPECT_EQ(gameRuns[0]["lang"], "de");
    EXPECT_EQ(gameRuns[0]["cascade"], "1");
    EXPECT_EQ(gameRuns[0]["prelaunch"], "4321");
    std::vector<Record> bootRuns = ReadRecords(Path(L"start_protected_game.runs.log"));
    ASSERT_EQ(bootRuns.size(), 1u);
    EXPECT_EQ(bootRuns[0]["command"], Utf8(line));
    std::vector<Record> bootEvents = ReadRecords(Path(L"start_protected_game.events.log"));
    const Record* started = FindEvent(bootEvents, "game_started");
    ASSERT_NE(started, nullptr);
    // Ties the process the bootstrapper says it started to the one that wrote the game's record.
    EXPECT_EQ(started->at("game_pid"), gameRuns[0]["pid"]);
    // The game ends by itself (exit_after_ms).
    EXPECT_TRUE(WaitUntil(
        [&] { return FindEvent(ReadRecords(Path(L"Arvenhal.events.log")), "exit") != nullptr; }, 10000));
}

TEST_F(StandinBootstrapper, StartsNothingWhenToldAndTheEnvironmentWins) {
    WriteText(Path(L"start_protected_game.test.cfg"), "exit_code=9\n");
    WriteText(Path(L"Arvenhal.test.cfg"), "exit_after_ms=2000\n"); // should it start after all
    // Set in this process so that the child inherits it. It is removed right after the start,
    // since the child has its own copy by then and later tests must not see it.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"ARVENHAL_TEST_BOOTSTRAPPER", L"start_game=0;exit_code=3"));
    Process bootstrapper = Start(Path(L"start_protected_game.exe"),
                                 L"\"" + Path(L"start_protected_game.exe") + L"\" --lang=fr", folder_, 0);
    ::SetEnvironmentVariableW(L"ARVENHAL_TEST_BOOTSTRAPPER", nullptr);
    ASSERT_NE(bootstrapper.handle, nullptr);
    // The file says 9 and the variable says 3, so 3 shows which of them wins.
    EXPECT_EQ(ExitCodeOf(bootstrapper, 20000), 3);
    // Read after the bootstrapper has ended, when it can no longer start a game.
    EXPECT_TRUE(ReadRecords(Path(L"Arvenhal.runs.log")).empty());
    EXPECT_EQ(FindEvent(ReadRecords(Path(L"start_protected_game.events.log")), "game_started"), nullptr);
}

namespace {

// The setup program run the way the launcher runs it: elevated through the
// shell, hidden, with its process handle back. Its exit code, or -1.
int64_t RunSetup(const std::wstring& folder, const wchar_t* parameters) {
    const std::wstring file = folder + L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.exe";
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Without this flag the shell leaves hProcess null, and there would be nothing to wait for.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    // This verb asks for elevation, which CreateProcessW, as used in Start, cannot do.
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters;
    info.lpDirectory = folder.c_str();
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info) || !info.hProcess) return -1;
    // Wrapped as a Process so that ExitCodeOf does the waiting and closes the handle.
    Process p{info.hProcess, ::GetProcessId(info.hProcess)};
    return ExitCodeOf(p, 30000);
}

// The service's start type, or -1 when it cannot be opened.
int64_t ServiceStartType() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return -1;
    // Stays -1 if the service cannot be opened or queried, so the tests read -1 as "not
    // registered".
    int64_t startType = -1;
    SC_HANDLE service =
        ::OpenServiceW(manager, L"EasyAntiCheat_EOS", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
    if (service) {
        // The strings that the structure points to are stored behind it in the same buffer, so it
        // must be larger than the structure itself.
        std::vector<unsigned char> buffer(8192);
        DWORD needed;
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (::QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
            startType = config->dwStartType;
        }
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
    return startType;
}

} // namespace

// The service belongs to the whole machine and not to the test's folder, so removing the folder
// does not undo it. The test therefore uninstalls at its start and at its end.
TEST_F(StandinSetup, RegistersTheServiceWhenRunElevatedAndUninstallRemovesIt) {
    const std::wstring setupCfg = Path(L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.test.cfg");
    const std::wstring setupEvents = Path(L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.events.log");
    // Must succeed whether or not the service is there.
    ASSERT_EQ(RunSetup(folder_, L"uninstall"), 0); // whatever an earlier run left
    EXPECT_EQ(ServiceStartType(), -1);

    // With register=0 the program returns the code it was given and must leave the service
    // unregistered.
    WriteText(setupCfg, "register=0\nexit_code=4\n");
    EXPECT_EQ(RunSetup(folder_, L"install abc123"), 4);
    EXPECT_EQ(ServiceStartType(), -1);

    // The emptied file brings the defaults back for the runs that follow.
    WriteText(setupCfg, "");
    EXPECT_EQ(RunSetup(folder_, L"install abc123"), 0);
    EXPECT_EQ(ServiceStartType(), SERVICE_DEMAND_START);
    EXPECT_EQ(RunSetup(folder_, L"install abc123"), 0); // already there: done
    // A verb other than install and uninstall is refused with code 2, as is an install without its
    // id below.
    EXPECT_EQ(RunSetup(folder_, L"repair abc123"), 2);
    EXPECT_EQ(RunSetup(folder_, L"install"), 2); // no product id

    std::vector<Record> runs = ReadRecords(Path(L"EasyAntiCheat\\EasyAntiCheat_EOS_Setup.runs.log"));
    // One uninstall and five installs or refused calls so far; the refused ones are recorded too.
    // The last uninstall comes after this count.
    ASSERT_EQ(runs.size(), 6u);
    // Index 2 is the third run, the first install that really registered the service.
    const std::string command = runs[2]["command"];
    // " install abc123" is 15 characters long with its leading blank. Only the end is compared,
    // since the shell writes the program part of the line.
    EXPECT_EQ(command.substr(command.size() - 15), " install abc123") << command;
    std::vector<Record> events = ReadRecords(setupEvents);
    EXPECT_NE(FindEvent(events, "service_registered"), nullptr);
    EXPECT_NE(FindEvent(events, "service_exists"), nullptr);
    EXPECT_NE(FindEvent(events, "service_skipped"), nullptr);

    EXPECT_EQ(RunSetup(folder_, L"uninstall"), 0);
    EXPECT_EQ(ServiceStartType(), -1);
}

// A prepared game whose launcher ends while it waits hidden leaves on its
// own: nobody else would ever show it or ask it to close. (The "launcher"
// here is the bootstrapper stand-in, told to start nothing and end after
// 1.5 s.)
TEST_F(StandinGame, PreparedGameLeavesWhenItsLauncherEnds) {
    // The launcher lives for about 1500 ms and the game is loaded after 500, so the check after
    // one second falls between the two.
    WriteText(Path(L"start_protected_game.test.cfg"), "start_game=0\nstay_ms=1500\n");
    WriteText(Path(L"Arvenhal.test.cfg"), "load_ms=500\n");
    // Started before the game, because its process id goes into the game's command line.
    Process launcher = Start(Path(L"start_protected_game.exe"),
                             L"\"" + Path(L"start_protected_game.exe") + L"\"", folder_, 0);
    ASSERT_NE(launcher.handle, nullptr);
    const std::wstring line =
        L"\"" + Path(L"Arvenhal.exe") + L"\" --lang=en --prelaunch=" + std::to_wstring(launcher.id);
    Process game = Start(Path(L"Arvenhal.exe"), line, folder_, BELOW_NORMAL_PRIORITY_CLASS);
    ASSERT_NE(game.handle, nullptr);
    ::Sleep(1000);
    EXPECT_EQ(::WaitForSingleObject(game.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "hidden, waiting";
    EXPECT_EQ(ExitCodeOf(launcher, 10000), 0);
    // The launcher has ended by now, so the 5 seconds measure only how long the game takes to
    // notice.
    EXPECT_EQ(ExitCodeOf(game, 5000), 0) << "gone soon after its launcher";
    const std::vector<Record> events = ReadRecords(Path(L"Arvenhal.events.log"));
    const Record* exit = FindEvent(events, "exit");
    ASSERT_NE(exit, nullptr);
    // The reason tells this exit apart from others that would also give code 0.
    EXPECT_EQ(exit->at("reason"), "launcher_gone");
    EXPECT_EQ(FindEvent(events, "window"), nullptr);
}
