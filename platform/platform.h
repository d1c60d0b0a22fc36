// The platform seam: every call the launcher makes into the operating system.
//
// Two backends implement these free functions and are chosen at link time:
// platform/win32/ (the shipped one, over kernel32, user32, advapi32, ...) and
// platform/fake/ (an in-memory system with a fake clock and fault injection,
// for the host tests; see platform/fake/fake_platform.h). Portable code in
// app/, update/, launch/, settings/ and render/ includes only this header.
//
// Conventions: paths and texts are wide strings; a function that can fail
// returns bool (or a null handle) and leaves the system error code for
// LastError(), as the Win32 calls they wrap do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// --- Clock, process and environment ------------------------------------------

uint32_t TickCount();                // milliseconds, wraps after 49.7 days
void SleepMs(uint32_t ms);
uint32_t CurrentProcessId();
uint64_t SystemTimeNow();            // 100-ns intervals since 1601-01-01 UTC

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime LocalTimeNow();

std::wstring CommandLine();          // the whole process command line
std::wstring ModulePath();           // full path of the running executable, at most 260 characters
// Reads an environment variable into a 260-character buffer; false when it is
// not set (or does not fit).
bool GetEnvironment(const wchar_t* name, std::wstring* value);
uint16_t UserDefaultUiLanguage();    // LANGID; the low 10 bits are the primary language
uint32_t LastError();                // the error code of the last failed call on this thread

// --- Files --------------------------------------------------------------------

using FileHandle = void*;            // nullptr when an open fails

enum class FileOpen {
    ReadExisting,                    // read access, existing file only
    ReadSequential,                  // the same with a sequential-scan hint
    CreateAlways,                    // write access, create or truncate
    AppendAlways,                    // write access, open or create, writes go to the end
};
enum FileShare : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share);
bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got);
bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written);
bool FlushFile(FileHandle file);     // data and metadata reach the disk
void CloseFile(FileHandle file);

constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrReparsePoint = 0x400;

struct FileInfo {
    uint32_t attributes = 0;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;      // FILETIME as one number
};
bool GetFileInfo(const std::wstring& path, FileInfo* info);
bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes);
bool CreateFolder(const std::wstring& path);  // one level; fails when it exists
bool DeleteFileAt(const std::wstring& path);

constexpr uint32_t kMoveReplaceExisting = 0x1;
constexpr uint32_t kMoveWriteThrough = 0x8;
bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags);

// GetShortPathNameW with a 260-character buffer: the returned length, 0 on
// failure; `shortPath` is filled when the length fits.
uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath);
// True when the text converts to the system's ANSI code page (into at most
// 520 bytes) without any character replaced by the default character.
bool FitsAnsiCodePage(const std::wstring& text);
// Creates a folder whose protected access list gives full access to its
// owner and to the local system account only.
bool CreateOwnerOnlyFolder(const std::wstring& path);
// Whether the file's owner is the current user (the token's user or its
// default owner). False when any query fails.
bool OwnedByCurrentUser(const std::wstring& path);

// --- Processes ----------------------------------------------------------------

struct ProcessEntry {
    uint32_t pid = 0;
    std::wstring exeName;            // executable file name without folder
};
std::vector<ProcessEntry> ListProcesses();
bool ProcessHasVisibleWindow(uint32_t pid);  // a visible top-level window

using ProcessHandle = void*;
// Opens with the rights to wait, query limited information and terminate.
ProcessHandle OpenProcessForClose(uint32_t pid);
bool ProcessImagePath(ProcessHandle process, std::wstring* path);
bool ProcessCreationTime(ProcessHandle process, uint64_t* creationTime);
bool TerminateProcessWith(ProcessHandle process, uint32_t exitCode);
bool WaitForProcess(ProcessHandle process, uint32_t ms);  // true when it has ended
void CloseProcess(ProcessHandle process);
// Starts a process without inherited handles and closes its handles.
bool StartProcess(const std::wstring& application, const std::wstring& commandLine,
                  const std::wstring& workingFolder);

// Runs `entry` on a new detached thread; false when no thread could be made.
// (The fake backend only records it unless told to run threads, so that a
// test decides when the worker and the probe run.)
bool StartDetachedThread(void (*entry)());

// --- Named objects ------------------------------------------------------------

using MutexHandle = void*;
// Creates (or opens) a named mutex asking for initial ownership;
// `alreadyExisted` tells whether another process had created it.
MutexHandle CreateNamedMutex(const wchar_t* name, bool* alreadyExisted);
enum class WaitResult { Acquired, Abandoned, TimedOut, Failed };
WaitResult WaitForMutex(MutexHandle mutex, uint32_t ms);

// --- Windows ------------------------------------------------------------------

using WindowHandle = void*;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Rect PrimaryWorkArea();
float ScreenScale();                 // horizontal logical pixels per inch / 96

WindowHandle FindTopWindowByClass(const wchar_t* className);
void RestoreAndBringForward(WindowHandle window);

