// P-256 key files with OpenSSL 3; see keys.h.
#include "tools/publish/keys.h"

#include "tools/publish/digest.h"

#include "core/text.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// X || Y of the public points of the four public keys under tests/keys/
// (test-signing, other-test, online-test, next-root-test): the last 64 bytes of
// `openssl pkey -pubin -in FILE -outform DER`. Built in because the tool runs
// where there is no source tree; a test holds them to the committed files.
constexpr std::string_view kCommittedTestPoints[] = {
    "01cb03a4a3d2e1c5f6e369b67ec890a12a598981efec73d3ff4525d2a5834cf5"
    "72a6811e7d49987ec67494d76241a2fc0476acbda43fd7e7fbe930dd4bb0b917",
    "65696d5dc90e9e1229060fde38212bddcc70099925caf3493d3e97a04b964d1c"
    "042f96ed46e50a2518dd25daa6d0246d9c9f98b5f1776bbb4fe4f3a864464d85",
    "ef478b0129ca0b13ecf374b32dca2d4cf8376fc8a66056e34afb544ee5bde1a2"
    "b260918b3524cad33b050ac97bcf9ce4b0dfcc813b814b4ae522e04c62393c9e",
    "d6c140ea5bbca225213407d76463fac2b839de0d5182f98c0d13df5fe905b9c2"
    "d7352abcd68ceffb3b5e25405f26425e8cf962758f8d5e44a59ef2cbddf2a547",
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

// The value of each base64 character; kLineBreak for CR and LF, which a run
// of base64 text may hold (PEM breaks its lines every 64 characters);
// kNotBase64 for every other byte, '=' too: it only ends a run.
constexpr uint8_t kLineBreak = 64, kNotBase64 = 65;
constexpr std::array<uint8_t, 256> kBase64Values = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kNotBase64);
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    values['\r'] = values['\n'] = kLineBreak;
    return values;
}();

bool InRun(char c) {
    return kBase64Values[static_cast<uint8_t>(c)] <= kLineBreak;
}

bool Holds(std::string_view bytes, std::string_view needle) {
    return memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
}

// Adds the next piece of a base64 run to the characters kept of it, searches
// them, and keeps what a match going on in the next piece may need: all but
// its last character.
void SearchRunPiece(ScalarSearch* search, const char* piece, size_t size, bool runEnds) {
    const ScalarNeedle& needle = *search->needle;
    std::string& text = search->runText;
    for (size_t i = 0; i < size; ++i)
        if (piece[i] != '\r' && piece[i] != '\n') text.push_back(piece[i]);
    if (text.size() >= needle.shortestBase64)
        for (const std::string& form : needle.base64)
            if (Holds(text, form)) search->found = ScalarFound::InBase64;
    size_t keep = 0;
    if (!runEnds)
        for (const std::string& form : needle.base64)
            keep = std::max(keep, form.size() - 1);
    if (text.size() > keep) text.erase(0, text.size() - keep);
    search->inRun = !runEnds;
}

// The two bytes at `bytes` as one number, as ScalarNeedle::pairs indexes them.
unsigned PairAt(const char* bytes) {
    uint16_t pair;
    memcpy(&pair, bytes, sizeof(pair));
    return pair;
}

bool HasPair(const ScalarNeedle& needle, const char* bytes) {
    const unsigned pair = PairAt(bytes);
    return (needle.pairs[pair >> 6] >> (pair & 63) & 1) != 0;
}

// Whether `bytes` hold the needle's bytes. Each match covers one of the
// pairs at 0, n - 1, 2(n - 1), ... (n the needle's length), and a pair that
// the needle lacks rules out every match around it: on other data than the
// key this looks at one pair in n - 1 bytes.
bool HoldsScalar(const ScalarNeedle& needle, const char* bytes, size_t size) {
    const std::string& scalar = needle.bytes;
    const size_t n = scalar.size();
    if (n < 3) return Holds(std::string_view(bytes, size), scalar);
    for (size_t j = 0; j + 1 < size; j += n - 1) {
        if (!HasPair(needle, bytes + j)) continue;
        const size_t from = j > n - 2 ? j - (n - 2) : 0, to = std::min(size, j + n);
        if (Holds(std::string_view(bytes + from, to - from), scalar)) return true;
    }
    return false;
}

