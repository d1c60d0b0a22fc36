// The platform seam: cryptography. SHA-256 of game files and ECDSA P-256
// verification of the signed file list (CNG on Windows, OpenSSL in the fake).
#pragma once

#include "platform/handle.h"

#include <cstdint>

namespace plat {

using HashHandle = Handle<struct HashKind>; // null when the hash cannot be created
HashHandle Sha256Begin();
bool Sha256Add(HashHandle hash, const void* data, uint32_t size);
// Writes the 32-byte digest and releases the hash (also on failure).
bool Sha256Finish(HashHandle hash, uint8_t digest[32]);

// ECDSA P-256 verification of a SHA-256 digest. `publicKeyBlob` is a CNG ECC
// public key blob (magic, key length 32, X, Y); `signature` is r || s, each
// 32 bytes big-endian. False for an invalid signature and for any failure.
bool VerifyEcdsaP256(const uint8_t publicKeyBlob[72], const uint8_t digest[32], const uint8_t signature[64]);

} // namespace plat