// What the window procedure hands on. The Win32 backend translates each
// message and calls the matching function; a null entry means "ignore".
struct WindowEvents {
    void (*onTimer)();                       // timer 1, every 16 ms
    void (*onClose)();                       // WM_CLOSE; default processing is not called
    void (*onDestroy)();                     // WM_DESTROY
    void (*onDpiChanged)(int dpi, int suggestedX, int suggestedY);
    void (*onAppMessage)(uint32_t message);  // kMsgStatusChanged, kMsgReloadNotes
    void (*onPaint)(void* deviceContext, int width, int height);
    // Mouse and keyboard, in client device pixels.
    void (*onMouseMove)(int x, int y);       // the backend then asks for a mouse-leave notification
    void (*onMouseLeave)();
    bool (*onSetCursor)();                   // over the client area; true when the cursor was set
    bool (*onHitTestCaption)(int x, int y);  // non-client hit test: true answers "caption" (drag)
    void (*onNonClientButtonDown)();         // before the default processing starts a drag
    void (*onDeactivate)();
    void (*onButtonDown)(int x, int y);
    void (*onButtonUp)(int x, int y);
    bool (*onEscape)();                      // true when handled; else default processing
};

// The launcher's own window: a rounded popup of the given size and position.
struct MainWindowSpec {
    const wchar_t* className;
    const wchar_t* title;
    int x, y, width, height;
    int cornerSize;                  // the rounded region's corner ellipse, in pixels
    const WindowEvents* events;
};
// Registers the class, creates the window, shows it, paints it at once and
// starts timer 1 at 16 ms. Null when the window cannot be created.
WindowHandle CreateMainWindow(const MainWindowSpec& spec);
void PostToWindow(WindowHandle window, uint32_t message);  // wParam and lParam 0
void RepaintWindow(WindowHandle window);                   // invalidate, no erase
void MoveWindowTo(WindowHandle window, int x, int y, int width, int height);
// Gives the window a new rounded region of its new size, after a DPI change.
void ReshapeWindow(WindowHandle window, int width, int height, int cornerSize);
void DestroyMainWindow(WindowHandle window);
void PostQuit();
void RunMessageLoop();               // until the quit message
bool OpenWithShell(const std::wstring& target);  // the shell's "open" verb, shown normally
void SetHandCursor(bool hand);       // the hand, or the standard arrow
void MinimiseWindow(WindowHandle window);
void SetTopmost(WindowHandle window, bool topmost);  // without moving, sizing or activating

struct MenuItem {
    int command = 0;                 // 0 for a separator or an item that does nothing
    std::wstring text;               // empty: a separator
    bool grayed = false;
    bool checked = false;
};
// A popup menu owned by the window, opened at a client point (device
// pixels); returns the chosen command, 0 when dismissed or when the menu
// cannot be shown.
int ShowPopupMenu(WindowHandle window, const std::vector<MenuItem>& items, int clientX, int clientY);

constexpr uint32_t kMsgClose = 0x0010;          // WM_CLOSE
constexpr uint32_t kMsgStatusChanged = 0x8001;  // WM_APP+1
constexpr uint32_t kMsgReloadNotes = 0x8007;    // WM_APP+7

// --- HTTP ---------------------------------------------------------------------

// Receives the body of a response, one chunk at a time (at most 256 KiB);
// false abandons the transfer.
using HttpChunkFn = bool (*)(void* context, const void* data, uint32_t size);

enum class HttpOutcome {
    Complete,                        // status 200 and the whole body handed over
    BadUrl,                          // the URL could not be taken apart; nothing was opened
    NoConnection,                    // no session, connection or request, or send/receive failed
    BadStatus,                       // a status other than 200; the body was not read
    ReadFailed,                      // reading the body failed midway
    Abandoned,                       // the chunk function returned false
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NoConnection;
    uint32_t status = 0;             // the response status; 0 when none was read
    // Transparent gzip/deflate decoding, asked for on the session and then on
    // the request handle. `decompressionAsked` is false when the call ended
    // before both handles existed.
    bool decompressionAsked = false;
    bool sessionDecompression = false;
    uint32_t sessionDecompressionError = 0;  // system error code when refused
    bool requestDecompression = false;
    uint32_t requestDecompressionError = 0;
};

// One synchronous GET of an absolute http:// or https:// URL with the
// platform's proxy discovery, certificate checks and time-outs (resolve and
// connect 10 s, send 20 s, receive 30 s). Only a 200 body is read; each chunk
// goes to `chunk`.
HttpResult HttpGet(const std::wstring& url, const wchar_t* userAgent, HttpChunkFn chunk, void* context);

// --- Cryptography -------------------------------------------------------------

using HashHandle = void*;            // nullptr when the hash cannot be created
HashHandle Sha256Begin();
bool Sha256Add(HashHandle hash, const void* data, uint32_t size);
// Writes the 32-byte digest and releases the hash (also on failure).
bool Sha256Finish(HashHandle hash, uint8_t digest[32]);

// ECDSA P-256 verification of a SHA-256 digest. `publicKeyBlob` is a CNG ECC
// public key blob (magic, key length 32, X, Y); `signature` is r || s, each
// 32 bytes big-endian. False for an invalid signature and for any failure.
bool VerifyEcdsaP256(const uint8_t publicKeyBlob[72], const uint8_t digest[32], const uint8_t signature[64]);

// --- Network reachability -----------------------------------------------------

void NetworkStartup();               // once per thread that probes (WSAStartup 2.2)
// Resolves `host`, then opens a TCP connection to the first address with a
// non-blocking connect and waits up to `timeoutMs` for it to become
// writable. True when it did; nothing is sent.
bool TcpConnectable(const std::string& host, const char* port, uint32_t timeoutMs);

} // namespace plat