#if defined(__x86_64__)
// For each of the 32 bytes at `bytes`, whether it could be in a base64 run:
// 0x2B to 0x7F, CR or LF. Wider than base64, so that three compares decide.
__attribute__((target("avx2"))) uint32_t MaybeRunBits32(const char* bytes) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i lineBreak = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x2A)), lineBreak)));
}

__attribute__((target("avx2"))) size_t FirstRunBlockAvx2(const char* bytes, size_t from, size_t size) {
    size_t at = from;
    for (; at + 64 <= size; at += 64) {
        const uint64_t bits =
            MaybeRunBits32(bytes + at) | static_cast<uint64_t>(MaybeRunBits32(bytes + at + 32)) << 32;
        // Whether a 16-bit lane of `bits` is all ones, that is one of `gaps` is zero.
        const uint64_t gaps = ~bits;
        if (((gaps - 0x0001000100010001) & ~gaps & 0x8000800080008000) != 0) break;
    }
    for (; at + 16 <= size; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i lineBreak =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x2A)), lineBreak)) == 0xFFFF)
            return at;
    }
    return size;
}
#endif

// The first block of 16 bytes, from `from` on in steps of 16, whose bytes
// could all be in a base64 run (MaybeRunBits32); `size` when there is none.
// A run long enough to hold the key holds one such block whole, so a run
// that begins after `from` begins at most 15 bytes before the first found.
size_t FirstRunBlock(const char* bytes, size_t from, size_t size) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return FirstRunBlockAvx2(bytes, from, size);
#endif
    // Without the vector compares every block may be one, and the exact
    // search (SearchRunsFrom) looks at every byte.
    return from + 16 <= size ? from : size;
}

// The exact search for runs that begin from `i` (right after a byte outside
// any run) up to `limit`. A run long enough to hold the key covers the byte
// `shortest - 1` after its start: where that byte is outside a run, the
// whole window is skipped. Returns where it stopped, or `size` when the read
// ended inside a run, which goes on in the next.
size_t SearchRunsFrom(ScalarSearch* search, const char* bytes, size_t i, size_t limit, size_t size) {
    const size_t shortest = search->needle->shortestBase64;
    while (search->found == ScalarFound::No && i < limit && i + shortest <= size) {
        const size_t last = i + shortest - 1;
        if (!InRun(bytes[last])) {
            i = last + 1;
            continue;
        }
        size_t start = last;
        while (start > i && InRun(bytes[start - 1]))
            --start;
        if (start > i) {
            i = start;
            continue;
        }
        size_t end = last + 1;
        while (end < size && InRun(bytes[end]))
            ++end;
        search->runText.clear();
        SearchRunPiece(search, bytes + i, end - i, end < size);
        if (end == size) return size;
        i = end + 1;
    }
    return i;
}

// The bytes of base64 text, skipping white space (line breaks, indentation)
// and ending at any other character that is not base64.
std::string BytesFromBase64Text(std::string_view text) {
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        uint8_t value = kBase64Values[static_cast<uint8_t>(c)];
        if (value >= 64) break;
        bits = (bits << 6 | value) & 0xFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>(bits >> count));
        }
    }
    return bytes;
}

// The size of the header of a definite-length DER element at `der`, with
// the length of its contents in `length`; 0 when it does not fit in `size`.
size_t DerHeaderSize(const uint8_t* der, size_t size, size_t* length) {
    if (size < 2) return 0;
    size_t header = 2;
    *length = der[1];
    if (der[1] == 0x81 && size >= 3) {
        header = 3;
        *length = der[2];
    } else if (der[1] == 0x82 && size >= 4) {
        header = 4;
        *length = static_cast<size_t>(der[2]) << 8 | der[3];
    } else if (der[1] >= 0x80) {
        return 0;
    }
    return header + *length <= size ? header : 0;
}

