// Win32 backend: SHA-256 and ECDSA P-256 verification through CNG (bcrypt).
#include "platform/crypto.h"

#include <windows.h>

#include <bcrypt.h> // needs the types of windows.h

namespace {

// Computes SHA-256 digests piece by piece and verifies P-256 signatures over a finished digest,
// both through CNG. The hash state lives on the heap behind an opaque handle: Sha256Begin creates
// it, Sha256Add feeds it, and Sha256Finish frees it whether or not it succeeds, so a handle must
// be finished once and not used afterwards. VerifyEcdsaP256 keeps nothing between calls.
struct Sha256 {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

// The hash goes before the provider it was created from. The null checks let Sha256Begin release a
// half-built state.
void Release(Sha256* s) {
    if (s->hash) ::BCryptDestroyHash(s->hash);
    if (s->algorithm) ::BCryptCloseAlgorithmProvider(s->algorithm, 0);
    delete s;
}

} // namespace

namespace plat {

HashHandle Sha256Begin() {
    auto* s = new Sha256();
    // A null object buffer lets CNG allocate it (Windows 7 and later).
    if (::BCryptOpenAlgorithmProvider(&s->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        ::BCryptCreateHash(s->algorithm, &s->hash, nullptr, 0, nullptr, 0, 0) != 0) {
        Release(s);
        return {};
    }
    return HashHandle{s};
}

bool Sha256Add(HashHandle hash, const void* data, uint32_t size) {
    auto* s = static_cast<Sha256*>(hash.raw);
    return ::BCryptHashData(s->hash, static_cast<PUCHAR>(const_cast<void*>(data)), size, 0) == 0;
}

bool Sha256Finish(HashHandle hash, uint8_t digest[32]) {
    auto* s = static_cast<Sha256*>(hash.raw);
    bool ok = ::BCryptFinishHash(s->hash, digest, 32, 0) == 0;
    Release(s);
    return ok;
}

bool VerifyEcdsaP256(const uint8_t publicKeyBlob[72], const uint8_t digest[32], const uint8_t signature[64]) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return false;
    BCRYPT_KEY_HANDLE key = nullptr;
    bool ok = false;
    // 72 bytes are the 8-byte BCRYPT_ECCKEY_BLOB header, then X and Y at 32 each.
    if (::BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                              const_cast<PUCHAR>(publicKeyBlob), 72, 0) == 0) {
        ok = ::BCryptVerifySignature(key, nullptr, const_cast<PUCHAR>(digest), 32,
                                     const_cast<PUCHAR>(signature), 64, 0) == 0;
        ::BCryptDestroyKey(key);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

} // namespace plat
