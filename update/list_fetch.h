// Fetching the file list: manifest.txt and manifest.sig from the update
// server, asked for conditionally against the copy the last run accepted,
// which is kept in the game folder as "launcher.list". Nothing here decides
// whether a list may be trusted (manifest_check.h does).
#pragma once

#include "update/update_status.h"

#include <string>

constexpr size_t kMaxSignatureBytes = 256;

struct FetchedFileList {
    std::string list;      // manifest.txt exactly as served
    std::string signature; // manifest.sig: 64 raw bytes r || s when well-formed
    // The entity tags the server sent with each (empty: none), which the
    // next run names in its conditional requests.
    std::wstring listTag, signatureTag;
    bool unchanged = false; // both answered 304: the kept copy is current
    bool fromKept = false;  // either answered 304: part of it is the kept copy
    // The list carries key statements (key_statements.h): its signature is
    // an online key's, named after the list (OnlineSignatureName).
    bool keyed = false;
};

// "signatures/<digest of the list>.online": where a list that carries key
// statements has the signature of an online key. Named after the list, it
// never changes, so no cache can pair it with another list, and manifest.sig
// stays free for what launchers without statements check.
std::wstring OnlineSignatureName(const std::string& listDigest);

// GETs base + "manifest.txt" and then, only if that worked, base +
// "manifest.sig", both into memory; for a list that carries key statements,
// its online signature instead of manifest.sig (none is asked for when the
// list is the kept one: the kept signature is the one named after it).
// False with FetchUrl's reason otherwise.
// A signature is 64 bytes: the transfer stops past kMaxSignatureBytes and
// the over-long signature is kept as far as read, so it fails verification.
//
// With `kept` (the copy of an earlier run), each request names the kept
// file's entity tag, and a 304 answer takes the kept bytes: a list that did
// not change costs two small answers instead of the whole list. The caller
// verifies what it gets either way. `bypassCaches` asks every cache on the
// way to check with the origin.
bool FetchFileList(const std::wstring& baseUrl, FetchedFileList* fetched, UpdateError* error,
                   const FetchedFileList* kept = nullptr, bool bypassCaches = false);

// GETs base + "signatures/" + `listDigest`: the signature that the site
// keeps under the name of the list it signs, which never changes, so no
// cache can pair it with another list. Capped as manifest.sig is; false
// with FetchUrl's reason (a site published before these names answers 404).
bool FetchNamedSignature(const std::wstring& baseUrl, const std::string& listDigest, std::string* signature,
                         UpdateError* error);

// The last accepted list and signature with their entity tags, kept in
// gameFolder + "launcher.list". False when there is none or it is damaged
// (then `kept` is empty). What it holds is trusted no more than what the
// network sends: it goes through the same signature check.
bool LoadKeptFileList(const std::wstring& gameFolder, FetchedFileList* kept);
// Replaces "launcher.list" through a flushed ".tmp"; false when it could
// not (the next run then simply fetches the whole list).
bool KeepFileList(const std::wstring& gameFolder, const FetchedFileList& accepted);