// Whether a private key in DER starts at `der` (more may follow it);
// `scalar` receives an EC key's private scalar.
bool ParsePrivateKeyDer(const uint8_t* der, size_t size, std::string* scalar) {
    // Each private-key structure is a SEQUENCE that opens with a version
    // INTEGER of 0 or 1 (SEC1, PKCS#1, PKCS#8) or with the algorithm that
    // encrypts it (encrypted PKCS#8). Only what has that shape goes to
    // OpenSSL's decoders, which cost far more to set up than this look.
    size_t length = 0;
    size_t header = DerHeaderSize(der, size, &length);
    if (header == 0 || der[0] != 0x30 || length < 32) return false;
    const uint8_t* inner = der + header;
    const long total = static_cast<long>(header + length);
    bool found = false;
    ERR_set_mark();
    if (inner[0] == 0x02 && inner[1] == 0x01 && inner[2] <= 1) {
        const unsigned char* at = der;
        SigningKey key(d2i_AutoPrivateKey(nullptr, &at, total));
        if (key) {
            found = true;
            *scalar = PrivateScalar(key.get());
        } else {
            // A PKCS#8 key of an algorithm that OpenSSL cannot load.
            at = der;
            PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &at, total);
            found = info != nullptr;
            PKCS8_PRIV_KEY_INFO_free(info);
        }
    } else if (inner[0] == 0x30) {
        // The same shape as a signature's DigestInfo; only a password-based
        // encryption makes it a key.
        const unsigned char* at = der;
        X509_SIG* encrypted = d2i_X509_SIG(nullptr, &at, total);
        if (encrypted != nullptr) {
            const X509_ALGOR* algorithm = nullptr;
            const ASN1_OBJECT* oid = nullptr;
            X509_SIG_get0(encrypted, &algorithm, nullptr);
            X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
            found = EVP_PBE_find(EVP_PBE_TYPE_OUTER, OBJ_obj2nid(oid), nullptr, nullptr, nullptr) == 1;
            X509_SIG_free(encrypted);
        }
    }
    ERR_pop_to_mark();
    return found;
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

bool PointOfKey(EVP_PKEY* key, PublicPoint* point) {
    return PointFromHex(PublicPointHex(key), point);
}

SigningKey KeyFromPoint(const PublicPoint& point) {
    // A SubjectPublicKeyInfo of a P-256 key is this header (the algorithm,
    // the curve, a bit string of an uncompressed point) and then X and Y.
    static constexpr uint8_t kHeader[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                          0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                          0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
    uint8_t der[sizeof(kHeader) + 64];
    memcpy(der, kHeader, sizeof(kHeader));
    memcpy(der + sizeof(kHeader), point.data(), point.size());
    const unsigned char* at = der;
    ERR_set_mark();
    SigningKey key(d2i_PUBKEY(nullptr, &at, sizeof(der)));
    ERR_pop_to_mark();
    return key;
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

// --- Finding a private key in what a file holds ---------------------------------

std::string PrivateScalar(EVP_PKEY* key) {
    BIGNUM* value = nullptr;
    uint8_t bytes[32];
    std::string scalar;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &value) == 1 &&
        BN_bn2binpad(value, bytes, sizeof(bytes)) == sizeof(bytes))
        scalar.assign(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    BN_clear_free(value);
    OPENSSL_cleanse(bytes, sizeof(bytes));
    return scalar;
}

ScalarNeedle ScalarNeedleFrom(std::string_view scalar) {
    ScalarNeedle needle;
    size_t zeros = std::min(scalar.find_first_not_of('\0'), scalar.size());
    needle.bytes = scalar.substr(zeros);
    if (needle.bytes.empty()) return needle;
    for (size_t i = 0; i + 1 < needle.bytes.size(); ++i) {
        const unsigned pair = PairAt(needle.bytes.data() + i);
        needle.pairs[pair >> 6] |= uint64_t{1} << (pair & 63);
    }
    needle.shortestBase64 = SIZE_MAX;
    for (size_t position = 0; position < 3; ++position) {
        std::string group = std::string(position, '\0') + needle.bytes;
        std::string text(4 * ((group.size() + 2) / 3) + 1, '\0');
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(group.data()), static_cast<int>(group.size()));
        // Character i holds bits 6i to 6i + 5 of `group`; the needle's are
        // bits 8 * position to 8 * group.size() - 1.
        size_t first = (8 * position + 5) / 6, end = 8 * group.size() / 6;
        needle.base64[position] = text.substr(first, end - first);
        needle.shortestBase64 = std::min(needle.shortestBase64, needle.base64[position].size());
    }
    return needle;
}

