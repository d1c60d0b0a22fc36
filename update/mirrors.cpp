// Mirror choice and failover; see mirrors.h.
#include "update/mirrors.h"

#include <algorithm>

// Keeps the failover state of a run as a failure count and an end of rest in each Mirror, found by
// its index in the set. MirrorFailed and MirrorWorked write that state, while PickMirror and
// MirrorRests only read it, so a caller has to report each outcome under the index it used. Empty,
// repeated and surplus URLs are dropped as the set is built.
MirrorSet MirrorSetFor(const std::wstring& baseUrl, const std::vector<std::wstring>& listed,
                       const std::vector<std::wstring>& configured) {
    MirrorSet set;
    auto add = [&](const std::wstring& url) {
        if (url.empty() || set.mirrors.size() == kMaxMirrors) return;
        for (const Mirror& m : set.mirrors)
            if (m.baseUrl == url) return;
        set.mirrors.push_back(Mirror{url});
    };
    add(baseUrl);
    for (const std::wstring& url : listed)
        add(url);
    for (const std::wstring& url : configured)
        add(url);
    return set;
}

bool MirrorRests(const MirrorSet& set, size_t index, uint32_t nowMs) {
    const Mirror& m = set.mirrors[index];
    // Differences of ticks, so that the wrap of the counter does no harm.
    return m.failures > 0 && static_cast<int32_t>(m.restUntilMs - nowMs) > 0;
}

size_t PickMirror(const MirrorSet& set, uint32_t nowMs, const std::vector<bool>& excluded) {
    size_t soonest = SIZE_MAX;
    for (size_t i = 0; i < set.mirrors.size(); ++i) {
        if (i < excluded.size() && excluded[i]) continue;
        if (!MirrorRests(set, i, nowMs)) return i;
        // When two rests end together, the mirror earlier in the order stays chosen.
        if (soonest == SIZE_MAX ||
            static_cast<int32_t>(set.mirrors[i].restUntilMs - set.mirrors[soonest].restUntilMs) < 0)
            soonest = i;
    }
    return soonest;
}

void MirrorFailed(MirrorSet* set, size_t index, uint32_t nowMs) {
    Mirror& m = set->mirrors[index];
    // Stopping at 16 keeps the shift below small: 30000 << 15 is 983040000. The rests run 30, 60,
    // 120 and 240 s, then stay at 300 s.
    m.failures = std::min(m.failures + 1, 16);
    const uint64_t rest =
        std::min<uint64_t>(static_cast<uint64_t>(kMirrorRestMs) << (m.failures - 1), kMirrorRestCapMs);
    m.restUntilMs = nowMs + static_cast<uint32_t>(rest);
}

void MirrorWorked(MirrorSet* set, size_t index) {
    set->mirrors[index].failures = 0;
    set->mirrors[index].restUntilMs = 0;
}
