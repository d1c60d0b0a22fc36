// Writing chunks and chunk indexes; see chunk_store.h.
#include "tools/publish/chunk_store.h"

#include "core/chunking.h"
#include "tools/publish/digest.h"
#include "tools/publish/fd_write.h"
#include "tools/publish/site_layout.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Cuts a file into chunks in a single read, stores each under its digest unless it is already
// there, and describes the result in two indexes: one lists pieces just for chunks new to this
// release, the other for every chunk. WriteChunkTemporaries leaves new files under temporary names
// and queues their renames in PendingChunks. PlaceChunks carries these out in queue order, or
// DiscardChunks deletes the temporaries. ReadSitePieces and ReadSiteChunkIndex load the two
// indexes back from the site.
constexpr size_t kReadBlock = 1 << 20;

// The size of a stored chunk already in place, or -1.
int64_t StoredSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

// On success the caller owns the file named by *temp; on failure the file is gone and *temp is
// empty.
bool WriteTemporary(const std::string& folder, std::string_view bytes, std::string* temp,
                    std::string* error) {
    *temp = TemporaryPathIn(folder);
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = *temp + ": cannot be created (" + strerror(errno) + ")";
        temp->clear();
        return false;
    }
    const bool written = WriteAllToFd(fd, bytes.data(), bytes.size());
    close(fd);
    if (!written) {
        *error = *temp + ": cannot be written (" + strerror(errno) + ")";
        unlink(temp->c_str());
        temp->clear();
        return false;
    }
    return true;
}

// One chunk in the store: kept when there, else written (deflated, at
// zlib's fastest level, when `deflate` and that is smaller). Sets its entry's
// stored size.
bool StoreChunk(const std::string& site, const uint8_t* data, bool deflate, ChunkEntry* c,
                PendingChunks* pending, std::string* error) {
    const std::string hex = HexFromChunkDigest(c->digest);
    const std::string final = SiteChunkPath(site, hex);
    const int64_t there = StoredSize(final);
    // A stored chunk is either raw, with exactly c->size bytes, or deflated and smaller. For a
    // 4096-byte chunk a file of 4096 or 1500 bytes is kept, while one of 0 or 5000 is written
    // anew.
    if (there > 0 && there <= static_cast<int64_t>(c->size)) {
        c->storedSize = static_cast<uint32_t>(there);
        return true;
    }
    // Reused by later calls on the same thread. `stored` may point into it, so the bytes must be
    // written out before this function returns.
    thread_local std::string deflated;
    deflated.resize(compressBound(c->size));
    uLongf length = deflated.size();
    std::string_view stored(reinterpret_cast<const char*>(data), c->size);
    // When zlib fails or does not shrink the chunk, the raw bytes stay selected. An equal length
    // counts as no gain, so a stored size equal to the chunk's size means raw.
    if (deflate &&
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, data, c->size, Z_BEST_SPEED) == Z_OK &&
        length < c->size)
        stored = std::string_view(deflated.data(), length);
    std::string temp;
    if (!WriteTemporary(SiteChunkFolder(site), stored, &temp, error)) return false;
    // Queued only once fully written, so each name in `moves` belongs to a complete temporary that
    // DiscardChunks can remove.
    pending->moves.emplace_back(temp, final);
    c->storedSize = static_cast<uint32_t>(stored.size());
    ++pending->chunksWritten;
    pending->storedBytes += stored.size();
    return true;
}

} // namespace

