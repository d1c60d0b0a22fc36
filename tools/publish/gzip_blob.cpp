// Streaming gzip with zlib; see gzip_blob.h.
#include "tools/publish/gzip_blob.h"

#include "tools/publish/digest.h"
#include "tools/publish/fd_write.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Compresses through zlib in two ways, and checks gzip files by decoding them. The streaming way
// keeps its state in a GzipWriter: start it, add data any number of times, finish, then end it to
// release zlib's memory. Each piece of output passes through one pump, which counts it against a
// limit and writes it to the descriptor. The first failure or an exceeded limit stops all later
// work, so a caller can wait for the result of finishing. The one-call way works purely in memory.
constexpr size_t kBlock = 256 * 1024;
// windowBits 15 plus 16 asks zlib for a gzip header and trailer.
constexpr int kGzipWindowBits = 15 + 16;

// Runs deflate until it needs more input (or, when finishing, until the end).
void Pump(GzipWriter* writer, int flush) {
    int rc;
    // A full output buffer means zlib may hold more, so the loop runs again. When finishing it
    // also goes on until zlib reports the end of the stream, as the trailer has to be out too.
    do {
        writer->stream.next_out = writer->out.data();
        writer->stream.avail_out = static_cast<uInt>(writer->out.size());
        rc = deflate(&writer->stream, flush);
        if (rc == Z_STREAM_ERROR) {
            writer->failed = true;
            writer->error = "zlib deflate failed";
            return;
        }
        size_t produced = writer->out.size() - writer->stream.avail_out;
        writer->written += produced;
        // Checked before writing, so no more than the limit ever reaches the descriptor; output of
        // exactly the limit passes. Going over sets its own flag and no error text, which keeps it
        // apart from a real failure.
        if (writer->written > writer->limit) {
            writer->overLimit = true;
            return;
        }
        if (!WriteAllToFd(writer->fd, writer->out.data(), produced)) {
            writer->failed = true;
            writer->error = std::string("cannot write the compressed blob (") + strerror(errno) + ")";
            return;
        }
    } while (writer->stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

} // namespace

bool StartGzip(int fd, uint64_t limit, GzipWriter* writer) {
    writer->fd = fd;
    writer->limit = limit;
    writer->out.resize(kBlock);
    if (deflateInit2(&writer->stream, kGzipLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        writer->failed = true;
        writer->error = "zlib cannot start";
        return false;
    }
    return true;
}

void AddToGzip(GzipWriter* writer, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // After a failure or an exceeded limit this does nothing, so callers need not test the writer
    // between calls.
    while (size > 0 && !writer->failed && !writer->overLimit) {
        // avail_in is 32 bits wide; feed large inputs in slices.
        size_t slice = size < kBlock ? size : kBlock;
        // zlib's input pointer is not const by default, but deflate only reads through it.
        writer->stream.next_in = const_cast<unsigned char*>(bytes);
        writer->stream.avail_in = static_cast<uInt>(slice);
        Pump(writer, Z_NO_FLUSH);
        // The pump returns without a failure only once zlib has taken the whole slice, so the full
        // step is right. An input of 600 KiB goes in as 256, 256 and 88 KiB.
        bytes += slice;
        size -= slice;
    }
}

bool FinishGzip(GzipWriter* writer) {
    if (!writer->failed && !writer->overLimit) {
        // No new input is left; this pass only drains what zlib still holds and writes the
        // trailer.
        writer->stream.next_in = nullptr;
        writer->stream.avail_in = 0;
        Pump(writer, Z_FINISH);
    }
    return !writer->failed && !writer->overLimit;
}

void EndGzip(GzipWriter* writer) {
    // deflateEnd clears the state pointer, so a second call does nothing. The descriptor stays
    // open for its owner to close.
    if (writer->stream.state != nullptr) deflateEnd(&writer->stream);
}

std::string GzipBytes(std::string_view bytes, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
    // The bound depends on the level and wrapper, so it is asked for after the setup. With that
    // much room a single finishing call must reach the end, and anything else aborts.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) abort();
    // Cuts the worst-case buffer down to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// For 1000 bytes, 900 compressed passes (9000 <= 9000) and 901 does not (9010 > 9000). An empty
// file never saves enough.
bool GzipSavesEnough(uint64_t size, uint64_t compressedSize) {
    // compressed <= 0.9 * size, in integers that cannot overflow.
    return size > 0 &&
           static_cast<unsigned __int128>(compressedSize) * 10 <= static_cast<unsigned __int128>(size) * 9;
}

// Decodes block by block and hashes the decoded bytes, so memory use does not grow with the file.
// The two results are set only on success.
bool DigestOfGzipFile(const std::string& path, std::string* hexDigest, uint64_t* decodedSize,
                      std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot be read (" + strerror(errno) + ")";
        return false;
    }
    z_stream stream{};
    // With these window bits inflate accepts only the gzip format, not a bare zlib stream.
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) abort();
    Sha256Context sha = StartSha256();
    std::vector<unsigned char> in(kBlock), out(kBlock);
    uint64_t decoded = 0;
    bool ended = false, ok = true;
    for (;;) {
        ssize_t got = read(fd, in.data(), in.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = path + ": read failed (" + strerror(errno) + ")";
            ok = false;
            break;
        }
        if (got == 0) break;
        // Catches extra data that begins with a new read; the check after the inner loop catches
        // it within the same block. A second gzip member counts as extra data too.
        if (ended) {
            *error = path + ": bytes after the end of the gzip stream";
            ok = false;
            break;
        }
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        // Also loop while the output buffer came back full: zlib may hold
        // decoded bytes that did not fit yet.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            int rc = inflate(&stream, Z_NO_FLUSH);
            // Happens when the previous pass filled the output buffer exactly and zlib had nothing
            // more to give. It is no error, only a request for input.
            if (rc == Z_BUF_ERROR && stream.avail_in == 0) break; // needs the next read
            if (rc != Z_OK && rc != Z_STREAM_END) {
                *error =
                    path + ": not a valid gzip stream (" + (stream.msg ? stream.msg : "zlib error") + ")";
                ok = false;
                break;
            }
            size_t produced = out.size() - stream.avail_out;
            // Hashed before the end is noted, because the call that ends the stream can still
            // deliver bytes.
            AddToSha256(sha.get(), out.data(), produced);
            decoded += produced;
            if (rc == Z_STREAM_END) ended = true;
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        if (!ok) break;
        if (ended && stream.avail_in > 0) {
            *error = path + ": bytes after the end of the gzip stream";
            ok = false;
            break;
        }
    }
    // Each way out of the loop is a break, so zlib's state and the descriptor are released here in
    // one place.
    inflateEnd(&stream);
    close(fd);
    // The file ran out before zlib saw a complete trailer. An empty file ends here as well. A
    // trailer with a wrong checksum has already failed in inflate.
    if (ok && !ended) {
        *error = path + ": the gzip stream is cut short";
        ok = false;
    }
    if (!ok) return false;
    *hexDigest = FinishSha256Hex(sha.get());
    *decodedSize = decoded;
    return true;
}
