// Site check; see verify.h.
#include "tools/publish/verify.h"

#include "core/chunk_index.h"
#include "core/text.h"
#include "tools/publish/chunk_store.h"
#include "tools/publish/digest.h"
#include "tools/publish/gzip_blob.h"
#include "tools/publish/key_chain.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/parallel.h"
#include "tools/publish/path_rules.h"
#include "tools/publish/signature.h"
#include "tools/publish/site_layout.h"
#include "update/key_statements.h"
#include "update/manifest.h"
#include "update/manifest_check.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Checks a site against its own list, collecting problems and warnings instead of stopping at the
// first. CheckList reads the list, tests its signatures and forms, and parses it; without a parsed
// list VerifySite ends there. Otherwise VerifySite merges the lines into one record per digest,
// checks the blobs in parallel, then reads the chunk indexes and checks each distinct chunk.
// Workers write to slots of their own, which are merged afterwards in digest order, so no lock is
// needed and the report order does not depend on timing.
struct BlobToCheck {
    std::string hash;
    uint64_t size = 0;
    bool hasGzLine = false;
    uint64_t gzLineSize = 0;
};

bool FileSize(const std::string& path, uint64_t* size) {
    struct stat info;
    // A folder or other non-regular file is treated like a missing one.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool IsLowerHex(const std::string& text) {
    // Tests the characters and not the length, so an empty string passes.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The problems of one blob and its .gz, appended to `problems`.
void CheckBlob(const std::string& site, const BlobToCheck& blob, std::vector<std::string>* problems,
               bool* checkedGz) {
    std::string path = SiteBlobPath(site, blob.hash);
    uint64_t size = 0;
    std::string digest, error;
    // The cheap size test comes before hashing, and the chain stops at the first failure: if the
    // list says 10 bytes and the file has 9, only the size is reported and nothing is hashed.
    if (!FileSize(path, &size)) {
        problems->push_back(path + ": missing");
    } else if (size != blob.size) {
        problems->push_back(path + ": " + DecimalFromUnsigned(size) + " bytes, the list says " +
                            DecimalFromUnsigned(blob.size));
    } else if (!HashFile(path, &digest, &size, &error)) {
        problems->push_back(error);
    } else if (digest != blob.hash) {
        problems->push_back(path + ": content has digest " + digest);
    }

    std::string gzPath = SiteGzPath(site, blob.hash);
    uint64_t gzSize = 0;
    // The gzip form is optional; its absence matters only when a gz line promised it.
    if (!FileSize(gzPath, &gzSize)) {
        if (blob.hasGzLine) problems->push_back(gzPath + ": missing, but a gz line gives its size");
        return;
    }
    *checkedGz = true;
    // A web server sends this file to every client that accepts gzip,
    // whether or not the list mentions it, so its content always matters.
    uint64_t decodedSize = 0;
    // The decoded bytes are compared with the list and not with the plain blob, so damage to one
    // file does not hide or cause a report about the other.
    if (!DigestOfGzipFile(gzPath, &digest, &decodedSize, &error)) {
        problems->push_back(error);
    } else if (decodedSize != blob.size || digest != blob.hash) {
        problems->push_back(gzPath + ": decodes to " + DecimalFromUnsigned(decodedSize) +
                            " bytes with digest " + digest + ", not the listed content");
    }
    // Checked apart from the content: a file compressed again with other settings can decode
    // correctly and still not have the size its gz line gives.
    if (blob.hasGzLine && gzSize != blob.gzLineSize)
        problems->push_back(gzPath + ": " + DecimalFromUnsigned(gzSize) + " bytes, the gz line says " +
                            DecimalFromUnsigned(blob.gzLineSize));
}

// A list past its expiry no longer updates any launcher; one close to it
// soon will not. Launchers allow a day either way for wrong clocks.
void CheckExpiry(const std::string& listPath, uint64_t expires, uint64_t now, SiteCheck* check) {
    // Zero stands for a list without an expiry line.
    if (expires == 0) {
        check->warnings.push_back(listPath + ": has no expiry line; launchers follow it however old it gets");
        return;
    }
    char date[32] = "?";
    // Caps only the date that is printed, at 4294967294 seconds (early 2106), so a huge value
    // cannot turn negative as time_t. The comparisons below use the full value.
    const auto when = static_cast<std::time_t>(std::min<uint64_t>(expires, INT32_MAX * 2ull));
    std::tm parts{};
    // If the conversion fails, the date stays "?".
    if (gmtime_r(&when, &parts)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &parts);
    // The expiry second itself already counts as expired. This test has to come first, because the
    // unsigned expires - now below would wrap for a past date. With exactly 604800 seconds left
    // there is no warning yet; with 604799 there is.
    if (now >= expires) {
        check->problems.push_back(listPath + ": expired on " + date +
                                  "; launchers no longer update from it: publish again");
    } else if (expires - now < 7 * 24 * 60 * 60) {
        check->warnings.push_back(listPath + ": expires on " + date +
                                  ", within 7 days: publish again before then");
    }
}

// One key that verifies is enough; with no keys the answer is false.
bool SignedUnderAny(std::string_view list, std::string_view signature, const std::vector<EVP_PKEY*>& keys) {
    for (EVP_PKEY* key : keys)
        if (VerifyListSignature(list, signature, key)) return true;
    return false;
}

// The key statements `list` carries, followed from `root` as a launcher
// built with that root follows them, and the .online signature that such a
// launcher checks under the newest statement's list keys. Returns the
// trust they give.
KeyTrust CheckStatements(const std::string& site, const std::string& list, EVP_PKEY* root,
                         std::vector<SigningKey>* listKeys, SiteCheck* check) {
    const std::string listPath = SiteListPath(site);
    PublicPoint rootPoint{};
    PointOfKey(root, &rootPoint);
    // The walk gets the OpenSSL check as an argument. What it refuses comes back in `refused` and
    // what it accepts sets the number and list keys used below.
    const KeyTrust trust = TrustFromStatements(rootPoint, KeyStatementLines(list), VerifyStatementSignature);
    const std::string withRoot = "launchers built with root key " + KeyFingerprint(rootPoint);
    // A refused line with number 0 is reported as "a keys line", since there is no number to name
    // it by.
    for (const RefusedStatement& refused : trust.refused)
        check->problems.push_back(listPath + ": " +
                                  (refused.number ? "key statement " + DecimalFromUnsigned(refused.number)
                                                  : std::string("a keys line")) +
                                  " is refused by " + withRoot + ": " + StatementRefusalText(refused.why));
    // Number 0 means that no statement was accepted. The .online check below still runs, with the
    // keys that `trust` holds.
    if (trust.number == 0)
        check->problems.push_back(listPath + ": carries key statements, but none follows from this root: " +
                                  withRoot + " check its .online signature under the root itself");
    for (const PublicPoint& point : trust.listKeys)
        listKeys->push_back(KeyFromPoint(point));
    // These pointers borrow from `listKeys`, which owns the keys. Points that gave no key are left
    // out.
    std::vector<EVP_PKEY*> keys;
    for (const SigningKey& key : *listKeys)
        if (key) keys.push_back(key.get());

    // The name comes from the digest of the list's exact bytes, so after any change to the list
    // another signature file is looked for.
    const std::string onlinePath = SiteOnlineSignaturePath(site, Sha256Hex(list));
    std::string online, error;
    uint64_t size = 0;
    // Each step needs the one before it, so at most one problem is reported: missing, wrong size,
    // unreadable, or not valid under the accepted keys.
    if (!FileSize(onlinePath, &size))
        check->problems.push_back(
            onlinePath + ": missing (the online key's signature of manifest.txt, which launchers that "
                         "know key statements check instead of manifest.sig; publish --keys writes it)");
    else if (size != kRawSignatureSize)
        check->problems.push_back(onlinePath + ": " + DecimalFromUnsigned(size) +
                                  " bytes; a signature is 64 raw bytes");
    else if (!ReadWholeFile(onlinePath, kRawSignatureSize, &online, &error))
        check->problems.push_back(error);
    else if (!SignedUnderAny(list, online, keys))
        check->problems.push_back(
            onlinePath + ": does not sign manifest.txt under " +
            (trust.number ? "the list keys of statement " + DecimalFromUnsigned(trust.number)
                          : std::string("the root")) +
            " (" + FingerprintsText(trust.listKeys) + "), so " + withRoot + " refuse the list");
    return trust;
}

// Reads and checks the list and its signatures; false when the blobs cannot
// be checked because there is no usable list.
bool CheckList(const std::string& site, EVP_PKEY* publicKey, EVP_PKEY* legacyKey, Manifest* manifest,
               SiteCheck* check) {
    std::string list, signature, error;
    std::string listPath = SiteListPath(site), signaturePath = SiteSignaturePath(site);
    // An unreadable list ends the check here, and one that the parser refuses ends it further
    // down. Signature problems are only recorded, so the blobs still get checked.
    if (!ReadWholeFile(listPath, kMaxFileListBytes, &list, &error)) {
        check->problems.push_back(error);
        return false;
    }
    // Who may sign manifest.sig. Without statements, the launcher's key.
    // With them, launchers built before statements check it with their own
    // key: the legacy key when one is given (such launchers are in use),
    // else the root (the key they were built with) or an online key (then
    // they refuse it, which is only a warning: none may be in use).
    const bool keyed = !KeyStatementLines(list).empty();
    // Owns the keys that `signers` points to, so it has to live as long as that vector is used.
    std::vector<SigningKey> listKeys;
    KeyTrust trust;
    // For a list with statements, `publicKey` is the root from which they are followed.
    if (keyed) trust = CheckStatements(site, list, publicKey, &listKeys, check);
    std::vector<EVP_PKEY*> signers;
    // With a legacy key, that key alone counts: a manifest.sig made by the root or an online key
    // is then a problem.
    if (keyed && legacyKey != nullptr) {
        signers.push_back(legacyKey);
    } else {
        signers.push_back(publicKey);
        for (const SigningKey& key : listKeys)
            if (key) signers.push_back(key.get());
    }
    // Set once manifest.sig is known to sign the list; only then is the named copy compared with
    // it.
    bool signs = false;
    // Reads with the list's limit and not 64 bytes, so a signature file that is somewhat too long
    // reaches the size test and is reported with its real size.
    if (!ReadWholeFile(signaturePath, kMaxFileListBytes, &signature, &error)) {
        check->problems.push_back(error);
    } else if (signature.size() != kRawSignatureSize) {
        check->problems.push_back(signaturePath + ": " + DecimalFromUnsigned(signature.size()) +
                                  " bytes; a signature is 64 raw bytes");
    } else if (SignedUnderAny(list, signature, signers)) {
        signs = true;
        // `signers` holds the online keys too, so the signature is checked again under the root
        // alone to learn whether an online key made it.
        if (keyed && legacyKey == nullptr && !VerifyListSignature(list, signature, publicKey))
            check->warnings.push_back(
                signaturePath + ": signed by an online key, not by the root: launchers built before key "
                                "statements check it with the key built into them and refuse this list "
                                "(if some are in use, publish with --legacy-key and check with it)");
    } else {
        // Looks for the cause: a manifest.sig that signs the pending list was put in place while
        // the list was not. An unreadable or absent pending file just leaves this explanation out.
        std::string pending;
        bool cutShort = ReadWholeFile(PendingPath(listPath), kMaxFileListBytes, &pending, &error) &&
                        SignedUnderAny(pending, signature, signers);
        const std::string under =
            !keyed                 ? "this public key"
            : legacyKey != nullptr ? "--legacy-key (key " + KeyFingerprint(legacyKey) +
                                         "), which launchers built before key statements check it with"
            : trust.number ? "the root or a list key of statement " + DecimalFromUnsigned(trust.number)
                           : std::string("the root");
        check->problems.push_back(signaturePath + ": does not sign manifest.txt under " + under +
                                  (cutShort
                                       ? " (it signs manifest.txt.tmp: a publication was cut short between "
                                         "the two files; the next publish of this site finishes it)"
                                       : ""));
    }
    // A launcher whose manifest.sig is of another release than its list (a
    // cache kept the two apart) fetches the signature named after the list.
    // Against a manifest.sig that does not sign the list it cannot be
    // compared; that problem is named above.
    std::string namedPath = SiteNamedSignaturePath(site, Sha256Hex(list)), named;
    uint64_t namedSize = 0;
    // A named file above 64 bytes fails in ReadWholeFile; a shorter one is read and then shows up
    // as different from manifest.sig.
    if (!FileSize(namedPath, &namedSize))
        check->problems.push_back(
            namedPath + ": missing (manifest.sig's 64 bytes under the digest of manifest.txt, which "
                        "launchers fetch when a cache gives them a manifest.sig of another release; "
                        "publish writes it)");
    else if (!ReadWholeFile(namedPath, kRawSignatureSize, &named, &error))
        check->problems.push_back(error);
    else if (signs && named != signature)
        check->problems.push_back(namedPath + ": differs from manifest.sig; it must hold the same 64 bytes");
    // nginx sends manifest.txt.gz instead of the list to every client that
    // accepts gzip: it must be the list, byte for byte.
    std::string gzPath = SiteListGzPath(site), gzDigest;
    uint64_t gzSize = 0, decodedSize = 0;
    // The gzip form of the list may be absent; only one that exists is checked.
    if (FileSize(gzPath, &gzSize)) {
        if (!DigestOfGzipFile(gzPath, &gzDigest, &decodedSize, &error))
            check->problems.push_back(error);
        else if (decodedSize != list.size() || gzDigest != Sha256Hex(list))
            check->problems.push_back(gzPath + ": decodes to " + DecimalFromUnsigned(decodedSize) +
                                      " bytes with digest " + gzDigest + ", not manifest.txt");
    }
    // Parsing comes after the signature checks, so those problems are reported even for a list
    // that the parser refuses.
    if (!ParseManifest(list, manifest)) {
        check->problems.push_back(listPath + ": refused by the launcher's parser");
        return false;
    }
    check->serial = manifest->serial;
    check->version = Utf8FromWide(manifest->version);
    CheckExpiry(listPath, manifest->expires, static_cast<uint64_t>(std::time(nullptr)), check);

    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest->files) {
        // The path rules apply on top of the parser's, so a list that parses can still be reported
        // here. An empty answer means no problem.
        std::string path = ListedPathFromManifestPath(entry.path);
        std::string problem = GamePathProblem(path);
        if (!problem.empty()) check->problems.push_back(listPath + ": " + path + " " + problem);
        // Digests are used as file names and compared as text, so upper-case digits would name
        // another file and match no lower-case digest.
        if (!IsLowerHex(entry.hash))
            check->problems.push_back(listPath + ": " + path +
                                      " has a digest that is not lower-case hexadecimal");
        paths.push_back(std::move(path));
    }
    // Clashes exist between lines, so this has to wait until the loop has gathered all paths.
    for (const std::string& clash : LetterCaseClashes(paths))
        check->problems.push_back(listPath + ": " + clash);
    // An empty hash means that the list names no launcher.
    if (!manifest->launcherHash.empty() && !IsLowerHex(manifest->launcherHash))
        check->problems.push_back(listPath + ": the launcher digest is not lower-case hexadecimal");
    return true;
}

