// The studio's chain of key statements (update/key_statements.h) as the
// tool keeps it in a keys file, "keys.txt": reading one back, and making
// the next statement on the offline machine that holds the root (the `keys`
// command). Every walk of a chain here is the launcher's own
// TrustFromStatements with the OpenSSL check of signature.h, so that the
// tool never accepts a chain that launchers refuse, nor the reverse.
//
// A keys file holds what a file list carries: the statements that moved
// the root, then the newest, one line each in the order of their numbers
// ("keys 3 root <R> list <K>,<K> signed <S>"). It holds public keys and
// signatures only, so it may be copied to every machine that publishes.
//
// It names no root before its first statement, so a walk of it starts from
// the root that statement names; the first statement then reads as one by
// that root, and is known to have moved the root by its two signatures
// (the old root's and the new one's; the tool signs any other statement
// once). Every later line moved the root from the one before it.
#pragma once

#include "tools/publish/keys.h"
#include "update/key_statements.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Statement numbers are at most 19 digits (ParseKeyStatement).
constexpr uint64_t kMaxStatementNumber = 9999999999999999999u;

// A keys file that follows without a single refusal.
struct KeyChain {
    std::vector<std::string> lines; // as read, in file order: what every list carries
    PublicPoint origin{};           // where the walk starts: the root its first statement names
    // After every line: the root in force, the newest number, its list keys.
    // (Its `chain` leaves out a first statement that moved the root, which
    // this walk cannot see as a move: what lists carry is `lines`.)
    KeyTrust trust;
    bool newestMovesRoot = false; // the newest statement moved the root: the next file keeps it
};

// Pure but for the signature checks: `text` as a keys file named `name`
// (for messages). False, with `error` naming the file and the statement,
// when a line is not a statement, numbers do not increase, there is no
// statement or more than a list carries (kMaxKeyStatements), a statement is
// not accepted when the chain is followed from `origin`, or one before the
// newest did not move the root.
bool KeyChainFromText(std::string_view text, const std::string& name, KeyChain* chain, std::string* error);
// The same from the file at `path`.
bool ReadKeyChain(const std::string& path, KeyChain* chain, std::string* error);

// "not signed by the root in force" and the like, for messages.
std::string StatementRefusalText(StatementRefusal why);
// "3f2a9c01d4e5b677, 0c1d2e3f40516273" for the keys of a statement.
std::string FingerprintsText(const std::vector<PublicPoint>& points);

// The `keys` command.
struct StatementOptions {
    std::string rootPath;                  // --root: the private key of the root in force
    std::string filePath;                  // --file: the keys file, made when missing
    std::vector<std::string> listKeyPaths; // --list-key: public keys, 1 to kMaxStatementListKeys
    std::string newRootPath;               // --new-root: private key of the root to move to; empty: none
    uint64_t number = 0;                   // --number; 0: one above the file's newest, 1 for a new file
    bool allowTestKey = false;             // let committed test keys take any role (tests and demos only)
};

struct StatementReport {
    std::vector<std::string> problems; // why nothing was written; each names its file or option
    uint64_t number = 0;               // of the statement written
    std::string root;                  // fingerprint of the root from this statement on
    std::string previousRoot;          // when the statement moved the root: the one it replaced; else empty
    std::vector<std::string> listKeys; // fingerprints, as the statement names them
    size_t chainLines = 0;             // statements the file holds now
};

// Checks everything, then signs the next statement and replaces the keys
// file (a flushed "<file>.tmp" renamed over it) with the new chain: the
// statements that moved the root, then the new one. On a refusal nothing is
// written.
bool MakeKeyStatement(const StatementOptions& options, StatementReport* report);
