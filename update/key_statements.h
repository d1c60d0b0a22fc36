// Key statements: which keys may sign the file list, so that a leaked
// signing key can be revoked without a new launcher for every player.
//
// A launcher trusts one key built into it, its root. Without statements the
// root signs the lists itself, as every list before statements was signed.
// A statement, signed by the root (kept offline), names the keys that may
// sign lists from then on (the online keys). Statements are numbered; a
// launcher follows the newest one it has seen, remembers it, and never goes
// back to an older one, so a revoked key stays revoked even where a mirror
// serves an old list. A statement that names another root moves the trust
// to it, and needs the signatures of both the old root and the new one.
//
// One line each, in the file list (which carries the chain a launcher
// needs: every statement that changed the root, then the newest) and in the
// launcher's own record:
//   keys <n> root <R> list <K>[,<K>...] signed <S>[,<S>]
// <n> decimal without leading zeros, from 1; <R> the root after this
// statement and <K> the online keys, each a P-256 public point as 128
// lower-case hex digits (X then Y, 32 bytes each, big-endian); <S> an
// ECDSA P-256 signature, 128 lower-case hex digits (r then s), over the
// SHA-256 of KeyStatementMessage: a fixed prefix, so that no statement
// signature can pass for a list's, followed by the line up to " signed ".
// Old launchers ignore "keys" lines as any line they do not know.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using PublicPoint = std::array<uint8_t, 64>;  // X then Y, big-endian
using RawSignature = std::array<uint8_t, 64>; // r then s, big-endian
constexpr size_t kMaxStatementListKeys = 8;   // online keys one statement names
constexpr size_t kMaxStatementSignatures = 2; // the root's, and a new root's
constexpr size_t kMaxKeyStatements = 64;      // read from a list or a record; the rest are ignored
constexpr std::string_view kKeyStatementPrefix = "arvenhal key statement\n";

struct KeyStatement {
    uint64_t number = 0;
    PublicPoint root{};                // the root from this statement on
    std::vector<PublicPoint> listKeys; // who may sign lists from this statement on
    std::vector<RawSignature> signatures;
    std::string signedPart; // the line up to " signed "
};

// Pure: false when `line` is not a well-formed statement in the form above
// (exactly as the tool writes it: one space between fields, no duplicate
// key, no CR).
bool ParseKeyStatement(std::string_view line, KeyStatement* statement);
// The line of a statement whose `signatures` are filled in.
std::string KeyStatementLine(const KeyStatement& statement);
// The body a statement's signatures sign: "keys <n> root <R> list <K>,...".
std::string KeyStatementBody(uint64_t number, const PublicPoint& root,
                             const std::vector<PublicPoint>& listKeys);
// The bytes whose SHA-256 the signatures sign: kKeyStatementPrefix + body.
std::string KeyStatementMessage(std::string_view signedPart);

// Pure: the lines of a file list (or a record) that begin with "keys ", in
// file order, at most kMaxKeyStatements, with a trailing CR dropped.
std::vector<std::string_view> KeyStatementLines(std::string_view text);

// True when `signature` is `key`'s signature of SHA-256(message): the
// platform's check in the launcher, OpenSSL's in the tool.
using StatementVerifier =
    std::function<bool(const PublicPoint& key, std::string_view message, const RawSignature& signature)>;

enum class StatementRefusal {
    Malformed,    // not a statement line
    NotByRoot,    // no valid signature by the root in force
    NotByNewRoot, // names another root, which has not signed it
};

struct RefusedStatement {
    uint64_t number = 0; // 0 when the line could not be read
    StatementRefusal why = StatementRefusal::Malformed;
};

// What a launcher trusts after reading a set of statements.
struct KeyTrust {
    PublicPoint root{};                // the root in force
    uint64_t number = 0;               // the newest accepted statement; 0: none
    std::vector<PublicPoint> listKeys; // who may sign lists: the root itself while number is 0
    // The accepted statements a launcher keeps so that it can follow the
    // same chain again: each that changed the root, and the newest.
    std::vector<std::string> chain;
    std::vector<RefusedStatement> refused; // newer than what was in force, but not accepted
};

// Pure but for `verify`: follows `lines` (in any order; duplicates and
// statements not newer than the one in force are passed over) from
// `builtInRoot`, in the order of their numbers. A statement is accepted when
// its number is above the one in force and the root in force signed it
// (and, when it names another root, that root too); the newest accepted
// one decides the online keys.
KeyTrust TrustFromStatements(const PublicPoint& builtInRoot, const std::vector<std::string_view>& lines,
                             const StatementVerifier& verify);

// Pure: the 64-byte point of a 72-byte CNG public key blob, and back.
PublicPoint PointFromKeyBlob(const uint8_t blob[72]);
std::array<uint8_t, 72> KeyBlobFromPoint(const PublicPoint& point);
// Pure: 128 lower-case hex digits of a point or a signature, and back
// (false for any other text).
std::string HexFromPoint(const PublicPoint& point);
bool PointFromHex(std::string_view hex, PublicPoint* point);
