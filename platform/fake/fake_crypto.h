// Fake backend controls: test-only signing and digests with OpenSSL, which
// the fake's SHA-256 and ECDSA verification also use.
#pragma once

#include "platform/crypto.h"

#include <string>

namespace fake {

// r || s (64 bytes) of an ECDSA P-256 signature over SHA-256(bytes), with the
// private key of a PEM file.
std::string SignP256(const std::string& privateKeyPemPath, const std::string& bytes);
// The CNG public key blob of a PEM public key file (72 bytes).
std::string KeyBlobFromPem(const std::string& publicKeyPemPath);
std::string Sha256Hex(const std::string& bytes); // lower-case hex

} // namespace fake
