// Putting contents into the site's blob folder under their digests, with a
// gzip form beside each where that saves at least a tenth.
//
// Two steps, so that thousands of new blobs cost one flush to disk instead
// of one each:
//   1. WriteBlobTemporaries (in parallel): the content and its .gz go to
//      temporary names, and the content is checked against the digest it
//      was hashed to (a file changed since then is refused, never stored
//      under a wrong name);
//   2. after FlushWrites: PlaceBlob renames them into place, the .gz before
//      its blob, so a present blob means its .gz decision was made.
// A blob already present with the right size is kept as it is: its name is
// its content.
#pragma once

#include <cstdint>
#include <string>

struct PendingBlob {
    std::string hash;
    std::string blobTemp; // temporary name of the new blob; empty when it was already there
    std::string gzTemp;   // temporary name of its .gz; empty when none is to be placed
    uint64_t gzSize = 0;  // size of blobs/<hash>.gz once placed; 0 when there is none
};

// With `gzip` false no .gz is written and none already there is reported.
bool WriteBlobTemporaries(const std::string& site, const std::string& sourcePath, const std::string& hash,
                          uint64_t size, bool gzip, PendingBlob* pending, std::string* error);

bool PlaceBlob(const std::string& site, const PendingBlob& pending, std::string* error);

// Deletes the temporaries of a blob that will not be placed.
void DiscardBlob(const PendingBlob& pending);