void StartScalarSearch(const ScalarNeedle* needle, ScalarSearch* search) {
    search->needle = needle;
    search->found = ScalarFound::No;
    search->tail.clear();
    search->inRun = false;
    search->runText.clear();
}

void SearchForScalar(ScalarSearch* search, const char* bytes, size_t size) {
    if (search->found != ScalarFound::No || size == 0 || search->needle->bytes.empty()) return;
    // As bytes: across the end of the last read, then in this one.
    const std::string& needle = search->needle->bytes;
    const size_t keep = needle.size() - 1;
    std::string& tail = search->tail;
    const bool across = !tail.empty();
    tail.append(bytes, std::min(size, keep));
    if ((across && Holds(tail, needle)) || HoldsScalar(*search->needle, bytes, size)) {
        search->found = ScalarFound::AsBytes;
        return;
    }
    if (size >= keep)
        tail.assign(bytes + size - keep, keep);
    else if (tail.size() > keep)
        tail.erase(0, tail.size() - keep);

    // In base64 runs: the one that the last read ended in, then those that
    // begin in this read, found from the blocks where one may be.
    size_t i = 0;
    if (search->inRun) {
        size_t end = 0;
        while (end < size && InRun(bytes[end]))
            ++end;
        SearchRunPiece(search, bytes, end, end < size);
        if (end == size) return;
        i = end + 1;
    }
    while (search->found == ScalarFound::No && i + search->needle->shortestBase64 <= size) {
        const size_t block = FirstRunBlock(bytes, i, size);
        if (block == size) break;
        size_t start = block;
        while (start > i && InRun(bytes[start - 1]))
            --start;
        i = SearchRunsFrom(search, bytes, start, block + 16, size);
    }
    if (search->found != ScalarFound::No || i >= size) return;
    // A run too short yet, which may go on in the next read.
    size_t start = size;
    while (start > i && InRun(bytes[start - 1]))
        --start;
    if (start < size) {
        search->runText.clear();
        SearchRunPiece(search, bytes + start, size - start, false);
    }
}

ScalarFound FinishScalarSearch(ScalarSearch* search) {
    if (search->found == ScalarFound::No && search->inRun) SearchRunPiece(search, nullptr, 0, true);
    return search->found;
}

bool FindPrivateKey(std::string_view bytes, HeldPrivateKey* key) {
    *key = HeldPrivateKey{};
    constexpr std::string_view kBegin = "-----BEGIN ", kDashes = "-----";
    for (size_t at = bytes.find(kBegin); at != std::string_view::npos; at = bytes.find(kBegin, at + 1)) {
        size_t labelStart = at + kBegin.size(), labelEnd = bytes.find(kDashes, labelStart);
        if (labelEnd == std::string_view::npos) break;
        std::string_view label = bytes.substr(labelStart, labelEnd - labelStart);
        if (!label.ends_with("PRIVATE KEY") || label.find('\n') != std::string_view::npos) continue;
        std::string_view body = bytes.substr(labelEnd + kDashes.size());
        body = body.substr(0, body.find(kDashes));
        if (label == "OPENSSH PRIVATE KEY") {
            if (BytesFromBase64Text(body).starts_with(std::string_view("openssh-key-v1\0", 15))) {
                key->form = "OpenSSH";
                return true;
            }
            continue;
        }
        // The headers of OpenSSL's own encryption of a PEM key: nothing to
        // decode without the pass phrase, and nothing else writes them.
        const bool encrypted = body.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
        std::string der = BytesFromBase64Text(body);
        if (encrypted ||
            ParsePrivateKeyDer(reinterpret_cast<const uint8_t*>(der.data()), der.size(), &key->scalar)) {
            key->form = "PEM";
            return true;
        }
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); ++at) {
        const void* sequence = memchr(data + at, 0x30, bytes.size() - at);
        if (sequence == nullptr) break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(sequence) - data);
        if (ParsePrivateKeyDer(data + at, bytes.size() - at, &key->scalar)) {
            key->form = "DER";
            return true;
        }
    }
    return false;
}
