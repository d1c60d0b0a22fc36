// Control surface of the fake platform backend used by the host tests.
//
// The fake is a small, real system held in memory, one file per service
// beside the seam's headers: fake_system (clock, process identity,
// environment), fake_files (a file system with Windows path rules),
// fake_processes (processes, named objects, the shell), fake_threads,
// fake_window (the launcher's window, menus, other windows), fake_http,
// fake_crypto, fake_sockets and fake_canvas (the recording canvas). Each file
// holds the service's plat:: functions followed by its test controls.
//
// Every operation that can fail can be made to fail by countdown:
// FailNth(FakeOp::Write, 3, 112) makes the third write from now fail with
// error 112, whatever file it touches. Controls that report state return
// copies, never references into the locked system.
#pragma once

#include <cstdint>

namespace fake {

void Reset(); // the default system; call at the start of every test

// Operations that fault injection can make fail.
enum class FakeOp {
    // files
    Open,
    Read,
    Write,
    Flush,
    Move,
    Delete,
    CreateFolder,
    GetInfo,
    Seek,
    Truncate,
    FreeSpace,
    // processes and named objects
    ProcessStart,
    ProcessOpen,
    Terminate,
    MutexCreate,
    EventCreate,
    MappingOpen,
    // the shell (Elevation: the player declines)
    ShellOpen,
    Elevation,
    // threads, windows
    ThreadStart,
    WindowCreate,
    Menu,
    // HTTP and sockets: no connection; cryptography
    HttpSessionOpen,
    HttpGet,
    TcpConnect,
    HashBegin,
};
// The nth call of `op` from now fails with `error` (nth 1: the next one).
void FailNth(FakeOp op, int nth, uint32_t error);
// Every call of `op` fails with `error` until Reset.
void FailEvery(FakeOp op, uint32_t error);
int CallCount(FakeOp op); // calls since Reset

// Fault sweeps over every file operation (Open to FreeSpace) in the order
// they happen: counting starts now, and the nth fails; with
// `andEveryLater`, every one after it too, as if the process had died there.
void FailNthFileOperation(int nth, bool andEveryLater = false);
int FileOperationCount(); // since the last FailNthFileOperation or ClearFileFaults
void ClearFileFaults();

} // namespace fake

#include "platform/fake/fake_crypto.h"
#include "platform/fake/fake_files.h"
#include "platform/fake/fake_http.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_sockets.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_threads.h"
#include "platform/fake/fake_window.h"
