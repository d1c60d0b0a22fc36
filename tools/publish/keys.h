// The file-list signing key pair (ECDSA P-256) as PEM files: generating a
// new pair, and loading either half. The public half is the PEM that the
// launcher build takes as ARVENHAL_SIGNING_PUBKEY; the private half stays
// with whoever publishes releases.
#pragma once

#include <openssl/evp.h>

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
