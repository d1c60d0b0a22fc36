// SHA-256 over OpenSSL's EVP interface; see digest.h.
#include "tools/publish/digest.h"

#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Fetched once: EVP_sha256() makes every init look the algorithm up in the
// provider tables again, under a lock that the hashing threads would share.
const EVP_MD* Sha256Algorithm() {
    static EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (algorithm == nullptr) abort();
    return algorithm;
}

} // namespace

Sha256Context StartSha256() {
    Sha256Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), Sha256Algorithm(), nullptr) != 1) abort();
    return context;
}

void AddToSha256(EVP_MD_CTX* context, const void* data, size_t size) {
    if (EVP_DigestUpdate(context, data, size) != 1) abort();
}

std::string FinishSha256Hex(EVP_MD_CTX* context) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) abort();
    return HexFromBytes(digest, length);
}

std::string Sha256Raw(std::string_view bytes) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, Sha256Algorithm(), nullptr) != 1) abort();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Sha256Hex(std::string_view bytes) {
    std::string raw = Sha256Raw(bytes);
    return HexFromBytes(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

bool HashFile(const std::string& path, std::string* hexDigest, uint64_t* size, std::string* error,
              std::string* head, const ReadBlockSink* sink) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot be read (" + strerror(errno) + ")";
        return false;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // One buffer and one hash context per thread for its whole life: a fresh
    // megabyte per file would cost more in page faults and zeroing than
    // hashing a small file, and a fresh context costs allocations.
    thread_local std::unique_ptr<char[]> buffer(new char[kHashReadBytes]);
    thread_local Sha256Context context = StartSha256();
    if (EVP_DigestInit_ex(context.get(), Sha256Algorithm(), nullptr) != 1) abort();
    uint64_t total = 0;
    bool ok = true;
    if (head != nullptr) head->clear();
    for (;;) {
        ssize_t got = read(fd, buffer.get(), kHashReadBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = path + ": read failed (" + strerror(errno) + ")";
            ok = false;
            break;
        }
        if (got == 0) break;
        AddToSha256(context.get(), buffer.get(), static_cast<size_t>(got));
        if (head != nullptr && head->size() < kFileHeadBytes)
            head->append(buffer.get(), std::min(static_cast<size_t>(got), kFileHeadBytes - head->size()));
        if (sink != nullptr) sink->take(sink->context, buffer.get(), static_cast<size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    close(fd);
    if (!ok) return false;
    *hexDigest = FinishSha256Hex(context.get());
    *size = total;
    return true;
}
