// The release site folder, laid out exactly as the launcher fetches it:
//   manifest.txt          the file list
//   manifest.txt.gz       the list's gzip form, sent to clients that accept gzip
//   manifest.sig          its signature, 64 raw bytes
//   blobs/<hash>          each distinct content once, named by its SHA-256
//   blobs/<hash>.gz       its gzip form, where that saves at least a tenth
//   chunks/<hash>         each distinct chunk of the large files once, named by
//                         the SHA-256 of its bytes, deflated where that pays
//   indexes/<hash>        each large file's chunk index, named by its SHA-256
//   signatures/<hash>     manifest.sig again, named by the SHA-256 of the list
//                         it signs: one per release, kept like blobs
//   signatures/<hash>.online  for a list that carries key statements, an
//                         online key's signature of it, 64 raw bytes: what
//                         launchers that know statements check instead of
//                         manifest.sig
// plus, only while a publication runs or after it was cut short, temporary
// files: blobs/.tmp-*, chunks/.tmp-*, indexes/.tmp-*, signatures/.tmp-* and
// manifest.txt.tmp, manifest.txt.gz.tmp, manifest.sig.tmp. The web server
// configuration never serves those.
//
// Also here: the lock that keeps two publications of one site apart, and the
// durable file writes that the publication order relies on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string SiteListPath(const std::string& site);      // manifest.txt
std::string SiteListGzPath(const std::string& site);    // manifest.txt.gz
std::string SiteSignaturePath(const std::string& site); // manifest.sig
// The tool's record of the releases it published there, one line each
// (publish.cpp); not served.
std::string SiteHistoryPath(const std::string& site); // releases.log
std::string SiteBlobFolder(const std::string& site);  // blobs
std::string SiteBlobPath(const std::string& site, const std::string& hash);
std::string SiteGzPath(const std::string& site, const std::string& hash);
std::string SiteChunkFolder(const std::string& site); // chunks
std::string SiteIndexFolder(const std::string& site); // indexes
std::string SiteChunkPath(const std::string& site, const std::string& hash);
std::string SiteIndexPath(const std::string& site, const std::string& hash);
// Caches keep manifest.txt and manifest.sig apart, so for a while after a
// publication they may hand out one release's list with another's
// signature. A launcher holding such a pair fetches the signature named
// after its list, a name whose content never changes.
std::string SiteSignatureFolder(const std::string& site); // signatures
std::string SiteNamedSignaturePath(const std::string& site, const std::string& listHash);
std::string SiteOnlineSignaturePath(const std::string& site, const std::string& listHash); // <hash>.online
std::string SitePieceFolder(const std::string& site);                                      // pieces
// The index of a file with the pieces of every chunk, by the file's digest
// (the tool's own: no launcher fetches it).
std::string SitePiecePath(const std::string& site, const std::string& fileHash);
std::string PendingPath(const std::string& finalPath); // "<name>.tmp" beside it

// A fresh temporary name in the blob folder ("blobs/.tmp-<random>").
std::string TemporaryBlobPath(const std::string& site);
// The same in another folder of the site.
std::string TemporaryPathIn(const std::string& folder);

// Holds an exclusive lock on the site folder (flock on the folder itself, so
// no lock file is left behind). False, with `error`, when another
// publication holds it or the folder cannot be opened.
bool LockSite(const std::string& site, int* lockFd, std::string* error);
void UnlockSite(int lockFd);

// Creates the site's folders (blobs, chunks, indexes, pieces, signatures) if
// needed; a site made by an older tool gets the ones it lacks.
bool MakeSiteFolders(const std::string& site, std::string* error);

// Deletes temporary files that a cut-short publication left. Only call while
// holding the lock.
void RemoveStaleTemporaries(const std::string& site);

// Whole-file read, refusing files above `maxBytes`.
bool ReadWholeFile(const std::string& path, uint64_t maxBytes, std::string* bytes, std::string* error);

// Creates or truncates `path`, writes `bytes` and forces them to disk.
bool WriteDurably(const std::string& path, std::string_view bytes, std::string* error);

// Forces every write made so far on the file system that holds `folder` to
// disk: one flush for all the new blobs instead of one per file, which on
// real disks is the difference between seconds and minutes.
bool FlushWrites(const std::string& folder, std::string* error);

// Forces a folder's entries (renames, new names) to disk.
bool SyncFolder(const std::string& folder, std::string* error);

// nginx makes a file's ETag and Last-Modified from its modification time in
// whole seconds and its size. A file about to replace `served` within the
// same second, and of the same size (a signature always has 64 bytes),
// would carry the old ETag, and a client holding the old copy would be told
// it is current. So when `served` exists and is not older than `path` in
// whole seconds, this sets `path`'s time one second past `served`'s and
// flushes it.
bool StampNewerThan(const std::string& path, const std::string& served, std::string* error);

// rename(2) with a message naming both sides on failure.
bool RenameOver(const std::string& from, const std::string& to, std::string* error);
