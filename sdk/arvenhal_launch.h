/* Arvenhal launch SDK: the game client's half of the launch protocol with
 * ArvenhalLauncher.exe. A game studio compiles arvenhal_launch.c into the
 * client; docs/launch-protocol.md explains the protocol and its timing.
 *
 * Plain C99, usable from C and C++. The argument parser and the object names
 * need only the C library, so they build and are tested anywhere; the named
 * objects (the launch mapping and the show event) and the launcher process
 * need Windows (kernel32, and advapi32 for the objects' security).
 *
 * The launcher starts the client with
 *     "C:\Games\Arvenhal\Arvenhal.exe" --lang=fr [--cascade=N] [--prelaunch=PID]
 * and watches it through two named objects of the session that carry the
 * client's own process id:
 *     Local\ArvenhalLaunch_<pid>  16 bytes the client creates and fills
 *                                 (magic, progress, stage) and where the
 *                                 launcher may ask it to close;
 *     Local\ArvenhalPlay_<pid>    a manual-reset event the launcher signals
 *                                 when a client started hidden must show.
 * Both are owner-only: created with the current user as owner and an access
 * list that lets in that user alone, and refused when someone else's object
 * sits under the name (another program of the session could plant one to
 * stop the game or keep it hidden).
 *
 * Typical use:
 *     ArvLaunchMapping mapping;
 *     ArvCreateLaunchMapping(&mapping);     first thing, so the launcher can see it
 *     ArvLaunchArgs args;
 *     ArvParseOwnCommandLine(&args);
 *     if (args.launcherPid) { open the show event and the launcher process,
 *                             wait with ArvWaitForShowOrLauncherExit }
 *     while loading: ArvPublishProgress(&mapping, p); ArvPublishStage(&mapping, s);
 *                    if (ArvCloseRequested(&mapping)) quit;
 */
#ifndef ARVENHAL_LAUNCH_H
#define ARVENHAL_LAUNCH_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The 16-byte launch mapping, little-endian, four aligned 32-bit fields. */
#define ARV_LAUNCH_MAPPING_SIZE 16u
#define ARV_OFFSET_MAGIC 0u           /* the bytes "ARVL"; written by the game last, at creation */
#define ARV_OFFSET_PROGRESS 4u        /* 32-bit float 0..1, written by the game */
#define ARV_OFFSET_STAGE 8u           /* 32-bit integer 0..3, written by the game */
#define ARV_OFFSET_COMMAND 12u        /* 32-bit, written by the launcher */
#define ARV_LAUNCH_MAGIC 0x4C565241u  /* "ARVL" read as a little-endian 32-bit value */
#define ARV_CLOSE_COMMAND 0x43414E43u /* "CNAC" in memory order: the launcher asks the game to close */
#define ARV_STAGE_MAX 3

/* Longest command line Windows passes, in UTF-16 units without the NUL;
 * ArvParseCommandLine never reads further. */
#define ARV_COMMAND_LINE_MAX 32767u
/* Room for either object name with any 32-bit process id and the NUL. */
#define ARV_OBJECT_NAME_CAPACITY 40u

/* What the launcher told the game on its command line. */
typedef struct ArvLaunchArgs {
    char lang[3];         /* two lower-case ASCII letters and a NUL ("fr"); "" when absent */
    int cascade;          /* 1..3: this is window cascade + 1 of a multi-window launch; 0 when absent */
    uint32_t launcherPid; /* from --prelaunch=: start hidden and wait for the show event; 0 when absent */
} ArvLaunchArgs;

/* Reads the launch arguments from a whole command line as GetCommandLineW
 * gives it (program path first). The program path runs, quotes included, to
 * the first space or tab outside quotes; after it only whole tokens separated
 * by spaces or tabs count. A token that is malformed, out of range or not
 * whole is treated as absent, and for each argument the first well-formed
 * token wins. Reads at most `length` units and stops at a NUL.
 * Returns 1 when a well-formed --lang= was found (the launcher started the
 * game), else 0; `out` is always filled. */
int ArvParseCommandLineN(const wchar_t* text, size_t length, ArvLaunchArgs* out);
/* The same for a NUL-terminated line, read up to ARV_COMMAND_LINE_MAX units. */
int ArvParseCommandLine(const wchar_t* commandLine, ArvLaunchArgs* out);

/* "Local\ArvenhalLaunch_<pid>" and "Local\ArvenhalPlay_<pid>" with the pid
 * in decimal. Return 1, or 0 (and an empty string when capacity > 0) when
 * `capacity` units cannot hold the name and its NUL. */
int ArvLaunchMappingName(uint32_t pid, wchar_t* out, size_t capacity);
int ArvShowEventName(uint32_t pid, wchar_t* out, size_t capacity);

#ifdef _WIN32

/* ArvParseCommandLine on GetCommandLineW(). */
int ArvParseOwnCommandLine(ArvLaunchArgs* out);

