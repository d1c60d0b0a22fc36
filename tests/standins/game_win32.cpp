// Arvenhal.exe, the test game client: a stand-in for the real client in the
// end-to-end tests and the demo, never shipped. It speaks the launch protocol
// through the launch SDK (sdk/arvenhal_launch.h) as a studio's client would:
//   - creates its launch mapping first thing and publishes its loading
//     progress (0 to 1) and stage (0 to 3) there every 16 ms;
//   - with --prelaunch=PID loads hidden, as a prepared game does, and shows
//     its window only once its show event is signalled: at once when it has
//     loaded far enough by then, else when it gets there. While hidden it
//     watches process PID, the launcher, and exits when that has ended (or
//     was not there to watch). When its show event cannot be opened (the
//     name is another's) it does not wait for it and loads as if not
//     prepared;
//   - shows a plain top-level window, "Arvenhal (test client)", that paints
//     the loading bar and percentage, once loading reaches window_at_ms;
//   - exits within a tick when the launcher writes the close command, when
//     its window is closed, and by itself after lifetime_ms.
//
// Options, key=value: Arvenhal.test.cfg beside the exe (one per line, or
// separated by ';'), then the environment variable ARVENHAL_TEST_GAME
// (separated by ';'), whose entries win. Times in milliseconds.
//   load_ms=3000        loading time
//   window_at_ms=N      loading time at which the window shows (default load_ms)
//   stall_after_ms=N    loading freezes for good at this loading time: the
//                       progress stays, and a window not shown yet never shows
//   exit_after_ms=N     exits this long after the process start, window or not
//   no_window=1         never shows a window
//   exit_code=N         the exit code of every exit (default 0)
//   lifetime_ms=N       exits this long after the process start (default 600000)
//
// Records beside the exe (format in standin_win32.h):
//   Arvenhal.runs.log    a start line per start, with the arguments as the SDK
//                        read them: lang= ("" when absent), cascade=, prelaunch=
//   Arvenhal.events.log  event=shown priority=P   the show event came
//                        event=show_event_failed  prepared, but its show event
//                                                 could not be opened
//                        event=window             the window became visible
//                        event=exit reason=R code=N, R being close_command,
//                        window_closed, exit_after, lifetime, window_failed
//                        or launcher_gone (the launcher ended while it was
//                        hidden)
#include "sdk/arvenhal_launch.h"
#include "tests/standins/standin_logic.h"
#include "tests/standins/standin_win32.h"

#include <windows.h>

#include <initializer_list>
#include <string>

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 16;
constexpr wchar_t kWindowClass[] = L"ArvenhalTestClient";
constexpr wchar_t kWindowTitle[] = L"Arvenhal (test client)";

// The whole game, owned by its only thread.
struct Game {
    GameOptions options;
    ArvLaunchArgs args{};
    ArvLaunchMapping mapping{};
    ArvShowEvent show{};
    ArvLauncherProcess launcher{}; // while waiting for the show event
    std::wstring folder;           // the exe's folder, where the records go
    uint32_t startTick = 0;        // process start
    bool waitingForShow = false;   // started with --prelaunch and not shown yet
    bool windowShown = false;
    bool finished = false; // the exit is recorded and under way
    GameFrame frame{};     // the latest state of the loading, which the window paints
    HWND window = nullptr; // created hidden at the start
};
Game g_game;

void Record(const char* name, const std::string& fields) {
    AppendRecord(g_game.folder + L"Arvenhal.events.log", EventRecord(name, fields));
}

void Finish(const char* reason) {
    if (g_game.finished) return;
    g_game.finished = true;
    Record("exit", std::string("\treason=") + reason + "\tcode=" + std::to_string(g_game.options.exitCode));
    if (g_game.window) {
        ::DestroyWindow(g_game.window);
    } else {
        ::PostQuitMessage(0);
    }
}

// ---- Painting: one function owns the device context, one draws from state.

void FillRectColor(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = ::CreateSolidBrush(color);
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
}

