// FetchUrl: the update engine's only network call. One GET, the body streamed
// chunk by chunk into a sink (a function plus its context), one attempt, and
// on failure the reason as a code.
//
// The platform does the transfer (WinHTTP on Windows, a table of answers in
// the fake); this unit turns its outcome into the reason shown to the
// player, stops between chunks when the window closes, remembers whether
// transparent decompression is available and logs that once per process.
//
// Every FetchUrl goes through one HTTP session, so the requests of an update
// run (the list, its signature, every blob) reuse the connections that the
// first ones opened: on a real network each new connection costs a TCP and
// a TLS handshake. The worker closes the session when its run ends.
#pragma once

#include "update/manifest.h"
#include "update/update_status.h"

#include <atomic>
#include <cstdint>
#include <string>

// Receives each chunk of a body; false abandons the transfer. A sink never
// sets the error text: FetchUrl then reports "cannot write".
using WriteCallback = bool (*)(void* context, const void* data, uint32_t size);

constexpr const wchar_t* kUserAgent = L"Arvenhal-Launcher/1.0";

// True once the platform accepted transparent gzip/deflate decoding for a
// request; then a blob's progress is counted in bytes on the wire (its gz
// size). Written and read by the update worker only; never set back.
extern std::atomic<bool> g_decompressionAvailable;

// A transfer must move at least this many bytes a second, measured over
// every stretch of kSlowTransferWindowMs: a server that drips a byte now and
// then stays inside every per-operation time-out and would hold the worker
// for ever.
constexpr uint64_t kSlowTransferFloor = 1024;
constexpr uint32_t kSlowTransferWindowMs = 60000;
// The answer's status line and headers must all arrive within this time of
// the request, or the request is closed: a server that drips its headers
// never hands a chunk to the rate floor.
constexpr uint32_t kResponseHeadersLimitMs = 30000;

// A conditional request for a copy the caller already holds.
struct Revalidation {
    std::wstring etag;         // in: the copy's entity tag (none: a plain GET); out: the answer's
    bool bypassCaches = false; // in: every cache on the way must ask the origin
    bool notModified = false;  // out: the server answered 304; the copy is current
};

// GETs `url` into `sink`. True only for status 200 with the whole body
// handed to the sink, or, with `revalidation` naming a copy, for a 304
// (`notModified` set, nothing handed to the sink). Otherwise `error` gets InvalidAddress,
// ServerUnreachable, ConnectionLost (also for a transfer slower than the
// floor, like a receive time-out), Response with the status, or CannotWrite
// when the sink refused a chunk or the shutdown flag was set (this last one
// keeps a reason that is already there).
// Safe to call from several threads at once.
bool FetchUrl(const std::wstring& url, WriteCallback sink, void* context, UpdateError* error,
              Revalidation* revalidation = nullptr);

// GETs `url` from byte `from` on into `sink` (a range request, with no
// content coding). True only when the server sent exactly that range of a
// resource of `expectedSize` bytes and all of it reached the sink. A server
// that ignores ranges answers 200, which is refused unread: the error is then
// Response 200, and the caller fetches the whole resource instead.
bool FetchUrlFrom(const std::wstring& url, uint64_t from, uint64_t expectedSize, WriteCallback sink,
                  void* context, UpdateError* error);

// GETs `length` bytes of `url` from byte `from` on into `sink`: as
// FetchUrlFrom, for a range that ends before the resource does.
bool FetchUrlRange(const std::wstring& url, uint64_t from, uint64_t length, uint64_t expectedSize,
                   WriteCallback sink, void* context, UpdateError* error);

// While a download phase runs, its transfers obey the player's controls
// (download_controls.h): each chunk is held back to the speed limit, and a
// pause abandons the transfer (the error is then CannotWrite; the caller
// keeps what it stored and goes on after the pause). Other requests (the
// list, the launcher's own download) never wait. Set by DownloadAll only.
void SetTransfersControlled(bool controlled);
// True for a transfer that a pause abandoned, or would: the downloads are
// paused and their phase runs.
bool TransfersPausedNow();
// The window closes or a pause stops the transfers: what a transfer ends
// for without deleting what it stored, so that it goes on from there later.
bool TransfersMustStop();

// Told, while set, of every request's time from its start to its first
// chunk of body (the round trip and the server's answer).
using FirstByteObserver = void (*)(void* context, uint32_t ms);
void SetFirstByteObserver(FirstByteObserver observer, void* context);

// Closes the session that FetchUrl opened, with its connections; the next
// FetchUrl opens a new one. Only while no FetchUrl runs.
void CloseFetchSession();

// The sink for small downloads held in memory: `context` is a std::string
// that grows by each chunk up to kMaxFileListBytes bytes; a chunk that would
// pass the limit is refused whole.
bool AppendToMemory(void* context, const void* data, uint32_t size);

// Closes the session, forgets the decompression availability and the fact
// that it was logged,
// and puts the slow-transfer window back to kSlowTransferWindowMs (tests
// only: in the launcher all of this is once per process).
void ResetHttpClientForTest();
// A shorter window, for the tests that run against a real dripping server.
void SetSlowTransferWindowForTest(uint32_t ms);
void SetResponseHeadersLimitForTest(uint32_t ms);