// One chunk as stored: its size as the index says, and its bytes (inflated
// where stored smaller) under its digest.
void CheckChunk(const std::string& site, const ChunkEntry& c, std::vector<std::string>* problems) {
    const std::string path = SiteChunkPath(site, HexFromChunkDigest(c.digest));
    std::string stored, error;
    // The plain size serves as the limit because a stored chunk is at most that big. A larger file
    // fails here and counts as unreadable.
    if (!ReadWholeFile(path, c.size, &stored, &error)) {
        problems->push_back(path + ": missing or unreadable, but a chunk index lists it");
        return;
    }
    if (stored.size() != c.storedSize) {
        problems->push_back(path + ": " + DecimalFromUnsigned(stored.size()) + " bytes, its index says " +
                            DecimalFromUnsigned(c.storedSize));
        return;
    }
    // A stored size below the plain size is the sign of a deflated chunk: 40000 of 65536 is
    // inflated, 65536 of 65536 is taken as it is.
    std::string bytes = stored;
    if (c.storedSize < c.size) {
        bytes.assign(c.size, '\0');
        // uncompress takes the buffer's capacity in `length` and returns the bytes written. A
        // stream that yields too much fails in the call; one that yields too little fails the
        // length test.
        uLongf length = c.size;
        if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                       reinterpret_cast<const Bytef*>(stored.data()), stored.size()) != Z_OK ||
            length != c.size) {
            problems->push_back(path + ": does not inflate to " + DecimalFromUnsigned(c.size) + " bytes");
            return;
        }
    }
    // The name is the digest of the inflated bytes, so it does not depend on whether the chunk was
    // stored deflated.
    if (Sha256Hex(bytes) != HexFromChunkDigest(c.digest))
        problems->push_back(path + ": its bytes do not have the digest it is named by");
}

} // namespace