void DrawGame(HDC dc, int width, int height, const GameFrame& frame, const ArvLaunchArgs& args) {
    FillRectColor(dc, RECT{0, 0, width, height}, RGB(24, 26, 34));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(236, 226, 200));
    HFONT font =
        ::CreateFontW(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT title{24, 24, width - 24, 60};
    ::DrawTextW(dc, kWindowTitle, -1, &title, DT_LEFT | DT_SINGLELINE);

    const int percent = static_cast<int>(frame.progress * 100.0f + 0.5f);
    std::wstring status = (frame.progress >= 1.0f ? L"Loaded " : L"Loading ") + std::to_wstring(percent) +
                          L" %   stage " + std::to_wstring(frame.stage);
    std::wstring detail = L"window " + std::to_wstring(args.cascade + 1) + L"   language " +
                          (args.lang[0] ? std::wstring(args.lang, args.lang + 2) : std::wstring(L"none"));
    RECT statusRect{24, height / 2 - 60, width - 24, height / 2 - 24};
    ::DrawTextW(dc, status.c_str(), -1, &statusRect, DT_LEFT | DT_SINGLELINE);
    RECT detailRect{24, height / 2 + 40, width - 24, height / 2 + 76};
    ::DrawTextW(dc, detail.c_str(), -1, &detailRect, DT_LEFT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::DeleteObject(font);

    RECT track{24, height / 2 - 12, width - 24, height / 2 + 24};
    FillRectColor(dc, track, RGB(58, 60, 72));
    RECT bar = track;
    bar.right = track.left + static_cast<LONG>((track.right - track.left) * frame.progress);
    FillRectColor(dc, bar, RGB(214, 170, 84));
}

void OnPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT client;
    ::GetClientRect(window, &client);
    // Drawn off-screen and copied in one go, so the 60 repaints a second do
    // not flicker.
    HDC buffer = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(buffer, bitmap);
    DrawGame(buffer, client.right, client.bottom, g_game.frame, g_game.args);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    ::SelectObject(buffer, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(buffer);
    ::EndPaint(window, &ps);
}

// ---- The tick: close command, time limits, the show event, loading.

void OnTick() {
    const uint32_t now = ::GetTickCount();
    const GameOptions& options = g_game.options;
    if (ArvCloseRequested(&g_game.mapping)) return Finish("close_command");
    if (now - g_game.startTick >= options.lifetimeMs) return Finish("lifetime");
    if (options.exitAfterMs >= 0 && now - g_game.startTick >= options.exitAfterMs)
        return Finish("exit_after");

    // Loading goes on from the start, hidden or not.
    g_game.frame = GameFrameAt(options, now - g_game.startTick);
    ArvPublishProgress(&g_game.mapping, g_game.frame.progress);
    ArvPublishStage(&g_game.mapping, g_game.frame.stage);

    if (g_game.waitingForShow) {
        const int woken = ArvWaitForShowOrLauncherExit(&g_game.show, &g_game.launcher, 0);
        if (woken == ARV_WAIT_LAUNCHER_GONE) return Finish("launcher_gone");
        if (woken != ARV_WAIT_SHOW) return;
        g_game.waitingForShow = false;
        ArvCloseShowEvent(&g_game.show);
        ArvCloseLauncherProcess(&g_game.launcher);
        Record("shown", "\tpriority=" + PriorityName());
    }
    if (g_game.frame.window && !g_game.windowShown) {
        g_game.windowShown = true;
        ::ShowWindow(g_game.window, SW_SHOWNORMAL);
        ::SetForegroundWindow(g_game.window);
        Record("window", "");
    }
    if (g_game.windowShown) ::InvalidateRect(g_game.window, nullptr, FALSE);
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTickTimer) {
        OnTick();
        return 0;
    }
    if (message == WM_PAINT) {
        OnPaint(window);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_CLOSE) {
        Finish("window_closed");
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    g_game.startTick = ::GetTickCount();
    // First, so that the launcher can follow the start and ask for a close
    // from the earliest moment.
    ArvCreateLaunchMapping(&g_game.mapping);
    ArvParseOwnCommandLine(&g_game.args);
    g_game.folder = OwnFolder();
    g_game.options =
        GameOptionsFrom(LoadStandinOptions(g_game.folder + L"Arvenhal.test.cfg", L"ARVENHAL_TEST_GAME"));
    g_game.waitingForShow = g_game.args.launcherPid != 0;
    AppendRecord(g_game.folder + L"Arvenhal.runs.log",
                 StartRecord(std::string("\tlang=") + g_game.args.lang +
                             "\tcascade=" + std::to_string(g_game.args.cascade) +
                             "\tprelaunch=" + std::to_string(g_game.args.launcherPid)));
    if (g_game.waitingForShow) {
        ArvOpenLauncherProcess(g_game.args.launcherPid, &g_game.launcher);
        // Waiting for an event it cannot have would keep it hidden for good.
        if (!ArvOpenShowEvent(&g_game.show)) {
            g_game.waitingForShow = false;
            Record("show_event_failed", "");
        }
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = GameWindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassW(&wc);
    // Created hidden: only a window the game shows counts for the launcher.
    g_game.window = ::CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 640, 360, nullptr, nullptr, instance, nullptr);
    if (!g_game.window) {
        Finish("window_failed");
        return static_cast<int>(g_game.options.exitCode);
    }
    ::SetTimer(g_game.window, kTickTimer, kTickMs, nullptr);
    OnTick();

    // Messages, and while hidden the show event and the launcher's end too: a
    // prepared game shows (or leaves) the moment it should, not on its next
    // tick, as a client built on the SDK should.
    MSG message;
    for (bool quit = false; !quit;) {
        HANDLE objects[2];
        DWORD count = 0;
        if (g_game.waitingForShow && !g_game.finished) {
            for (void* handle : {g_game.show.handle, g_game.launcher.handle})
                if (handle) objects[count++] = static_cast<HANDLE>(handle);
        }
        const DWORD woken = ::MsgWaitForMultipleObjects(count, objects, FALSE, INFINITE, QS_ALLINPUT);
        if (woken < WAIT_OBJECT_0 + count) {
            OnTick();
            continue;
        }
        while (!quit && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            quit = message.message == WM_QUIT;
            if (quit) break;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    ArvCloseShowEvent(&g_game.show);
    ArvCloseLauncherProcess(&g_game.launcher);
    ArvReleaseLaunchMapping(&g_game.mapping);
    return static_cast<int>(g_game.options.exitCode);
}
