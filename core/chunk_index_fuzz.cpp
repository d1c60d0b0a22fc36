// libFuzzer target: chunk index bytes as a hostile server could send them.
// What is accepted must describe the file exactly and survive writing and
// reading again.
#include "core/chunk_index.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint64_t fileSize = 0;
    for (int i = 0; i < 8; ++i)
        fileSize = fileSize << 8 | data[i];
    fileSize %= 1ull << 40;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 8, size - 8);
    ChunkIndex index;
    if (ParseChunkIndex(bytes, fileSize, &index) != ChunkIndexFault::None) return 0;
    uint64_t sum = 0;
    for (const ChunkEntry& c : index.chunks) {
        if (c.offset != sum || c.size == 0 || c.size > index.sizes.maxSize || c.storedSize > c.size) abort();
        sum += c.size;
    }
    if (sum != fileSize) abort();
    ChunkIndex again;
    if (ParseChunkIndex(FormatChunkIndex(index), fileSize, &again) != ChunkIndexFault::None) abort();
    if (again.chunks.size() != index.chunks.size()) abort();
    return 0;
}
