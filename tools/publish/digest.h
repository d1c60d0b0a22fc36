// SHA-256 for the publishing tool: of bytes, streamed, and of whole files.
// Digests are written as the file list writes them: 64 lower-case hex
// characters. OpenSSL picks the fastest code for the CPU (SHA extensions).
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct Sha256ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Sha256Context = std::unique_ptr<EVP_MD_CTX, Sha256ContextFree>;

Sha256Context StartSha256();
void AddToSha256(EVP_MD_CTX* context, const void* data, size_t size);
std::string FinishSha256Hex(EVP_MD_CTX* context);

// The 32 raw digest bytes of `bytes`.
std::string Sha256Raw(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

// How much of a file's beginning HashFile hands back when asked: room for a
// header that a check looks for, and for some text before it.
constexpr size_t kFileHeadBytes = 4096;

// HashFile's read size: big enough that the per-call cost vanishes, small
// enough to stay in cache.
constexpr size_t kHashReadBytes = 1 << 20;

// Shown every block that HashFile reads, in order, right after it is
// hashed, so that a search of the content (for a private key) costs no read
// of its own.
struct ReadBlockSink {
    void (*take)(void* context, const char* bytes, size_t size);
    void* context;
};

// Hashes a regular file in kHashReadBytes reads. False, with `error` naming the
// file and the reason, when it cannot be opened or read. `head`, when given,
// receives the first kFileHeadBytes bytes (all of a shorter file), and
// `sink`, when given, every byte, from the same reads.
bool HashFile(const std::string& path, std::string* hexDigest, uint64_t* size, std::string* error,
              std::string* head = nullptr, const ReadBlockSink* sink = nullptr);
