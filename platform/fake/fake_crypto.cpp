// The fake backend's SHA-256 and ECDSA P-256, over OpenSSL. Only the host
// test build links OpenSSL; the shipped launcher uses CNG (crypto_win32.cpp).
// Also the test-only helpers that sign fixtures and read PEM keys.
#include "platform/fake/fake_internal.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>

namespace {

// Translates between the seam's fixed layouts (72-byte key blob, 32-byte digest, 64-byte r || s)
// and OpenSSL's own objects. Hashing runs Sha256Begin, any number of Sha256Add calls, then one
// Sha256Finish, with the OpenSSL context itself as the handle. VerifyEcdsaP256 rebuilds a key from
// the blob and re-encodes the signature for OpenSSL. SignP256 and KeyBlobFromPem go the other way,
// so their results can be passed straight to the verifier. Failures come back as null, false or an
// empty string.
constexpr uint8_t kEcdsaP256PublicMagic[4] = {0x45, 0x43, 0x53, 0x31}; // "ECS1"

// The caller owns the returned key and frees it with EVP_PKEY_free; null means that the blob was
// refused or could not be imported.
EVP_PKEY* PublicKeyFromBlob(const uint8_t blob[72]) {
    // Bytes 4 to 7 hold the coordinate length in little-endian order, so 32 reads as 32, 0, 0, 0.
    if (std::memcmp(blob, kEcdsaP256PublicMagic, 4) != 0 || blob[4] != 32 || blob[5] || blob[6] || blob[7])
        return nullptr;
    uint8_t point[65];
    point[0] = 0x04; // uncompressed X || Y
    std::memcpy(point + 1, blob + 8, 64);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    // The builder only refers to the point until OSSL_PARAM_BLD_to_param, so the array must live
    // that long.
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx) <= 0 ||
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        key = nullptr;
    // These free functions accept null, so success and failure share one clean-up path.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    return key;
}

} // namespace

namespace plat {

HashHandle Sha256Begin() {
    if (fake::internal::Injected(fake::FakeOp::HashBegin)) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        // A failed start is turned into the null handle, the same result as a failed allocation.
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    }
    return HashHandle{ctx};
}

bool Sha256Add(HashHandle hash, const void* data, uint32_t size) {
    // Data may arrive in pieces of any size; the digest is that of the pieces joined.
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(hash.raw), data, size) == 1;
}

bool Sha256Finish(HashHandle hash, uint8_t digest[32]) {
    auto* ctx = static_cast<EVP_MD_CTX*>(hash.raw);
    unsigned int length = 0;
    bool ok = EVP_DigestFinal_ex(ctx, digest, &length) == 1 && length == 32;
    // Freed whatever the result, so the handle must not be added to or finished again.
    EVP_MD_CTX_free(ctx);
    return ok;
}

bool VerifyEcdsaP256(const uint8_t publicKeyBlob[72], const uint8_t digest[32], const uint8_t signature[64]) {
    EVP_PKEY* key = PublicKeyFromBlob(publicKeyBlob);
    if (!key) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // The signature object takes over both numbers, so freeing it frees them as well.
    ECDSA_SIG_set0(sig, BN_bin2bn(signature, 32, nullptr), BN_bin2bn(signature + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // OpenSSL verifies the DER form, so the raw pair is encoded first. With a null pointer the
    // encoder allocates the buffer, which is why it is freed below.
    int derLength = i2d_ECDSA_SIG(sig, &der);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = derLength > 0 && ctx && EVP_PKEY_verify_init(ctx) > 0 &&
              EVP_PKEY_verify(ctx, der, static_cast<size_t>(derLength), digest, 32) == 1;
    EVP_PKEY_CTX_free(ctx);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace plat

namespace fake {

// Signing uses a fresh random number, so two signatures of the same bytes differ; check them by
// verifying, not by comparing.
std::string SignP256(const std::string& privateKeyPemPath, const std::string& bytes) {
    std::string result;
    FILE* file = std::fopen(privateKeyPemPath.c_str(), "rb");
    if (!file) return result;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key) return result;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t derLength = 0;
    unsigned char der[128];
    // The first EVP_DigestSign call only asks for the largest length, the second signs. A P-256
    // signature takes at most 72 bytes in DER, so 128 is enough.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &derLength, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) == 1 &&
        derLength <= sizeof der &&
        EVP_DigestSign(ctx, der, &derLength, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) == 1) {
        const unsigned char* p = der;
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength));
        if (sig) {
            unsigned char raw[64];
            // Padding keeps s at offset 32 even when r is short: a 31-byte r gets one leading
            // zero.
            BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32);
            BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32);
            result.assign(reinterpret_cast<char*>(raw), 64);
            ECDSA_SIG_free(sig);
        }
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return result;
}

std::string KeyBlobFromPem(const std::string& publicKeyPemPath) {
    std::string blob;
    FILE* file = std::fopen(publicKeyPemPath.c_str(), "rb");
    if (!file) return blob;
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key) return blob;
    unsigned char point[65];
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) == 1 &&
        length == 65) {
        blob.assign(reinterpret_cast<const char*>(kEcdsaP256PublicMagic), 4);
        // The length is given because the literal contains zero bytes; without it the string would
        // end after the first byte.
        blob += std::string("\x20\0\0\0", 4);
        // Skips the 0x04 prefix of the point, which gives 4 + 4 + 64 = 72 bytes.
        blob.append(reinterpret_cast<char*>(point + 1), 64);
    }
    EVP_PKEY_free(key);
    return blob;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // High half first, so 0xAB becomes "ab" and the digest 64 characters.
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

} // namespace fake
