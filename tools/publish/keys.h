// The file-list signing key pair (ECDSA P-256) as PEM files: generating a
// new pair, and loading either half. The public half is the PEM that the
// launcher build takes as ARVENHAL_SIGNING_PUBKEY; the private half stays
// with whoever publishes releases.
//
// Also: recognising a private key among the files to publish, so that none
// goes out to every player: PEM lines at a file's start, the signing key's
// private scalar anywhere in any file, and small files parsed as key files.
#pragma once

#include "update/key_statements.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SigningKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using SigningKey = std::unique_ptr<EVP_PKEY, SigningKeyFree>;

// Writes a new private key (PKCS#8 PEM, mode 0600) and its public key
// (SubjectPublicKeyInfo PEM, uncompressed point). Refuses, writing nothing,
// when either file already exists, so a key is never overwritten by mistake.
bool GenerateSigningKeyFiles(const std::string& privatePath, const std::string& publicPath,
                             std::string* error);

// Load a PEM key and check that it is a P-256 key. An encrypted private key
// makes OpenSSL ask for its pass phrase on the terminal.
bool LoadPrivateKey(const std::string& path, SigningKey* key, std::string* error);
bool LoadPublicKey(const std::string& path, SigningKey* key, std::string* error);

// True when `key` (either half) is one of the test key pairs committed under
// tests/keys/. Their private halves are in every copy of the source tree, so
// a list they sign proves nothing. Recognised by the public point itself,
// however the file is named.
bool IsCommittedTestKey(EVP_PKEY* key);

// The public point of a P-256 key (either half), X then Y, as key
// statements write it; false when it cannot be had.
bool PointOfKey(EVP_PKEY* key, PublicPoint* point);
// The public key with that point; empty when the point is not on the curve.
SigningKey KeyFromPoint(const PublicPoint& point);

// A short name of a key's public half: the first 16 hex digits of the
// SHA-256 of its public point ("3f2a9c01d4e5b677"), the same for the private
// key and its public file.
std::string KeyFingerprint(EVP_PKEY* key);

// The label of the first PEM private-key block that begins a line of `head`
// (the start of a file): "EC PRIVATE KEY" for "-----BEGIN EC PRIVATE
// KEY-----", likewise "PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "RSA PRIVATE
// KEY", "OPENSSH PRIVATE KEY"; empty when there is none. Other lines may come
// first (OpenSSL writes EC PARAMETERS before an EC key, exports write "Bag
// Attributes"), so every line is looked at, not only the first.
std::string PrivateKeyPemLabel(std::string_view head);

// The private scalar of a P-256 key: 32 bytes, big-endian, zero-padded;
// empty for a public key or another kind of key.
std::string PrivateScalar(EVP_PKEY* key);

// Where a search of a file's bytes found the signing key's private scalar.
enum class ScalarFound {
    No,
    AsBytes,  // as it is: DER (SEC1, PKCS#8), or the bare value in any file
    InBase64, // in a run of base64 text, line breaks allowed: PEM after any
              // text, OpenSSH, a value in a configuration file
};

// The signing key's scalar, prepared once for searching every file.
struct ScalarNeedle {
    // Without leading zero bytes: OpenSSH writes it as an mpint, one byte
    // short when the top byte is zero, and the padded form holds this too.
    std::string bytes;
    // What `bytes` look like in base64 when they start at each of the three
    // byte positions of a 3-byte group: the characters that hold only their
    // bits. Searched in the text of a base64 run with its line breaks taken
    // out, they match wherever the run starts.
    std::string base64[3];
    size_t shortestBase64 = 0; // the shortest of them: a shorter run cannot hold the key
    // A bit for each two-byte value found in `bytes` (as memory holds it), so
    // that the search of bytes looks at one pair in every bytes.size() - 1.
    std::array<uint64_t, 1024> pairs{};
};
ScalarNeedle ScalarNeedleFrom(std::string_view scalar);

// One file's search, fed its bytes in reads of any sizes, in order. A match
// across two reads is found: the state keeps what it needs of the last.
struct ScalarSearch {
    const ScalarNeedle* needle = nullptr;
    ScalarFound found = ScalarFound::No;
    std::string tail;    // the last needle->bytes.size() - 1 bytes read
    bool inRun = false;  // the last read ended inside a base64 run
    std::string runText; // that run's last characters, line breaks taken out: what a match going on needs
};
void StartScalarSearch(const ScalarNeedle* needle, ScalarSearch* search);
void SearchForScalar(ScalarSearch* search, const char* bytes, size_t size);
// Searches what an open run still holds; the file has ended.
ScalarFound FinishScalarSearch(ScalarSearch* search);

// Files up to this size are also parsed as key files, of any key.
constexpr size_t kParsedKeyFileBytes = 16 * 1024;

// A private key that a file's bytes hold, of any kind.
struct HeldPrivateKey {
    // "DER": a SEC1, PKCS#1, PKCS#8 or encrypted PKCS#8 structure at any
    // offset; "PEM": one of them inside PEM lines (which need not begin a
    // line) or OpenSSL's encrypted PEM; "OpenSSH": "openssh-key-v1" inside
    // its PEM-like lines.
    std::string form;
    std::string scalar; // a P-256 key's, as PrivateScalar gives it; empty when encrypted or another kind
};

// Parses `bytes` (a whole small file) for a private key; false when none is
// found. A PEM line alone, as in a text about keys, is no key: what follows
// it must decode to one.
bool FindPrivateKey(std::string_view bytes, HeldPrivateKey* key);
