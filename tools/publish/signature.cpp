// ECDSA P-256 signing and checking with OpenSSL 3; see signature.h.
#include "tools/publish/signature.h"

#include "tools/publish/keys.h"

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

namespace {

// Signs and verifies with SHA-256 through OpenSSL, converting between its DER signatures and the
// fixed-width r || s form. SignList signs first and passes the DER to RawFromDerSignature;
// VerifyListSignature starts with DerFromRawSignature and hands OpenSSL the result.
// VerifyStatementSignature turns a point into a key and reuses the list check. The deleters below
// let each early return free its OpenSSL objects.
constexpr int kCoordinateSize = 32;

struct EcdsaSigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool RawFromDerSignature(std::string_view der, std::string* raw) {
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a local one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!sig) return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to `sig` and must not be freed here.
    ECDSA_SIG_get0(sig.get(), &r, &s);
    // Both halves have a fixed place: r = 5 gives 31 zero bytes and then 05 at index 31. `raw` is
    // overwritten even when the conversion below fails.
    raw->assign(kRawSignatureSize, '\0');
    unsigned char* out = reinterpret_cast<unsigned char*>(raw->data());
    // bn2binpad left-pads with zeros and fails if a number is wider than 32 bytes.
    return BN_bn2binpad(r, out, kCoordinateSize) == kCoordinateSize &&
           BN_bn2binpad(s, out + kCoordinateSize, kCoordinateSize) == kCoordinateSize;
}

bool DerFromRawSignature(std::string_view raw, std::string* der) {
    if (raw.size() != kRawSignatureSize) return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(raw.data());
    std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(in, kCoordinateSize, nullptr);
    BIGNUM* s = BN_bin2bn(in + kCoordinateSize, kCoordinateSize, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only on success. Until then they are freed here,
    // and BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // The first call only measures, the second writes. r = 5 and s = 7 take 8 bytes; two 32-byte
    // numbers with their top bit set take 72, since DER adds a zero byte to each.
    int size = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (size <= 0) return false;
    der->assign(static_cast<size_t>(size), '\0');
    unsigned char* out = reinterpret_cast<unsigned char*>(der->data());
    return i2d_ECDSA_SIG(sig.get(), &out) == size;
}

bool SignList(std::string_view listBytes, EVP_PKEY* privateKey, std::string* signature, std::string* error) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    size_t size = 0;
    // With a null output, EVP_DigestSign reports the largest size a signature may need.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, privateKey) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char*>(listBytes.data()), listBytes.size()) != 1) {
        *error = "OpenSSL cannot sign with this key";
        return false;
    }
    std::string der(size, '\0');
    // `size` now becomes the actual length, which can be smaller, so the unused tail is cut off
    // before parsing.
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &size,
                       reinterpret_cast<const unsigned char*>(listBytes.data()), listBytes.size()) != 1 ||
        !RawFromDerSignature(std::string_view(der).substr(0, size), signature)) {
        *error = "OpenSSL cannot sign with this key";
        return false;
    }
    return true;
}

bool VerifyListSignature(std::string_view listBytes, std::string_view signature, EVP_PKEY* key) {
    std::string der;
    if (!DerFromRawSignature(signature, &der)) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // Compared with 1 because OpenSSL reports errors as 0 or negative values, which must not pass
    // as true.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                            reinterpret_cast<const unsigned char*>(listBytes.data()), listBytes.size()) == 1;
}

bool VerifyStatementSignature(const PublicPoint& key, std::string_view message,
                              const RawSignature& signature) {
    // A point that makes no key leaves this empty, and the test below then returns false before
    // the null key is used.
    SigningKey publicKey = KeyFromPoint(key);
    return publicKey &&
           VerifyListSignature(
               message, std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
               publicKey.get());
}
