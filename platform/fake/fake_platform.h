// Control surface of the fake platform backend used by the host tests.
//
// The fake is a small, real system held in memory: a file system with
// Windows-like paths (case-insensitive, backslashes, parents must exist,
// share modes enforced), environment, a clock that only moves when told to
// (or when the code sleeps), processes, named mutexes and windows. Fault
// injection counts down calls: FailNth(FakeOp::Write, 3, 112) makes the third
// write from now fail with error 112, whatever file it touches.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake {

void Reset();  // an empty system; call at the start of every test

// Clock and process ------------------------------------------------------------
void SetTick(uint32_t tick);
void AdvanceTime(uint32_t ms);       // moves the tick and the system time
void SetSystemTime(uint64_t fileTime);
void SetLocalTime(const plat::LocalTime& time);
void SetProcessId(uint32_t pid);
void SetCommandLine(const std::wstring& commandLine);
void SetModulePath(const std::wstring& path);
void SetEnvironment(const std::wstring& name, const std::wstring& value);
void UnsetEnvironment(const std::wstring& name);
void SetUiLanguage(uint16_t langId);

// Files ------------------------------------------------------------------------
// Drive roots ("C:") always exist. PutFile and PutFolder create the parents.
void PutFolder(const std::wstring& path);
void PutFile(const std::wstring& path, const std::string& bytes, uint64_t lastWriteTime = 1);
bool GetFile(const std::wstring& path, std::string* bytes);
bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
void SetAttributes(const std::wstring& path, uint32_t attributes);
void SetOwnedByCurrentUser(const std::wstring& path, bool owned);  // folders are the user's by default
bool CreatedOwnerOnly(const std::wstring& path);  // made by CreateOwnerOnlyFolder
// Short names: by default a path's short form is itself. `available` false
// makes ShortPathName fail for it; otherwise `shortPath` is returned.
void SetShortPathName(const std::wstring& path, const std::wstring& shortPath, bool available = true);
// Texts that hold this character do not fit the ANSI code page (default: any
// character above U+00FF).
void SetAnsiLimit(wchar_t highestFitting);
// Holds a file open with the given share mode, as another process would.
void HoldOpen(const std::wstring& path, bool forWrite, uint32_t share);
void ReleaseHeld();
std::vector<std::wstring> ListFiles();  // every file path, for tests that look for leftovers

enum class FakeOp { Open, Read, Write, Flush, Move, Delete, CreateFolder, GetInfo };
void FailNth(FakeOp op, int nth, uint32_t error);
int CallCount(FakeOp op);            // calls since Reset
int OpenForReadCount();              // opens with read access since Reset

// Processes --------------------------------------------------------------------
struct FakeProcess {
    uint32_t pid = 0;
    std::wstring imagePath;          // full path; the list shows its file name
    uint64_t creationTime = 0;
    bool visibleWindow = false;
    bool canOpen = true;             // OpenProcess succeeds
    bool running = true;
    bool terminated = false;
    uint32_t exitCode = 0;
};
void AddProcess(const FakeProcess& process);
const FakeProcess* FindProcess(uint32_t pid);
struct StartedProcess {
    std::wstring application, commandLine, workingFolder;
};
const std::vector<StartedProcess>& StartedProcesses();
void FailProcessStart(bool fail);
// Threads: by default StartDetachedThread only records the entry. With
// SetRunThreads(true) it starts a real detached thread.
void SetRunThreads(bool run);
int RecordedThreadCount();

// Named objects and windows -----------------------------------------------------
// Marks the mutex as existing in another process; the wait then returns `result`
// after advancing the clock by `waitMs` (capped by the caller's limit when it
// times out).
void SetMutexHeldElsewhere(const std::wstring& name, plat::WaitResult result, uint32_t waitMs);
bool OwnsMutex(const std::wstring& name);
void AddForeignWindow(const std::wstring& className);
int BroughtForwardCount();
void SetScreen(const plat::Rect& workArea, float scale);

struct WindowRecord {
    std::wstring className, title;
    int x = 0, y = 0, width = 0, height = 0, cornerSize = 0;
    bool destroyed = false;
    std::vector<uint32_t> posted;    // messages posted to it, in order
    int repaints = 0;
    bool minimised = false;
    bool topmost = false;
    int topmostChanges = 0;
};
const WindowRecord* MainWindow();    // null until CreateMainWindow
// Called with each message posted to the main window, on the posting thread
// and outside the fake's lock (so it may read the launcher's own state).
void OnPost(void (*hook)(uint32_t message));
std::vector<std::wstring> OpenedWithShell();
bool HandCursor();                   // the cursor last set
// The next popup menu returns `command` (0: dismissed).
void SetNextMenuCommand(int command);
struct ShownMenu {
    std::vector<plat::MenuItem> items;
    int x = 0, y = 0;
};
const std::vector<ShownMenu>& MenusShown();

// HTTP -------------------------------------------------------------------------
// A table of URLs and their answers; a URL not in the table answers 404.
struct FakeResponse {
    uint32_t status = 200;
    std::string body;
    bool unreachable = false;        // no connection: HttpOutcome::NoConnection
    size_t failAfter = SIZE_MAX;     // the body read fails once this many bytes were delivered
    uint32_t chunkSize = 262144;     // bytes per chunk handed to the caller
    bool hang = false;               // the request blocks until ReleaseHttp()
    void (*afterFirstChunk)() = nullptr;  // runs once the first chunk was accepted
};
void SetResponse(const std::wstring& url, const FakeResponse& response);
std::vector<std::wstring> RequestLog();  // every URL asked for, in order
// What asking for transparent decompression returns (default: both succeed).
void SetHttpDecompression(bool sessionOk, uint32_t sessionError, bool requestOk, uint32_t requestError);
void ReleaseHttp();                  // lets hanging requests fail as NoConnection
int HangingRequests();               // requests blocked right now

// Cryptography -----------------------------------------------------------------
// Test-only signing with OpenSSL: r || s (64 bytes) of an ECDSA P-256
// signature over SHA-256(bytes), with the private key of a PEM file.
std::string SignP256(const std::string& privateKeyPemPath, const std::string& bytes);
// The CNG public key blob of a PEM public key file (72 bytes).
std::string KeyBlobFromPem(const std::string& publicKeyPemPath);
std::string Sha256Hex(const std::string& bytes);  // lower-case hex

// Network ------------------------------------------------------------------------
enum class HostState { Online, Offline, Unresolvable };
void SetHost(const std::string& host, HostState state);  // unknown hosts do not resolve
std::vector<std::string> ProbeLog();  // hosts probed, in order

// Scheduled actions ----------------------------------------------------------------
// Runs `action` once, on whichever thread moves the clock to or past `tick`.
void AtTick(uint32_t tick, void (*action)());

} // namespace fake
