// Host tests of the recorded frame and its diff: keys, reach, which
// rectangles a frame redraws, how each call of the redraw is drawn, and the
// blend that lays a captured call back onto the frame.
#include "platform/frame_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace canvas {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in namespace canvas
// beside PixelRect; in the unnamed namespace below, a failed comparison would show the rectangle
// as raw bytes.
void PrintTo(const PixelRect& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

} // namespace canvas

namespace {

using canvas::CallKind;
using canvas::Key;
using canvas::PixelRect;
using canvas::PointF;
using canvas::RecordedCall;
using canvas::RecordedFrames;
using canvas::RectF;

constexpr int kWidth = 200, kHeight = 100; // device pixels of the test frames

// One call of a frame, written as data.
struct Step {
    CallKind kind;
    const char* name; // a drawing call's; its key is the name and the rectangle
    RectF rect;       // what it draws, or the clip pushed
};

Step Draw(const char* name, RectF rect) {
    return {CallKind::Draw, name, rect};
}
Step Push(RectF rect) {
    return {CallKind::PushClip, "PushClip", rect};
}
// Every pop has the same name and rectangle and so the same key: it can match a pop of the
// previous frame even when that one closed another clip.
Step Pop() {
    return {CallKind::PopClip, "PopClip", {}};
}

// The scale enters the reach but not the key: the same step recorded at 1 and at 1.25 has equal
// keys. Clips get an empty reach, because they change no pixels themselves. The draw function is
// empty, since the tests that record this way compare calls and do not run them.
void RecordSteps(RecordedFrames& frames, const std::vector<Step>& steps, float scale) {
    for (const Step& step : steps) {
        const PixelRect reach =
            step.kind == CallKind::Draw ? canvas::Reach(step.rect, 0, scale, kWidth, kHeight) : PixelRect{};
        canvas::RecordCall(frames, step.kind, Key(step.name) << step.rect, reach, [] {});
    }
}

// `before` recorded and kept as the previous frame, then `now` recorded.
RecordedFrames Frames(const std::vector<Step>& before, const std::vector<Step>& now, float beforeScale = 1,
                      float scale = 1) {
    RecordedFrames frames;
    RecordSteps(frames, before, beforeScale);
    // Has to come between the two recordings: RecordCall adds to the current calls, so without it
    // both lists would form one frame with nothing to match against.
    canvas::KeepAsPrevious(frames, beforeScale);
    RecordSteps(frames, now, scale);
    return frames;
}

// The order of the rectangles says nothing; only which pixels they cover.
std::vector<PixelRect> Sorted(std::vector<PixelRect> rects) {
    // PixelRect has equality but no order. All four edges take part, so rectangles that tie are
    // identical and equal sets give equal vectors.
    std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return rects;
}

// The flags hold their initial false until DirtyRects has run on the frames, so this is read after
// it.
std::vector<bool> Unchanged(const RecordedFrames& frames) {
    std::vector<bool> flags;
    for (const RecordedCall& call : frames.calls)
        flags.push_back(call.unchanged);
    return flags;
}

// At scale 1 a call over {x, y, w, h} reaches {x - 3, y - 3, x + w + 3, y + h + 3}.
const Step a = Draw("a", {10, 10, 20, 20});       // reaches {7, 7, 33, 33}
// The gaps from 33 to 57 and from 83 to 107 keep the rectangles of a, b and c from merging, so
// that each dirty rectangle can be traced to its call.
const Step b = Draw("b", {60, 10, 20, 20});       // {57, 7, 83, 33}
const Step c = Draw("c", {110, 10, 20, 20});      // {107, 7, 133, 33}
// Its top at 47 lies below b's bottom at 33, so the old and the new reach stay two rectangles.
const Step bMoved = Draw("b", {60, 50, 20, 20});  // {57, 47, 83, 73}
// Shares 61 to 83 with b's reach, so the two become {57, 7, 87, 33}.
const Step bNudged = Draw("b", {64, 10, 20, 20}); // {61, 7, 87, 33}
const Step x = Draw("x", {160, 50, 20, 20});      // {157, 47, 183, 73}
// Both contain a's whole reach and differ only in height: a would look the same in either, and
// only the clip's bytes in the key tell the calls apart.
const RectF clip1{0, 0, 100, 50}, clip2{0, 0, 100, 60};

// Lengths and counts stand before the data, so where an argument ends matters too: L"ab" then L"c"
// is stored as 2, ab, 1, c, and L"a" then L"bc" as 1, a, 2, bc, although both hold the letters
// abc.
TEST(FrameDiffTest, KeysTellCallsApart) {
    const PointF points[] = {{1, 2}, {3, 4}, {0, 0}};
    // A typed variable is needed: a bare nullptr would pick the template overload and append the
    // bytes of a null pointer, while this goes to the wchar_t overload, which takes null as the
    // empty text.
    const wchar_t* noText = nullptr;
    struct Case {
        const char* what;
        std::string first, second;
        bool equal;
    } const cases[] = {
        {"same name and arguments", (Key("Fill") << 1.5f << 7u).Bytes(), (Key("Fill") << 1.5f << 7u).Bytes(),
         true},
        {"another name", (Key("Fill") << 1.5f).Bytes(), (Key("Line") << 1.5f).Bytes(), false},
        {"another argument", (Key("Fill") << 1.5f << 7u).Bytes(), (Key("Fill") << 1.5f << 8u).Bytes(), false},
        {"texts split elsewhere", (Key("Text") << L"ab" << L"c").Bytes(),
         (Key("Text") << L"a" << L"bc").Bytes(), false},
        {"a point more", Key("Poly").Items(points, 2).Bytes(), Key("Poly").Items(points, 3).Bytes(), false},
        {"no text is the empty text", (Key("Text") << noText).Bytes(), (Key("Text") << L"").Bytes(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.first == c.second, c.equal) << c.what;
}

// The expected edges move out by the margin plus 2 logical pixels, are scaled, and move out by one
// more device pixel, rounded outward. At scale 1.5, 10 gives (10 - 2) * 1.5 - 1 = 11 and 30 gives
// (30 + 2) * 1.5 + 1 = 49. With a margin of 1.5 at scale 1, 10 gives 5.5, rounded down to 5.
TEST(FrameDiffTest, ReachCoversTheShapeAndStaysInTheFrame) {
    // Converting NaN or infinity to int is undefined in C++, so both need a case. NaN is expected
    // to put both x edges at 0, which leaves an empty rectangle; an infinite width ends at the
    // frame's edge.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        RectF rect;
        float margin, scale;
        PixelRect reach;
    } const cases[] = {
        {"2 px of margin and a pixel of rounding", {10, 10, 20, 20}, 0, 1, {7, 7, 33, 33}},
        {"scaled", {10, 10, 20, 20}, 0, 1.5f, {11, 11, 49, 49}},
        {"a pen's width", {10, 10, 20, 20}, 1.5f, 1, {5, 5, 35, 35}},
        {"negative width and height", {30, 30, -20, -20}, 0, 1, {7, 7, 33, 33}},
        {"partly before the frame", {-10, -10, 20, 20}, 0, 1, {0, 0, 13, 13}},
        {"wholly before the frame", {-50, -40, 20, 20}, 0, 1, {0, 0, 0, 0}},
        {"beyond the frame's end", {190, 90, 50, 50}, 0, 1, {187, 87, kWidth, kHeight}},
        {"infinitely wide", {10, 10, infinity, 20}, 0, 1, {7, 7, kWidth, 33}},
        {"not a number", {nan, 10, 20, 20}, 0, 1, {0, 7, 0, 33}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canvas::Reach(c.rect, c.margin, c.scale, kWidth, kHeight), c.reach) << c.what;

    const PointF points[] = {{10, 20}, {30, 5}, {20, 40}};
    // The box runs from 10 to 30 and from 5 to 40, its left, top and bottom taken from three
    // different points; with a margin of 1 every side moves out by 1 + 2 + 1 = 4.
    EXPECT_EQ(canvas::ReachOfPoints(points, 3, 1, 1, kWidth, kHeight), (PixelRect{6, 1, 34, 44}));
    // The box of a single point has no size, yet the point still reaches 3 pixels to each side.
    EXPECT_EQ(canvas::ReachOfPoints(points, 1, 0, 1, kWidth, kHeight), (PixelRect{7, 17, 13, 23}));
    EXPECT_TRUE(canvas::ReachOfPoints(points, 0, 1, 1, kWidth, kHeight).Empty());
    // A null array means no points, whatever the count says.
    EXPECT_TRUE(canvas::ReachOfPoints(nullptr, 3, 1, 1, kWidth, kHeight).Empty());
}

// At 4 the key is clip1, clip2, a; the pop at 5 takes clip2 off again, so at 6 it is clip1, a, the
// same bytes as at 2.
TEST(FrameDiffTest, ClipsAroundADrawingCallAreInItsKey) {
    RecordedFrames frames;
    RecordSteps(frames,
                {
                    a,           // 0: no clip
                    Push(clip1), // 1
                    a,           // 2: in clip1
                    Push(clip2), // 3
                    a,           // 4: in clip1 and clip2
                    Pop(),       // 5
                    a,           // 6: in clip1
                    Pop(),       // 7
                    a,           // 8: no clip
                    Pop(),       // 9: a pop with no push
                    a,           // 10: no clip
                    Push(clip2), // 11
                    a,           // 12: in clip2
                },
                1);
    const auto key = [&frames](size_t i) { return frames.calls[i].key; };
    EXPECT_EQ(key(8), key(0)) << "a pop ends the clip";
    EXPECT_EQ(key(10), key(0)) << "a pop with no push changes nothing";
    EXPECT_EQ(key(6), key(2)) << "the inner pop ends the inner clip only";
    EXPECT_NE(key(2), key(0));
    EXPECT_NE(key(4), key(2));
    EXPECT_NE(key(12), key(2)) << "same call, another clip";
}

// A call without a partner in the other frame makes its reach dirty. Where the clip changed,
// neither push has a partner, but their reach is empty and adds nothing; a, whose key begins with
// the clip's, is unmatched in both frames, and its old and new reach merge into {7, 7, 33, 33}.
// The pop and b match again.
TEST(FrameDiffTest, DirtyRectsAreWhereTheFramesDiffer) {
    struct Case {
        const char* what;
        // Where {a, b, c, x} becomes {b, c, x, a}, either a or the three others could be left
        // without a partner; the expected answer redraws a alone.
        std::vector<Step> before, now;
        std::vector<PixelRect> dirty;
        std::vector<bool> unchanged; // of this frame's calls
    } const cases[] = {
        {"identical frames", {a, b, c}, {a, b, c}, {}, {true, true, true}},
        {"a call changed: its old and new reach",
         {a, b, c},
         {a, bMoved, c},
         {{57, 7, 83, 33}, {57, 47, 83, 73}},
         {true, false, true}},
        {"old and new reach overlap: one rectangle",
         {a, b, c},
         {a, bNudged, c},
         {{57, 7, 87, 33}},
         {true, false, true}},
        {"a call inserted", {a, b, c}, {a, x, b, c}, {{157, 47, 183, 73}}, {true, false, true, true}},
        {"a call removed", {a, b, c}, {a, c}, {{57, 7, 83, 33}}, {true, true}},
        {"one inserted before, another removed after",
         {a, b, c},
         {x, a, c},
         {{57, 7, 83, 33}, {157, 47, 183, 73}},
         {false, true, true}},
        {"a call moved behind three others: it alone",
         {a, b, c, x},
         {b, c, x, a},
         {{7, 7, 33, 33}},
         {true, true, true, false}},
        {"calls appended", {a}, {a, b, x}, {{57, 7, 83, 33}, {157, 47, 183, 73}}, {true, false, false}},
        {"the same call in another clip",
         {Push(clip1), a, Pop(), b},
         {Push(clip2), a, Pop(), b},
         {{7, 7, 33, 33}},
         {false, false, true, true}},
    };
    for (const Case& c : cases) {
        RecordedFrames frames = Frames(c.before, c.now);
        EXPECT_EQ(Sorted(canvas::DirtyRects(frames, 1, kWidth, kHeight)), Sorted(c.dirty)) << c.what;
        EXPECT_EQ(Unchanged(frames), c.unchanged) << c.what;
    }
}

TEST(FrameDiffTest, WithoutAComparablePreviousFrameTheWholeFrameIsDirty) {
    struct Case {
        const char* what;
        std::vector<Step> before;
        float beforeScale, scale;
    } const cases[] = {
        {"no previous frame", {}, 1, 1},
        {"another scale", {a, b}, 1, 1.25f},
    };
    for (const Case& c : cases) {
        // In the second case the keys of a and b equal those of the previous frame, so only the
        // stored scale can keep them from matching.
        RecordedFrames frames = Frames(c.before, {a, b}, c.beforeScale, c.scale);
        EXPECT_EQ(canvas::DirtyRects(frames, c.scale, kWidth, kHeight),
                  (std::vector<PixelRect>{{0, 0, kWidth, kHeight}}))
            << c.what;
        EXPECT_EQ(Unchanged(frames), (std::vector<bool>{false, false})) << c.what;
    }
}

// Calls appear or go in blocks of up to 64 without disturbing those after
// them; past that, the calls after them are redrawn too.
TEST(FrameDiffTest, MatchingLooksAhead64Calls) {
    for (const size_t inserted : {64u, 65u}) {
        // The parentheses make `inserted` copies of x. They share one reach, so any number of them
        // adds a single dirty rectangle.
        std::vector<Step> now(inserted, x);
        now.push_back(a);
        now.push_back(b);
        RecordedFrames frames = Frames({a, b}, now);
        const bool found = inserted <= 64;
        // Past the limit a and b are unmatched in both frames; the old and the new reach of each
        // are the same, so each adds one rectangle.
        const std::vector<PixelRect> dirty =
            found ? std::vector<PixelRect>{{157, 47, 183, 73}}
                  : std::vector<PixelRect>{{7, 7, 33, 33}, {57, 7, 83, 33}, {157, 47, 183, 73}};
        EXPECT_EQ(Sorted(canvas::DirtyRects(frames, 1, kWidth, kHeight)), Sorted(dirty)) << inserted;
        // Index `inserted` is a and the next one is b: once a is found again, b follows it.
        EXPECT_EQ(frames.calls[inserted].unchanged, found) << inserted;
        EXPECT_EQ(frames.calls[inserted + 1].unchanged, found) << inserted;
    }
}

// A union has to be compared again with the rectangles it did not meet before. {0, 0, 10, 10} and
// {5, 20, 15, 30} are apart, but {8, 8, 12, 22} joined to the first gives {0, 0, 12, 22}, which
// overlaps the second from 20 to 22 and grows to {0, 0, 15, 30}.
TEST(FrameDiffTest, OverlappingRectanglesMerge) {
    struct Case {
        const char* what;
        std::vector<PixelRect> rects, merged;
    } const cases[] = {
        {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"sharing an edge, not a pixel",
         {{0, 0, 10, 10}, {10, 0, 20, 10}},
         {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        {"joined by a third", {{0, 0, 10, 10}, {30, 0, 40, 10}, {8, 0, 32, 10}}, {{0, 0, 40, 10}}},
        {"a union grown into another", {{0, 0, 10, 10}, {5, 20, 15, 30}, {8, 8, 12, 22}}, {{0, 0, 15, 30}}},
        {"two groups",
         {{0, 0, 10, 10}, {5, 5, 15, 15}, {50, 50, 60, 60}, {55, 40, 65, 52}},
         {{0, 0, 15, 15}, {50, 40, 65, 60}}},
    };
    for (const Case& c : cases) {
        std::vector<PixelRect> rects = c.rects;
        canvas::MergeOverlapping(rects);
        EXPECT_EQ(Sorted(rects), Sorted(c.merged)) << c.what;
    }
}

// A frame that equals the previous one is dropped, and the next is still
// matched with the one drawn; a clip a frame leaves open ends with it.
TEST(FrameDiffTest, FramesInSequence) {
    RecordedFrames frames;
    // The push stays open on purpose: if its key were carried into the next frame, a and b there
    // would have clip1 in their keys and match nothing.
    RecordSteps(frames, {a, b, Push(clip1)}, 1);
    canvas::KeepAsPrevious(frames, 1);

    RecordSteps(frames, {a, b, Push(clip1)}, 1);
    EXPECT_TRUE(canvas::DirtyRects(frames, 1, kWidth, kHeight).empty());
    canvas::DropCalls(frames);

    // Matched with the first frame, where b is at its old place, so both places of b are dirty.
    // That a is not dirty shows that dropping the calls ended the open clip as well.
    RecordSteps(frames, {a, bMoved, Push(clip1)}, 1);
    EXPECT_EQ(Sorted(canvas::DirtyRects(frames, 1, kWidth, kHeight)),
              Sorted({{57, 7, 83, 33}, {57, 47, 83, 73}}));
}

TEST(FrameDiffTest, RedrawDrawsEachCallTheWayItNeeds) {
    // The gap runs from 50 to 100. A call that fills it exactly touches both rectangles but meets
    // neither, since right and bottom edges are excluded.
    const std::vector<PixelRect> dirty = {{0, 0, 50, 50}, {100, 0, 150, 50}};
    const PixelRect inside{10, 10, 20, 20};
    struct Call {
        CallKind kind;
        const char* name;
        PixelRect reach;
        // For a call that meets a dirty rectangle, `capturable` decides whether fromCapture is
        // asked; if no capture is used, `unchanged` decides between plain drawing and drawing
        // without the dirty rectangles' clip.
        bool unchanged, capturable;
    };
    // Positions matter: the two pushes stand at 9 and 10, the indices expected in the log, so a
    // call added above them shifts those numbers. The leading pop closes nothing and must leave no
    // clip open.
    const Call calls[] = {
        {CallKind::PopClip, "stray pop", {}, true, true},
        {CallKind::Draw, "between the rectangles", {60, 0, 90, 40}, true, true},
        {CallKind::Draw, "touching both, sharing no pixel", {50, 0, 100, 40}, false, true},
        {CallKind::Draw, "kept", inside, true, true},
        {CallKind::Draw, "kept in the second rectangle", {120, 10, 130, 20}, true, true},
        {CallKind::Draw, "kept, capture refused", inside, true, true},
        {CallKind::Draw, "new", inside, false, true},
        {CallKind::Draw, "new picture", inside, false, false},
        {CallKind::Draw, "kept picture", inside, true, false},
        {CallKind::PushClip, "outer clip", {}, true, true},
        {CallKind::PushClip, "inner clip", {}, true, true},
        {CallKind::Draw, "new in both clips", inside, false, true},
        {CallKind::PopClip, "inner pop", {}, true, true},
        {CallKind::Draw, "kept in the outer clip", inside, true, true},
        {CallKind::PopClip, "outer pop", {}, true, true},
        {CallKind::Draw, "new outside", {160, 60, 170, 70}, false, true},
    };
    // The calls for which fromCapture answers true. Other capturable calls that are offered are
    // refused and must then be drawn, which gives them two entries in the log.
    const std::set<std::string> captured = {"kept", "kept in the second rectangle", "kept in the outer clip"};

    std::vector<std::string> log;
    std::vector<RecordedCall> recorded;
    for (const Call& call : calls) {
        RecordedCall r;
        r.kind = call.kind;
        // The bare name is enough as a key, since `unchanged` is set by hand here; it tells the
        // actions which call to log.
        r.key = call.name;
        r.reach = call.reach;
        r.unchanged = call.unchanged;
        r.capturable = call.capturable;
        // The name is copied into the function but the log is held by reference, so the log has to
        // outlive the recorded calls.
        r.draw = [&log, name = std::string(call.name)] { log.push_back("draw " + name); };
        recorded.push_back(std::move(r));
    }
    canvas::RedrawActions actions;
    // The offer is logged before the answer, so a refused capture shows too, and its place before
    // the drawing is checked.
    actions.fromCapture = [&](const RecordedCall& call, const std::vector<size_t>& openClips) {
        std::string entry = "capture " + call.key + " [";
        for (size_t clip : openClips)
            entry += " " + std::to_string(clip);
        log.push_back(entry + " ]");
        return captured.count(call.key) > 0;
    };
    actions.withoutClip = [&](const RecordedCall& call) { log.push_back("without clip " + call.key); };
    actions.withOwnClips = [&](const RecordedCall& call, const std::vector<size_t>& openClips) {
        std::string entry = "own clips " + call.key + " [";
        for (size_t clip : openClips)
            entry += " " + std::to_string(clip);
        log.push_back(entry + " ]");
    };
    canvas::RedrawCalls(recorded, dirty, actions);

    // Three drawing calls have no entry: two lie between the dirty rectangles and one beyond both.
    // Clips appear despite their empty reach, because the calls inside depend on them. Open clips
    // are listed outermost first; after the inner pop only 9 is left.
    const std::vector<std::string> expected = {
        "draw stray pop",
        "capture kept [ ]",
        "capture kept in the second rectangle [ ]",
        "capture kept, capture refused [ ]",
        "draw kept, capture refused",
        "capture new [ ]",
        "without clip new",
        "without clip new picture",
        "draw kept picture",
        "draw outer clip",
        "draw inner clip",
        "capture new in both clips [ 9 10 ]",
        "own clips new in both clips [ 9 10 ]",
        "draw inner pop",
        "capture kept in the outer clip [ 9 ]",
        "draw outer pop",
    };
    EXPECT_EQ(log, expected);
}

// What GDI+ gives for one channel: (dst * (255 - a) + src * a) / 255, rounded down.
uint32_t Channel(uint32_t dst, uint32_t src, uint32_t a) {
    return (dst * (255 - a) + src * a) / 255;
}

TEST(FrameDiffTest, BlendIsGdiPlusSourceOverForEveryValue) {
    // There are 256 * 256 * 256 = 16,777,216 combinations, so mismatches are counted and only the
    // first is described, instead of one message for each.
    long long wrong = 0;
    std::string first;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t d = 0; d < 256; ++d) {
            for (uint32_t s = 0; s < 256; ++s) {
                // Each channel gets other values, so that a channel mixed up shows.
                const uint32_t dr = d, dg = 255 - d, db = d ^ 0x5A;
                // Each of these formulas maps 0 to 255 one to one onto itself, so at every alpha
                // each channel still meets all 65,536 pairs of dst and src values.
                const uint32_t sr = s, sg = s ^ 0xA5, sb = 255 - s;
                const uint32_t dst = 0xFF000000u | dr << 16 | dg << 8 | db;
                const uint32_t src = a << 24 | sr << 16 | sg << 8 | sb;
                const uint32_t expected =
                    0xFF000000u | Channel(dr, sr, a) << 16 | Channel(dg, sg, a) << 8 | Channel(db, sb, a);
                const uint32_t got = canvas::BlendOntoOpaque(dst, src);
                if (got == expected) continue;
                if (!wrong++)
                    first = "dst " + std::to_string(dst) + " src " + std::to_string(src) + " gave " +
                            std::to_string(got) + ", not " + std::to_string(expected);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

// Rows whose groups of four are transparent, opaque, of one alpha or mixed,
// at every offset from the row's start: the row blend's shortcuts give what
// the pixel blend gives.
TEST(FrameDiffTest, RowBlendSkipsTransparentAndCopiesOpaquePixels) {
    // 0x00 and 0xFF are the shortcuts' values; 0x01 and 0xFE lie right beside them and must still
    // be blended.
    const uint32_t alphas[] = {0x00, 0xFF, 0x01, 0xFE, 0x80};
    std::mt19937 random(7);
    for (int offset = 0; offset < 4; ++offset) {
        for (uint32_t first : alphas) {
            for (uint32_t second : alphas) {
                // A run of `first` pixels, then one of `second`, starting `offset` in.
                std::vector<uint32_t> dst(offset + 16), src(offset + 16);
                for (size_t i = 0; i < src.size(); ++i) {
                    // With offset 1 the row has 17 pixels and the first 9 take `first`. Counted in
                    // fours from the start, the third group then holds one pixel of `first` and
                    // three of `second`, and one pixel is left over at the end.
                    const uint32_t a = i < static_cast<size_t>(offset) + 8 ? first : second;
                    // The colour is random even under alpha 0, so a transparent pixel that was
                    // copied instead of skipped would show.
                    src[i] = a << 24 | (random() & 0xFFFFFFu);
                    dst[i] = 0xFF000000u | (random() & 0xFFFFFFu);
                }
                // The row blend overwrites dst, so the expected row is worked out first, from
                // pixels still untouched.
                std::vector<uint32_t> expected = dst;
                for (size_t i = 0; i < src.size(); ++i)
                    expected[i] = canvas::BlendOntoOpaque(dst[i], src[i]);
                canvas::BlendRowOntoOpaque(dst.data(), src.data(), static_cast<int>(src.size()));
                EXPECT_EQ(dst, expected) << "offset " << offset << ", alphas " << first << " then " << second;
            }
        }
    }
}

TEST(FrameDiffTest, RowBlendEqualsThePixelBlend) {
    std::mt19937 random(20240611);
    constexpr uint32_t kGuard = 0x12345678u; // after the row, must stay
    // Covers the empty row, rows shorter than a group of four, and one or two groups with and
    // without pixels left over.
    for (int count = 0; count <= 9; ++count) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint32_t> dst(count + 1), src(count);
            for (uint32_t& pixel : dst)
                pixel = 0xFF000000u | (random() & 0xFFFFFFu);
            // Here alpha is random as well, so the pixels of a group seldom share one.
            for (uint32_t& pixel : src)
                pixel = random();
            // Set before dst is copied, so that the guard is part of the expected row and one
            // comparison also catches a write past the end.
            dst[count] = kGuard;
            std::vector<uint32_t> expected = dst;
            for (int i = 0; i < count; ++i)
                expected[i] = canvas::BlendOntoOpaque(dst[i], src[i]);
            canvas::BlendRowOntoOpaque(dst.data(), src.data(), count);
            ASSERT_EQ(dst, expected) << count << " pixels, round " << round;
        }
    }
}

} // namespace
