// The recorded frame and its diff against the previous one (see
// frame_diff.h). Both targets are x86-64, so the row blend uses SSE2.
#include "platform/frame_diff.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace canvas {

// ----------------------------------------------------------- [Rectangles]

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    // An empty rectangle must be dropped first, or its coordinates would stretch the result:
    // {0,0,0,0} with {50,50,60,60} would give {0,0,60,60}.
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    // Rectangles apart give crossed edges: {0,0,10,10} and {20,0,30,10} yield {20,0,10,10}, which
    // Empty() recognises. Test that before using the edges.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Merging overlapping rectangles into their union keeps each pixel in one
// rectangle, so that no pixel is started over or blended twice.
void MergeOverlapping(std::vector<PixelRect>& rects) {
    // The scan starts again after each merge, because a union can cover ground neither part did.
    // {12,0,18,5} meets neither {0,0,10,10} nor {8,8,20,20}, but it meets their union {0,0,20,20}.
    // Each merge removes one rectangle, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                // Rectangles that only share an edge do not meet and stay separate.
                if (!rects[i].Meets(rects[j])) continue;
                rects[i] = Union(rects[i], rects[j]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
    }
}

// ---------------------------------------------------------- [Keys, reach]

PixelRect Reach(RectF r, float margin, float scale, int width, int height) {
    const float m = margin + 2;
    // The min and max put the edges in order when width or height is negative.
    const float x0 = std::min(r.x, r.x + r.width) - m, x1 = std::max(r.x, r.x + r.width) + m;
    const float y0 = std::min(r.y, r.y + r.height) - m, y1 = std::max(r.y, r.y + r.height) + m;
    auto clamp = [](float v, int high) {
        if (!(v > 0)) return 0; // NaN too
        // Compared as float before the cast, since converting a float too large for an int is
        // undefined.
        return v >= static_cast<float>(high) ? high : static_cast<int>(v);
    };
    // Rounded outwards with one more pixel on each side. For {10,10,20,20} with margin 1 at scale
    // 1.5, x runs from 7 to 33, or 10.5 to 49.5 in device pixels, giving 9 to 51. A shape wholly
    // outside the frame clamps to an empty rectangle.
    return {clamp(std::floor(x0 * scale) - 1, width), clamp(std::floor(y0 * scale) - 1, height),
            clamp(std::ceil(x1 * scale) + 1, width), clamp(std::ceil(y1 * scale) + 1, height)};
}

PixelRect ReachOfPoints(const PointF* points, int count, float margin, float scale, int width, int height) {
    if (!points || count <= 0) return {};
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y), y1 = std::max(y1, points[i].y);
    }
    // One point or a level line gives a box without width or height, which Reach still widens by
    // its margin.
    return Reach({x0, y0, x1 - x0, y1 - y0}, margin, scale, width, height);
}

// ------------------------------------------------------------ [Recording]

void RecordCall(RecordedFrames& frames, CallKind kind, const Key& key, PixelRect reach,
                std::function<void()> draw, bool capturable) {
    RecordedCall call;
    call.kind = kind;
    const std::string& own = key.Bytes();
    if (kind == CallKind::Draw) {
        // With the clips' keys in front, a changed clip changes the key of each drawing inside it,
        // and so makes their reaches dirty.
        call.key = frames.clipKey + own;
        call.reach = reach;
    } else if (kind == CallKind::PushClip) {
        call.key = own;
        // The length is saved before the key is added, so the pop can cut back exactly. Pushing 20
        // bytes and then 12 saves 0 and 20, and the first pop returns clipKey to 20 bytes.
        frames.clipKeyLengths.push_back(frames.clipKey.size());
        frames.clipKey += own;
    } else {
        call.key = own;
        // A pop without a push leaves the clip key alone, but is still recorded.
        if (!frames.clipKeyLengths.empty()) {
            frames.clipKey.resize(frames.clipKeyLengths.back());
            frames.clipKeyLengths.pop_back();
        }
    }
    // The function is only stored here, so whatever it refers to must live until RedrawCalls runs
    // it.
    call.draw = std::move(draw);
    call.capturable = capturable;
    frames.calls.push_back(std::move(call));
}

