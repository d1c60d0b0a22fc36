// P-256 key files with OpenSSL 3; see keys.h.
#include "tools/publish/keys.h"

#include "tools/publish/digest.h"

#include "core/text.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// X || Y of the public points of tests/keys/test-signing-public.pem and
// tests/keys/other-test-public.pem: the last 64 bytes of
// `openssl pkey -pubin -in FILE -outform DER`. Built in because the tool runs
// where there is no source tree; a test holds them to the committed files.
constexpr std::string_view kCommittedTestPoints[] = {
    "01cb03a4a3d2e1c5f6e369b67ec890a12a598981efec73d3ff4525d2a5834cf5"
    "72a6811e7d49987ec67494d76241a2fc0476acbda43fd7e7fbe930dd4bb0b917",
    "65696d5dc90e9e1229060fde38212bddcc70099925caf3493d3e97a04b964d1c"
    "042f96ed46e50a2518dd25daa6d0246d9c9f98b5f1776bbb4fe4f3a864464d85",
};

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

bool IsP256(EVP_PKEY* key) {
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group, sizeof(group), &length) == 1 &&
           strcmp(group, "prime256v1") == 0;
}

std::string TextOf(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

// Creates `path` (never replacing a file) with exactly `mode` and writes it.
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode, std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = path + ": cannot be created (" + strerror(errno) + ")";
        return false;
    }
    // The umask may only take permissions away; state them exactly anyway.
    bool ok = fchmod(fd, mode) == 0 &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (!ok) *error = path + ": cannot be written (" + strerror(errno) + ")";
    close(fd);
    if (!ok) unlink(path.c_str());
    return ok;
}

// The public point as X || Y in hexadecimal; empty when it cannot be had.
std::string PublicPointHex(EVP_PKEY* key) {
    BIGNUM* x = nullptr;
    BIGNUM* y = nullptr;
    uint8_t point[64];
    std::string hex;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &x) == 1 &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &y) == 1 && BN_bn2binpad(x, point, 32) == 32 &&
        BN_bn2binpad(y, point + 32, 32) == 32)
        hex = HexFromBytes(point, sizeof(point));
    BN_free(x);
    BN_free(y);
    return hex;
}

bool ReadPemFile(const std::string& path, Bio* bio, std::string* error) {
    bio->reset(BIO_new_file(path.c_str(), "r"));
    if (!*bio) *error = path + ": cannot be read (" + strerror(errno) + ")";
    return static_cast<bool>(*bio);
}

} // namespace

bool GenerateSigningKeyFiles(const std::string& privatePath, const std::string& publicPath,
                             std::string* error) {
    struct stat info;
    for (const std::string& path : {privatePath, publicPath}) {
        if (lstat(path.c_str(), &info) == 0) {
            *error = path + ": already exists; a key file is never overwritten";
            return false;
        }
    }
    SigningKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Bio privatePem(BIO_new(BIO_s_mem())), publicPem(BIO_new(BIO_s_mem()));
    if (!key || !privatePem || !publicPem ||
        PEM_write_bio_PrivateKey(privatePem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(publicPem.get(), key.get()) != 1) {
        *error = "OpenSSL cannot generate a P-256 key";
        return false;
    }
    if (!WriteNewFile(privatePath, TextOf(privatePem.get()), 0600, error)) return false;
    if (!WriteNewFile(publicPath, TextOf(publicPem.get()), 0644, error)) {
        unlink(privatePath.c_str());
        return false;
    }
    return true;
}

bool LoadPrivateKey(const std::string& path, SigningKey* key, std::string* error) {
    Bio bio;
    if (!ReadPemFile(path, &bio, error)) return false;
    key->reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!*key || !IsP256(key->get())) {
        *error = path + ": not a P-256 private key in PEM form";
        key->reset();
        return false;
    }
    return true;
}

bool LoadPublicKey(const std::string& path, SigningKey* key, std::string* error) {
    Bio bio;
    if (!ReadPemFile(path, &bio, error)) return false;
    key->reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!*key || !IsP256(key->get())) {
        *error = path + ": not a P-256 public key in PEM form";
        key->reset();
        return false;
    }
    return true;
}

std::string KeyFingerprint(EVP_PKEY* key) {
    return Sha256Hex(PublicPointHex(key)).substr(0, 16);
}

bool IsCommittedTestKey(EVP_PKEY* key) {
    std::string point = PublicPointHex(key);
    for (std::string_view test : kCommittedTestPoints)
        if (point == test) return true;
    return false;
}

std::string PrivateKeyPemLabel(std::string_view head) {
    constexpr std::string_view kBegin = "-----BEGIN ", kEnd = "PRIVATE KEY-----";
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3); // saved by an editor with a BOM
    for (size_t start = 0; start < head.size();) {
        size_t end = head.find('\n', start);
        std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.starts_with(kBegin) && line.ends_with(kEnd) && line.size() >= kBegin.size() + kEnd.size())
            return std::string(line.substr(kBegin.size(), line.size() - kBegin.size() - 5));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {};
}