bool WriteChunkTemporaries(const std::string& site, const std::string& sourcePath,
                           const std::string& fileHash, uint64_t size, bool deflate,
                           const std::set<ChunkDigest>* previous, PendingChunks* pending,
                           std::string* error) {
    *pending = PendingChunks{fileHash};
    const int source = open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        *error = sourcePath + ": cannot be read (" + strerror(errno) + ")";
        return false;
    }
    ChunkIndex index, all; // the launchers' index, and the one with every chunk's pieces
    index.sizes = all.sizes = kChunkSizes;
    index.pieceSizes = all.pieceSizes = kPieceSizes;
    index.fileSize = all.fileSize = size;
    Sha256Context whole = StartSha256();
    // A refill starts with fewer than maxSize bytes held, so more than kReadBlock bytes of room
    // are left for reading.
    std::vector<uint8_t> buffer(kChunkSizes.maxSize + kReadBlock);
    size_t filled = 0, start = 0;
    uint64_t offset = 0;
    bool ended = false, ok = true;
    while (ok) {
        // The cutter must see maxSize bytes or the end of the file; with less, the cuts would
        // depend on how the reads happened to fall. The unread tail moves to the front first.
        if (!ended && filled - start < kChunkSizes.maxSize) {
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            filled -= start;
            start = 0;
            while (!ended && filled < buffer.size()) {
                const ssize_t got = read(source, buffer.data() + filled, buffer.size() - filled);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    *error = sourcePath + ": read failed (" + strerror(errno) + ")";
                    ok = false;
                    break;
                }
                if (got == 0) ended = true;
                filled += static_cast<size_t>(got);
            }
        }
        // An empty file ends here at once, with no chunks, and still gets its indexes below.
        if (!ok || start == filled) break;
        ChunkEntry c;
        c.offset = offset;
        c.size = static_cast<uint32_t>(NextChunkLength(buffer.data() + start, filled - start, kChunkSizes));
        const std::string raw =
            Sha256Raw(std::string_view(reinterpret_cast<const char*>(buffer.data() + start), c.size));
        std::memcpy(c.digest.data(), raw.data(), c.digest.size());
        AddToSha256(whole.get(), buffer.data() + start, c.size);
        // Has to come before the entry is copied into either index, because it fills in
        // storedSize. A failure ends the loop after this round.
        ok = StoreChunk(site, buffer.data() + start, deflate, &c, pending, error);
        c.firstPiece = static_cast<uint32_t>(all.pieces.size());
        c.pieceCount = CutPieces(buffer.data() + start, c.size, kPieceSizes, &all.pieces);
        all.chunks.push_back(c);
        // Each index numbers pieces in its own list. With chunks of 3, 4 and 2 pieces, the middle
        // one known from `previous`, the third starts at piece 7 in `all` but at piece 3 in
        // `index`. With no `previous`, `index` lists no pieces.
        if (previous == nullptr || previous->contains(c.digest)) {
            c.pieceCount = 0;
        } else {
            c.firstPiece = static_cast<uint32_t>(index.pieces.size());
            index.pieces.insert(index.pieces.end(), all.pieces.end() - c.pieceCount, all.pieces.end());
        }
        index.chunks.push_back(c);
        start += c.size;
        offset += c.size;
    }
    close(source);
    // The chunk lengths must add up to the expected size and the whole digest must match;
    // otherwise the chunks describe a file other than fileHash.
    if (ok && (offset != size || FinishSha256Hex(whole.get()) != fileHash)) {
        *error = sourcePath + ": changed while the release was being made; publish again once it is stable";
        ok = false;
    }
    if (ok) {
        const std::string bytes = FormatChunkIndex(index);
        pending->index = {Sha256Hex(bytes), bytes.size()};
        pending->chunks = index.chunks.size();
        // The pieces first: a present index means its file's pieces are there.
        const std::string allBytes = FormatChunkIndex(all);
        for (const auto& [folder, final, text] :
             {std::tuple{SitePieceFolder(site), SitePiecePath(site, fileHash), std::string_view(allBytes)},
              std::tuple{SiteIndexFolder(site), SiteIndexPath(site, pending->index.hash),
                         std::string_view(bytes)}}) {
            // After a failure the remaining entry is skipped. A missing file gives -1, which
            // equals no text's size, so it gets written.
            if (!ok || StoredSize(final) == static_cast<int64_t>(text.size())) continue;
            std::string temp;
            ok = WriteTemporary(folder, text, &temp, error);
            if (ok) pending->moves.emplace_back(temp, final);
        }
    }
    // The names stay in `moves` although their files are deleted, so a PendingChunks from a failed
    // call must not be placed.
    if (!ok) DiscardChunks(*pending);
    return ok;
}

// Chunks were queued before the two indexes, so an index appears only after what it lists. A
// failed rename stops here and leaves the earlier ones in place.
bool PlaceChunks(const PendingChunks& pending, std::string* error) {
    for (const auto& [temp, final] : pending.moves)
        if (!RenameOver(temp, final, error)) return false;
    return true;
}

void DiscardChunks(const PendingChunks& pending) {
    for (const auto& move : pending.moves)
        unlink(move.first.c_str());
}

// The file is named by the digest of the content it describes, not of its own bytes, so parsing
// against fileSize is the check made here. A missing, empty or malformed file gives false, without
// a reason.
bool ReadSitePieces(const std::string& site, const std::string& fileHash, uint64_t fileSize,
                    ChunkIndex* index) {
    std::string bytes, error;
    const std::string path = SitePiecePath(site, fileHash);
    const int64_t size = StoredSize(path);
    return size > 0 && ReadWholeFile(path, static_cast<uint64_t>(size), &bytes, &error) &&
           ParseChunkIndex(bytes, fileSize, index) == ChunkIndexFault::None;
}

bool ReadSiteChunkIndex(const std::string& site, const ChunkIndexRef& ref, uint64_t fileSize,
                        ChunkIndex* index) {
    std::string bytes, error;
    // Size and digest are compared before parsing, so the parser sees just the bytes that `ref`
    // names.
    return ReadWholeFile(SiteIndexPath(site, ref.hash), ref.size, &bytes, &error) &&
           bytes.size() == ref.size && Sha256Hex(bytes) == ref.hash &&
           ParseChunkIndex(bytes, fileSize, index) == ChunkIndexFault::None;
}