std::vector<PixelRect> DirtyRects(RecordedFrames& frames, float scale, int width, int height) {
    const PixelRect whole{0, 0, width, height};
    // Reaches are device pixels at one scale, so frames of different scales cannot be compared. No
    // call is marked `unchanged` on this path.
    if (frames.before.empty() || frames.beforeScale != scale) return {whole};
    // The two lists are matched in order, equal key to equal key (a call that
    // appears or goes, such as the PLAY sheen, shifts those after it); every
    // call left unmatched on either side makes its reach dirty. A pixel
    // outside them is touched by the same calls in the same order as before.
    std::vector<PixelRect> dirty;
    auto mark = [&dirty](const RecordedCall& c) {
        if (!c.reach.Empty()) dirty.push_back(c.reach);
    };
    // Bounds the search at each mismatch. A match further away is missed, which can only make more
    // area dirty, not less.
    constexpr size_t kLookAhead = 64;
    std::vector<RecordedCall>& now = frames.calls;
    const std::vector<RecordedCall>& then = frames.before;
    size_t i = 0, j = 0;
    while (i < now.size() && j < then.size()) {
        if (now[i].key == then[j].key) {
            now[i].unchanged = true;
            ++i, ++j;
            continue;
        }
        size_t added = 0, gone = 0; // calls to skip on each side to meet again
        for (size_t a = 1; a <= kLookAhead && i + a < now.size() && !added; ++a)
            if (now[i + a].key == then[j].key) added = a;
        for (size_t b = 1; b <= kLookAhead && j + b < then.size() && !gone; ++b)
            if (then[j + b].key == now[i].key) gone = b;
        // The shorter skip wins, and a tie skips this frame's calls. If A, B becomes B, A, both
        // distances are 1: the new B is marked, A matches, and the old B is marked as a leftover.
        if (added && (!gone || added <= gone)) {
            for (; added > 0; --added)
                mark(now[i++]);
        } else if (gone) {
            for (; gone > 0; --gone)
                mark(then[j++]);
        } else {
            // Neither call turns up again nearby, so it is taken as changed in place: the new
            // reach must be drawn and the old one cleared of what was there.
            mark(now[i++]);
            mark(then[j++]);
        }
    }
    // The loop above ends when one list runs out, so at most one of these two loops has work.
    for (; i < now.size(); ++i)
        mark(now[i]);
    for (; j < then.size(); ++j)
        mark(then[j]);
    MergeOverlapping(dirty);
    return dirty;
}

void KeepAsPrevious(RecordedFrames& frames, float scale) {
    frames.before = std::move(frames.calls);
    frames.beforeScale = scale;
    // A moved-from vector has no promised content, so it is cleared explicitly. Clearing the clip
    // key as well keeps an unmatched push from leaking into the next frame's keys.
    frames.calls.clear();
    frames.clipKey.clear();
    frames.clipKeyLengths.clear();
}

void DropCalls(RecordedFrames& frames) {
    // `before` and `beforeScale` are deliberately left alone, as the next frame is compared with
    // them.
    frames.calls.clear();
    frames.clipKey.clear();
    frames.clipKeyLengths.clear();
}

// --------------------------------------------------------------- [Redraw]

void RedrawCalls(const std::vector<RecordedCall>& calls, const std::vector<PixelRect>& dirty,
                 const RedrawActions& actions) {
    std::vector<size_t> openClips; // the pushes in force, for captures
    for (size_t k = 0; k < calls.size(); ++k) {
        const RecordedCall& call = calls[k];
        if (call.kind == CallKind::PushClip) {
            openClips.push_back(k);
        } else if (call.kind == CallKind::PopClip) {
            if (!openClips.empty()) openClips.pop_back();
        } else if (std::none_of(dirty.begin(), dirty.end(),
                                [&call](const PixelRect& r) { return call.reach.Meets(r); }) ||
                   (call.capturable && actions.fromCapture(call, openClips))) {
            continue;
        } else if (!call.unchanged) {
            if (openClips.empty()) {
                actions.withoutClip(call);
            } else {
                actions.withOwnClips(call, openClips);
            }
            continue;
        }
        call.draw();
    }
}

// ------------------------------------------------------------- [Blending]

// For 0 <= x <= 65025, x / 255 rounded down is (x + 1 + (x >> 8)) >> 8,
// which keeps every step within 16 bits.
uint32_t BlendOntoOpaque(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24, keep = 255 - a;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // For dst 0, src 255 and a = 128, x is 32640, and (32640 + 1 + 127) >> 8 gives 128, the
        // same as 32640 / 255.
        const uint32_t x = ((dst >> shift) & 0xFF) * keep + ((src >> shift) & 0xFF) * a;
        out |= ((x + 1 + (x >> 8)) >> 8) << shift;
    }
    return out;
}

void BlendRowOntoOpaque(uint32_t* dst, const uint32_t* src, int count) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Widens two pixels to 16-bit lanes and spreads each one's alpha over its four lanes.
    auto alphas = [](__m128i wide) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)),
                                   _MM_SHUFFLE(3, 3, 3, 3));
    };
    auto blend = [&](__m128i d, __m128i s) {
        const __m128i a = alphas(s), keep = _mm_sub_epi16(full, a);
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(s, a));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Most of a text's or an outline's capture is transparent, a panel's
        // inside opaque or all of one alpha.
        const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), zero));
        if (transparent == 0xFFFF) continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i low = blend(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
    for (; i < count; ++i)
        dst[i] = BlendOntoOpaque(dst[i], src[i]);
}

} // namespace canvas