// Returns true only when no problem was found; warnings alone do not fail a site. `legacyKey` may
// be null, and `check` is reset first, so results of an earlier call are lost.
bool VerifySite(const std::string& site, EVP_PKEY* publicKey, EVP_PKEY* legacyKey, unsigned threads,
                SiteCheck* check) {
    *check = SiteCheck{};
    Manifest manifest;
    if (!CheckList(site, publicKey, legacyKey, &manifest, check)) return false;

    std::map<std::string, BlobToCheck> blobs;
    // Files with the same content share one record, and the first size given for a digest stays.
    // If one line says 10 and a later one 12, the second is reported and the blob is checked
    // against 10.
    auto want = [&](const std::string& hash, uint64_t size, const std::string& what) {
        auto [blob, added] = blobs.emplace(hash, BlobToCheck{hash, size});
        if (!added && blob->second.size != size)
            check->problems.push_back(SiteListPath(site) + ": " + what + " gives blob " + hash +
                                      " the size " + DecimalFromUnsigned(size) + ", another line " +
                                      DecimalFromUnsigned(blob->second.size));
    };
    for (const ManifestEntry& entry : manifest.files)
        want(entry.hash, entry.size, ListedPathFromManifestPath(entry.path));
    if (!manifest.launcherHash.empty())
        want(manifest.launcherHash, manifest.launcherSize, "the launcher line");
    // Runs after the file and launcher lines are in `blobs`, or valid gz lines would find no
    // record.
    for (const auto& [hash, gzSize] : manifest.gzSizes) {
        auto blob = blobs.find(hash);
        if (blob == blobs.end()) {
            // Only a warning, because no listed file depends on such a line.
            check->warnings.push_back(SiteListPath(site) + ": gz line for " + hash +
                                      ", which no file line names");
            continue;
        }
        blob->second.hasGzLine = true;
        blob->second.gzLineSize = gzSize;
    }

    // Pointers to map elements stay valid as long as those are not erased, and `blobs` does not
    // change from here on.
    std::vector<const BlobToCheck*> items;
    for (const auto& [hash, blob] : blobs)
        items.push_back(&blob);
    // One list of problems per blob, so that workers do not touch each other's.
    std::vector<std::vector<std::string>> problems(items.size());
    // Must be char: vector<bool> packs several flags into one byte, and threads writing
    // neighbouring flags would race.
    std::vector<char> checkedGz(items.size(), 0);
    RunParallel(items.size(), WorkerCount(threads), [&](size_t i) {
        bool gz = false;
        CheckBlob(site, *items[i], &problems[i], &gz);
        checkedGz[i] = gz;
    });
    // The slots may be read only now that the parallel run is over.
    for (size_t i = 0; i < items.size(); ++i) {
        for (std::string& problem : problems[i])
            check->problems.push_back(std::move(problem));
        check->gzChecked += checkedGz[i] ? 1 : 0;
    }
    // Counts the blobs looked at, including those with problems.
    check->blobsChecked = items.size();

    // Chunk indexes, then each distinct chunk they list once.
    std::map<ChunkDigest, ChunkEntry> chunks;
    for (const auto& [fileHash, ref] : manifest.chunkIndexes) {
        auto blob = blobs.find(fileHash);
        if (blob == blobs.end()) {
            check->warnings.push_back(SiteListPath(site) + ": chunks line for " + fileHash +
                                      ", which no file line names");
            continue;
        }
        ChunkIndex index;
        // The blob's listed size goes in as well, so that an index whose chunks do not add up to
        // the file is refused.
        if (!ReadSiteChunkIndex(site, ref, blob->second.size, &index)) {
            check->problems.push_back(SiteIndexPath(site, ref.hash) +
                                      ": missing, or not the chunk index the list names (size " +
                                      DecimalFromUnsigned(ref.size) + ", digest, chunks adding up to " +
                                      DecimalFromUnsigned(blob->second.size) + " bytes)");
            // The chunks of a refused index are not checked, since its entries cannot be relied
            // on.
            continue;
        }
        ++check->indexesChecked;
        // emplace keeps the first entry for a digest. A chunk that three files share is checked
        // once, against the sizes in the first index that lists it.
        for (const ChunkEntry& c : index.chunks)
            chunks.emplace(c.digest, c);
    }
    // The same scheme as for the blobs: pointers into a map that no longer changes, and one
    // problem list per item.
    std::vector<const ChunkEntry*> listed;
    for (const auto& [digest, c] : chunks)
        listed.push_back(&c);
    std::vector<std::vector<std::string>> chunkProblems(listed.size());
    RunParallel(listed.size(), WorkerCount(threads),
                [&](size_t i) { CheckChunk(site, *listed[i], &chunkProblems[i]); });
    for (auto& found : chunkProblems)
        for (std::string& problem : found)
            check->problems.push_back(std::move(problem));
    check->chunksChecked = listed.size();
    // Covers everything recorded since the start, including signature problems after which
    // CheckList still returned true.
    return check->problems.empty();
}