/* The launch mapping of the current process, as created by the game. */
typedef struct ArvLaunchMapping {
    void* handle;              /* the file-mapping handle; NULL when none */
    volatile uint32_t* fields; /* the 16-byte view as four 32-bit fields; NULL when none */
} ArvLaunchMapping;

/* Creates "Local\ArvenhalLaunch_<own pid>" (16 bytes) owner-only, maps it,
 * sets command, progress and stage to 0 and then writes the magic, so a
 * reader that sees the magic sees valid fields. A mapping of that name that
 * exists already is refused: nothing but this process has a reason to make
 * one named after its process id, and a planted one could hold a close
 * command. Create it as early as possible: until it exists the launcher can
 * neither follow the loading nor ask the game to close. Create it once and
 * keep it for the life of the process (after a release the name lives on
 * while the launcher holds it, and creating it again is refused).
 * Returns 1, or 0 with `out` empty (every other call then does nothing). */
int ArvCreateLaunchMapping(ArvLaunchMapping* out);
/* Loading progress from 0 to 1; values outside are clamped and NaN reads as
 * 0. Publish whenever it moves: a prepared game whose progress stands still
 * for 20 s after PLAY is replaced by a fresh start. */
void ArvPublishProgress(ArvLaunchMapping* mapping, float progress);
/* Loading stage 0..3 (clamped), which picks the launcher's status text. */
void ArvPublishStage(ArvLaunchMapping* mapping, int stage);
/* 1 when the launcher has asked the game to close: quit promptly, without
 * asking the player anything. */
int ArvCloseRequested(const ArvLaunchMapping* mapping);
/* Unmaps and closes; `mapping` becomes empty. */
void ArvReleaseLaunchMapping(ArvLaunchMapping* mapping);

/* The show event of the current process. */
typedef struct ArvShowEvent {
    void* handle; /* the event handle (HANDLE), usable in WaitForMultipleObjects; NULL when none */
} ArvShowEvent;

/* Creates or opens "Local\ArvenhalPlay_<own pid>" (manual reset, initially
 * not signalled). Whichever side comes first creates it, owner-only; the
 * other opens the same event, so a signal given before the game got here is
 * not lost. An event that exists already is taken only when its owner is
 * the current user and its access list grants that user access and no one
 * else any (deny entries may be there): the launcher's is made that way.
 * Returns 1, or 0 with `out` empty: the name is someone else's, or the event
 * could not be made. A client that cannot open its show event must not wait
 * for it; the safe course is to load and show as if started without
 * --prelaunch=. */
int ArvOpenShowEvent(ArvShowEvent* out);
/* Waits up to `timeoutMs` (0 polls) for the signal to show the window.
 * Returns 1 when signalled; the event stays signalled. */
int ArvWaitForShowEvent(const ArvShowEvent* event, uint32_t timeoutMs);
/* Closes; `event` becomes empty. */
void ArvCloseShowEvent(ArvShowEvent* event);

/* The launcher that started this client in advance (--prelaunch=PID), so a
 * hidden client does not outlive it: a launcher that was killed or crashed
 * can neither show the client nor send the close command. */
typedef struct ArvLauncherProcess {
    void* handle; /* the process handle (HANDLE), rights to wait and query only; NULL when none */
} ArvLauncherProcess;

/* Opens process `launcherPid` for waiting. Returns 1 when it runs and was
 * created before this client. Returns 0 with `out` empty when it has ended,
 * when it does not exist, when it cannot be opened, or when it was created
 * after this client: then the launcher has gone and another process has
 * been given its id. Treat 0 as "the launcher is gone". */
int ArvOpenLauncherProcess(uint32_t launcherPid, ArvLauncherProcess* out);
/* Closes; `launcher` becomes empty. */
void ArvCloseLauncherProcess(ArvLauncherProcess* launcher);

/* What ArvWaitForShowOrLauncherExit saw first. */
#define ARV_WAIT_TIMEOUT 0       /* neither within the time-out: keep waiting hidden */
#define ARV_WAIT_SHOW 1          /* the show event is signalled: show the window */
#define ARV_WAIT_LAUNCHER_GONE 2 /* the launcher has ended: quit, quietly */

/* Waits up to `timeoutMs` (0 polls) for the show event or the end of the
 * launcher, whichever comes first; when both have happened the show event
 * wins (the launcher may close itself once it has asked the client to
 * show). An empty `launcher` counts as gone, since a client that cannot
 * watch its launcher must not stay hidden, and so does a wait that fails;
 * an empty `event` never shows. For a message loop, wait on both handles
 * with MsgWaitForMultipleObjects and poll this with 0 when one is set. */
int ArvWaitForShowOrLauncherExit(const ArvShowEvent* event, const ArvLauncherProcess* launcher,
                                 uint32_t timeoutMs);

#endif /* _WIN32 */

#ifdef __cplusplus
}
#endif

#endif /* ARVENHAL_LAUNCH_H */
