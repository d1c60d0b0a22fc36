// The servers a run fetches blobs, chunks and indexes from, in order of
// preference: the update base URL, then the mirrors the signed list names
// ("mirror <url>" lines), then those launcher.cfg adds ("mirror_url=").
// Every byte fetched is proven by its digest, so any mirror will do.
//
// A mirror that fails (no connection, a time-out, a server error) rests for
// kMirrorRestMs, longer each time it fails again, and the transfers move to
// the next one at once; when its rest is over it is tried again, and it is
// preferred again as soon as it works. When every mirror rests, the one whose
// rest ends first is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kMirrorRestMs = 30000;
constexpr uint32_t kMirrorRestCapMs = 300000;
constexpr size_t kMaxMirrors = 8; // beyond these, mirror lines and settings are ignored

struct Mirror {
    std::wstring baseUrl; // ends with '/'
    uint32_t restUntilMs = 0;
    int failures = 0; // in a row; 0 while it works
};

struct MirrorSet {
    std::vector<Mirror> mirrors;
};

// Pure: the mirrors of a run, in order, without repeats (compared as
// written), at most kMaxMirrors.
MirrorSet MirrorSetFor(const std::wstring& baseUrl, const std::vector<std::wstring>& listed,
                       const std::vector<std::wstring>& configured);

// Pure: the mirror to use at `nowMs`: the first in order that is not
// resting, skipping those `excluded` marks (per index; shorter counts as
// not excluded); when all those left rest, the one whose rest ends first.
// Returns SIZE_MAX when every mirror is excluded.
size_t PickMirror(const MirrorSet& set, uint32_t nowMs, const std::vector<bool>& excluded = {});
// Pure: whether mirror `index` rests at `nowMs`.
bool MirrorRests(const MirrorSet& set, size_t index, uint32_t nowMs);

void MirrorFailed(MirrorSet* set, size_t index, uint32_t nowMs);
void MirrorWorked(MirrorSet* set, size_t index);
