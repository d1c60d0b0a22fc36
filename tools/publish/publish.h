// Making a release: from a game folder, a version text and the private key,
// create or update a release site (see site_layout.h) so that it serves the
// new file list, its signature and every blob the list names.
//
// With a keys file (key_chain.h) the list carries the studio's key
// statements and is signed twice: by --key, an online key that the newest
// statement names, as signatures/<digest>.online, which launchers that know
// statements check; and by --legacy-key (or --key without it) as
// manifest.sig and signatures/<digest>, which launchers built before
// statements check with the one key built into them.
//
// Order of work, chosen so that a refusal writes nothing and a failure or a
// crash at any point leaves the previous release served intact:
//   1. check the version text, the keys (never a committed test key unless
//      asked, never among the game files), the keys file (a chain that
//      follows without a refusal and names --key in its newest statement),
//      every name and the launcher file;
//   2. lock the site, finish a switch that a crash interrupted, read the
//      current list for the serial and the remove lines, and use it only if
//      it, or with a keys file its .online signature, is signed under a key
//      the publication trusts: --key, and with a keys file --legacy-key, the
//      root in force and the newest statement's list keys (a list written
//      into the served folder by anyone else, or signed by a key a newer
//      statement dropped, must not be signed into the next release); refuse
//      a keys file older than the statements the site's list carries, and a
//      publication without one when the list carries any; refuse a path
//      that turns from a file into a folder or back;
//   3. hash every file (all cores), refusing one that holds a private key;
//   4. store the new blobs and their .gz forms (all cores), each under a
//      temporary name, flushed, then renamed; flush the blob folder; then
//      the same for the chunks and chunk indexes of the large files
//      (chunk_store.h), and say what the release costs a player who has the
//      current one;
//   5. store the new list's signatures as signatures/<digest of the list>.online
//      (with a keys file) and signatures/<digest of the list> (and the served
//      list's, when an earlier tool left it unnamed), each flushed, then
//      write manifest.sig.tmp, manifest.txt.tmp and manifest.txt.gz.tmp (the
//      list's gzip form, which nginx sends to clients that accept gzip),
//      flushed, then rename the signature, the .gz and then the list over
//      the old ones.
// Between the renames of step 5 the site pairs a new signature with the old
// list; a launcher fetching in that instant finds the pair does not verify
// and asks for the signature named after the list it got. A crash in that instant leaves manifest.txt.tmp,
// which the next publication renames into place (after a fresh .gz of it) before anything else.
#pragma once

#include "tools/publish/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where a test makes the publication stop as if the process died there.
enum class PublishStop {
    Never,
    AfterBlobs,     // blobs in place, nothing of the list written
    AfterSignature, // new manifest.sig in place, manifest.txt still the old one
};

constexpr uint64_t kDefaultExpiryDays = 30;
constexpr uint64_t kMaxExpiryDays = 3650;

struct PublishOptions {
    std::string gameFolder;
    std::string siteFolder;
    std::string version;        // UTF-8, shown to players
    std::string privateKeyPath; // PEM, P-256
    std::string keysPath;       // the keys file (key_chain.h); empty: the list carries no key statements
    std::string legacyKeyPath;  // PEM, P-256: signs manifest.sig instead of --key; only with keysPath
    std::string launcherPath;   // empty: the list gets no launcher line
    uint64_t serial = 0;        // 0: one above the site's current list; required when that list is not signed
    bool force = false;         // allow a serial at or below the current one
    // The list's expiry: this many days after the publication, launchers
    // stop updating from it (a frozen mirror cannot serve it for ever).
    uint64_t expiresInDays = kDefaultExpiryDays;
    // Further servers with the same site (a second CDN, an object store),
    // in order of preference, as the list's "mirror" lines: launchers fetch
    // blobs, chunks and indexes there when the update server fails, and the
    // list itself when it is down. Each as launcher.cfg's update_url takes it.
    std::vector<std::string> mirrors;
    bool removals = true;      // write remove lines for files no longer shipped
    bool gzip = true;          // write .gz forms and gz lines (off for stores that cannot negotiate)
    bool chunks = true;        // cut large files into chunks (off only to measure what that costs)
    bool dryRun = false;       // say what would change and write nothing
    bool yes = false;          // publish what looks like a mistake (ReleaseChange's warnings)
    bool newSite = false;      // a folder without a release may become a new site
    unsigned threads = 0;      // 0: one per hardware thread
    bool allowTestKey = false; // sign with a committed test key (tests and demos only)
    PublishStop stopAt = PublishStop::Never;
    // Told what the publication found before it switches the list (the cost
    // of the patch); nothing is said when empty.
    std::function<void(const std::string&)> say;
    // Told the progress of hashing and storing every `progressSeconds`
    // (progress.h); nothing is told when empty.
    ProgressShow progress;
    double progressSeconds = 5;
};

