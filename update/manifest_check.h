// The steps around the file-list parser that decide whether a list may be
// trusted: fetching manifest.txt and manifest.sig, checking the ECDSA P-256
// signature against the built-in key, and the anti-rollback serial kept in
// "launcher.serial". The update worker runs Fetch, Verify, ParseManifest and
// CheckAndRecordSerial in that order and stops at the first failure.
#pragma once

#include "update/manifest.h"
#include "update/update_status.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kMaxSignatureBytes = 256;

struct FetchedFileList {
    std::string list;      // manifest.txt exactly as served
    std::string signature; // manifest.sig: 64 raw bytes r || s when well-formed
    // The entity tags the server sent with each (empty: none), which the
    // next run names in its conditional requests.
    std::wstring listTag, signatureTag;
    bool unchanged = false; // both answered 304: the kept copy is current
};

// GETs base + "manifest.txt" and then, only if that worked, base +
// "manifest.sig", both into memory. False with FetchUrl's reason otherwise.
// A signature is 64 bytes: the transfer stops past kMaxSignatureBytes and
// the over-long signature is kept as far as read, so it fails verification.
//
// With `kept` (the copy of an earlier run), each request names the kept
// file's entity tag, and a 304 answer takes the kept bytes: a list that did
// not change costs two small answers instead of the whole list. The caller
// verifies what it gets either way. `bypassCaches` asks every cache on the
// way to check with the origin.
bool FetchFileList(const std::wstring& baseUrl, FetchedFileList* fetched, UpdateError* error,
                   const FetchedFileList* kept = nullptr, bool bypassCaches = false);

// The last accepted list and signature with their entity tags, kept in
// gameFolder + "launcher.list". False when there is none or it is damaged
// (then `kept` is empty). What it holds is trusted no more than what the
// network sends: it goes through the same signature check.
bool LoadKeptFileList(const std::wstring& gameFolder, FetchedFileList* kept);
// Replaces "launcher.list" through a flushed ".tmp"; false when it could
// not (the next run then simply fetches the whole list).
bool KeepFileList(const std::wstring& gameFolder, const FetchedFileList& accepted);

// True only when `signature` is 64 bytes and a valid ECDSA P-256 signature by
// `publicKeyBlob` (CNG blob, 72 bytes) of SHA-256 over `list` as received,
// CR bytes and line ends included. Hex, Base64 or DER signatures fail
// without any cryptographic call.
bool VerifyFileListSignature(std::string_view list, std::string_view signature,
                             const uint8_t publicKeyBlob[72]);
// The same with the key built into the launcher.
bool VerifyFileListSignature(std::string_view list, std::string_view signature);

// Pure: the serial stored in launcher.serial (read like the list's serial
// line; empty gives 0).
uint64_t SerialFromBytes(std::string_view bytes);

enum class SerialCheck {
    Accepted,   // the list's serial is recorded (or the write failure logged)
    Older,      // below the installed serial: refused
    Unreadable, // launcher.serial exists but cannot be read: refused
};

// Compares the list's serial with gameFolder + "launcher.serial" (a missing
// file counts as 0). An accepted list's serial is written there at once,
// before any game file is touched, through a flushed ".tmp" moved over the
// old file, so a power cut never leaves an empty record; a failure to write
// is logged and the list stays accepted. A file that is there but cannot be
// read refuses the list rather than switch the protection off.
SerialCheck CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder);
