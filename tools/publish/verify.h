// Checking a release site as a launcher would meet it: the signature under
// the launcher's public key (and its copy named after the list, which a
// launcher fetches when a cache gave it another release's manifest.sig);
// for a list that carries key statements, the chain followed from that key
// as the launcher's root, the .online signature under the newest
// statement's list keys, and manifest.sig for launchers built before
// statements (under the legacy key when one is given);
// the list under the launcher's own parser (and its gzip form against it),
// and every blob it names, plain and gzip-encoded, for size and digest, and
// every chunk index it names with the chunks that index lists (stored size,
// inflated digest). Every problem is collected, not just the first, so one
// run lists all repairs.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

struct SiteCheck {
    std::vector<std::string> problems; // what would make launchers fail; each names its file
    std::vector<std::string> warnings; // odd but harmless for launchers
    uint64_t serial = 0;               // of the list, when it parsed
    std::string version;               // UTF-8
    size_t blobsChecked = 0;
    size_t gzChecked = 0;
    size_t indexesChecked = 0;
    size_t chunksChecked = 0;
};

// True when `check.problems` stays empty. `publicKey` is the key built into
// the launcher (with key statements, its root); `legacyKey`, when not null,
// the key that launchers built before statements check manifest.sig with.
bool VerifySite(const std::string& site, EVP_PKEY* publicKey, EVP_PKEY* legacyKey, unsigned threads,
                SiteCheck* check);
inline bool VerifySite(const std::string& site, EVP_PKEY* publicKey, unsigned threads, SiteCheck* check) {
    return VerifySite(site, publicKey, nullptr, threads, check);
}
