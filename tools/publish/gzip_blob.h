// The gzip form of a blob ("blobs/<hash>.gz"), which a web server sends with
// Content-Encoding gzip to clients that ask for it, and its check.
//
// zlib at kGzipLevel with a gzip header (no name, time 0, so the same content
// always gives the same bytes). The writer streams into an open file and can
// give up early once the output is too big to be worth keeping.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GzipWriter {
    z_stream stream{};
    int fd = -1;                 // where compressed bytes go; not owned
    uint64_t written = 0;        // compressed bytes so far
    uint64_t limit = UINT64_MAX; // beyond this the output is not wanted
    bool overLimit = false;      // gave up: `written` passed `limit`
    bool failed = false;         // zlib or write error; `error` says which
    std::string error;
    std::vector<unsigned char> out; // output buffer
};

// Prepares `writer` to compress into `fd`; false only when zlib cannot start.
bool StartGzip(int fd, uint64_t limit, GzipWriter* writer);
// Compresses more input; does nothing once over the limit or failed.
void AddToGzip(GzipWriter* writer, const void* data, size_t size);
// Ends the stream. True when the whole stream was written within the limit.
bool FinishGzip(GzipWriter* writer);
// Releases zlib's memory; safe after FinishGzip and on a failed writer.
void EndGzip(GzipWriter* writer);

// The zlib level of every gzip form, chosen by measurement
// (`publish_bench --gzip-levels`, docs/publishing.md).
constexpr int kGzipLevel = 6;

// The whole gzip form of `bytes` in memory (for tests, small inputs and the
// level benchmark).
std::string GzipBytes(std::string_view bytes, int level = kGzipLevel);

// True when a gzip stream of `compressedSize` bytes is worth serving for
// content of `size` bytes: it saves at least a tenth. Empty content never is.
bool GzipSavesEnough(uint64_t size, uint64_t compressedSize);

// Decodes a .gz file and reports the SHA-256 and size of what it decodes to.
// False, with `error`, when it cannot be read, is not one well-formed gzip
// stream, or carries bytes after the stream.
bool DigestOfGzipFile(const std::string& path, std::string* hexDigest, uint64_t* decodedSize,
                      std::string* error);
