// The detached signature of the file list ("manifest.sig"): ECDSA P-256
// over the SHA-256 of the list's exact bytes, stored as 64 raw bytes, r then
// s, each 32 bytes big-endian. That is the form the launcher's verifier
// takes; OpenSSL speaks DER, so both directions convert.
#pragma once

#include "update/key_statements.h"

#include <openssl/evp.h>

#include <string>
#include <string_view>

constexpr size_t kRawSignatureSize = 64;

// Signs with a private key; `signature` receives the 64 raw bytes.
bool SignList(std::string_view listBytes, EVP_PKEY* privateKey, std::string* signature, std::string* error);

// True only for a 64-byte signature valid for `listBytes` under `key`
// (a public key, or a private key whose public half is used).
bool VerifyListSignature(std::string_view listBytes, std::string_view signature, EVP_PKEY* key);

// The check of a key statement's signature (update/key_statements.h) with
// OpenSSL: `signature` by the key with point `key` over SHA-256(message).
// Every walk of statements in the tool goes through it.
bool VerifyStatementSignature(const PublicPoint& key, std::string_view message,
                              const RawSignature& signature);

// DER ECDSA-Sig-Value <-> raw r || s.
bool RawFromDerSignature(std::string_view der, std::string* raw);
bool DerFromRawSignature(std::string_view raw, std::string* der);
