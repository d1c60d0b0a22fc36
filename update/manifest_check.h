// The steps around the file-list parser that decide whether a list may be
// trusted: the ECDSA P-256 signature against the built-in key, and the
// anti-rollback serial kept in "launcher.serial". The update worker runs
// FetchFileList (list_fetch.h), VerifyFileListSignature, ParseManifest and
// CheckAndRecordSerial in that order and stops at the first failure.
#pragma once

#include "update/manifest.h"
#include "update/update_status.h"

#include <cstdint>
#include <string>
#include <string_view>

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
// `before`, when given, gets the serial found there.
SerialCheck CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder,
                                 uint64_t* before = nullptr);