// What the new release costs a launcher that has the current one installed,
// fetching as the launcher does: unchanged files nothing, a changed file
// with a chunk index on both sides its index and the chunks the old copy
// lacks (while that is cheaper enough than the whole), any other its blob.
struct PatchCost {
    bool known = false; // the current release was read, so a player can have it
    uint64_t previousSerial = 0;
    uint64_t bytes = 0; // to fetch
    uint64_t requests = 0;
    uint64_t wholeBytes = 0; // the same files fetched whole
    size_t patchedFiles = 0; // of them, by chunks
};

// What the release changes for a player who has the site's current one.
struct ReleaseChange {
    size_t added = 0, changed = 0, removed = 0, unchanged = 0;
    uint64_t addedBytes = 0, changedBytes = 0, removedBytes = 0;
    std::vector<std::pair<uint64_t, std::string>>
        largest; // (size, "+ path" / "~ path" / "- path"), largest first
    bool launcherDropped = false;
    bool sameAsCurrent = false;        // the same files and launcher as the current release
    uint64_t sameAsSerial = 0;         // an older published release with the same content, or 0
    std::vector<std::string> warnings; // why this looks like a mistake; each refuses it without --yes
};

struct PublishReport {
    std::vector<std::string> problems; // why the release was refused or failed; each names its file
    std::vector<std::string> notes;    // worth telling the publisher, not failures
    std::vector<std::string> warnings; // said at every publication they concern, dry runs and refusals too
    uint64_t statement = 0;            // the newest key statement the list carries; 0: none
    uint64_t serial = 0;
    size_t files = 0;        // file lines
    uint64_t bytes = 0;      // their total size
    size_t blobsWritten = 0; // new blobs
    size_t blobsKept = 0;    // blobs already on the site
    size_t gzLines = 0;
    size_t removals = 0;
    unsigned threads = 0;
    uint64_t hashedBytes = 0;
    double hashSeconds = 0;    // wall time of step 3
    double hashCpuSeconds = 0; // CPU time (user and system) that step 3 used
    double storeSeconds = 0;   // wall time of step 4
    size_t chunkedFiles = 0;   // files with a chunk index
    size_t chunksWritten = 0;  // chunks new to the store
    size_t chunksKept = 0;     // chunks already there
    uint64_t chunkBytes = 0;   // the new chunks as stored
    PatchCost patch;
    ReleaseChange change;
    bool wroteNothing = false; // a dry run, or a release equal to the current one
};

// The summary lines of `change` as `publish` says them.
std::vector<std::string> ReleaseChangeText(const ReleaseChange& change, uint64_t currentSerial);

// "a player with serial 4 fetches 12.3 MB in 57 requests (3 files by chunks;
// 250.1 MB whole)"
std::string PatchCostText(const PatchCost& cost);

// True when the site now serves the new release.
bool PublishRelease(const PublishOptions& options, PublishReport* report);
