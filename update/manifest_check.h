// The steps around the file-list parser that decide whether a list may be
// trusted: the ECDSA P-256 signature against the built-in key, and the
// anti-rollback serial kept in "launcher.serial". The update worker runs
// FetchFileList (list_fetch.h), VerifyFileListSignature, ParseManifest and
// CheckAndRecordSerial in that order and stops at the first failure.
#pragma once

#include "update/key_statements.h"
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
// The same with any of the keys that `trust` lets sign lists.
bool VerifyFileListSignature(std::string_view list, std::string_view signature, const KeyTrust& trust);

// Which keys may sign a run's list: from the key built into the launcher
// (the root), through the statements the user data folder's "keys.cfg"
// remembers and those the list carries (key_statements.h). Each statement
// the list carries that is newer than the one in force but refused is
// logged. False when keys.cfg is there but cannot be read: forgetting a
// revocation must not be a way around it.
bool TrustForList(std::string_view list, const std::wstring& gameFolder, KeyTrust* trust);
// Makes keys.cfg remember `trust.chain` (through a flushed ".tmp"), when it
// holds anything else; a failure is logged and changes nothing else.
void RememberKeyStatements(const KeyTrust& trust, const std::wstring& gameFolder);
// The short name of a key: the first 16 hex digits of the SHA-256 of its
// point's 128 hex digits, as the publishing tool and the build print it.
std::string KeyFingerprint(const PublicPoint& point);

// The SHA-256 of the list's bytes in lower-case hex: the name of its
// signature on the site ("signatures/<digest>") and what lists.cfg records.
// Empty when the hash cannot be computed.
std::string ListDigest(std::string_view list);

// A wrong clock by this much either way never refuses a list.
constexpr uint64_t kExpiryMarginSeconds = 24 * 60 * 60;
// Pure: whether a list that expires at `expires` (Manifest::expires) is
// past it at `now` (both in seconds since 1970-01-01 UTC), margin included.
bool ListExpired(uint64_t expires, uint64_t now);
// The system clock in seconds since 1970-01-01 UTC.
uint64_t UnixTimeNow();
// Pure: "2027-01-13" for a time in seconds since 1970-01-01 UTC.
std::wstring UtcDateText(uint64_t seconds);

// Pure: the serial stored in launcher.serial (read like the list's serial
// line; empty gives 0).
uint64_t SerialFromBytes(std::string_view bytes);

enum class SerialCheck {
    Accepted,        // the list's serial is recorded (or the write failure logged)
    Older,           // below the installed serial: refused
    OtherSameSerial, // the installed serial, but not the list accepted with it: refused
    Unreadable,      // a record exists but cannot be read: refused
};

// The anti-rollback floor of a game folder is kept twice: in gameFolder +
// "launcher.serial" (the decimal serial, which every launcher reads), and
// in the user data folder's "lists.cfg", out of reach of what can write the
// game folder, with the SHA-256 of the list accepted under that serial. The
// higher of the two serials counts (a missing record counts as 0).
//
// A list below that floor is refused; one at the floor is refused when it
// is not the list recorded with it in lists.cfg, so that a replay of
// another list signed with the same serial cannot reinstall its files. An
// accepted list is recorded in both at once, before any game file is
// touched, each through a flushed ".tmp" moved over the old file, so a
// power cut never leaves an empty record; a failure to write is logged and
// the list stays accepted. A record that is there but cannot be read
// refuses the list rather than switch the protection off.
// `listDigest` is the list's SHA-256 in lower-case hex (empty: unknown,
// which neither refuses nor records a digest). `before`, when given, gets
// the floor found.
SerialCheck CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder,
                                 std::string_view listDigest = {}, uint64_t* before = nullptr);

// One line of lists.cfg: "<serial> <list digest, or -> <game folder>" and LF,
// the folder in UTF-8 as the launcher names it (ending with a backslash).
struct ListFloor {
    uint64_t serial = 0;
    std::string listDigest; // empty when not known
};
// Pure: the floor recorded for `gameFolder` in the text of lists.cfg (folder
// names compared without regard to ASCII letter case); zero when none.
ListFloor FloorForFolder(std::string_view listsCfg, const std::wstring& gameFolder);
// Pure: lists.cfg with `floor` recorded for `gameFolder`, which becomes the
// last line; the oldest lines go beyond kMaxListFloors.
constexpr size_t kMaxListFloors = 64;
std::string WithFloor(std::string_view listsCfg, const std::wstring& gameFolder, const ListFloor& floor);
