// What the canvas decides when it draws a frame from recorded calls, with no
// Windows header, so that the host tests check it without pixels. The GDI+
// backend (platform/win32/canvas_win32.cpp) records each drawing call of a
// frame here with a key of everything its pixels depend on and the device
// rectangle it can touch; at the end of the frame the calls are matched with
// the previous frame's, and only where they differ is redrawn. The backend
// supplies the drawing; this unit says which calls reach the dirty
// rectangles and how each is drawn, and holds the pixel blend with which a
// captured call is laid back onto the frame.
//
// Contents:
//   [Rectangles]  device-pixel rectangles
//   [Keys, reach] the bytes of a call's arguments, the pixels it can touch
//   [Recording]   a frame's calls and the clips around them, the dirty rectangles
//   [Redraw]      which calls the dirty rectangles need, and how each is drawn
//   [Blending]    GDI+'s source-over onto opaque pixels
#pragma once

#include "platform/canvas.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace canvas {

// ----------------------------------------------------------- [Rectangles]

// A device-pixel rectangle, right and bottom excluded.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Meets(const PixelRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    long long Area() const { return Empty() ? 0 : 1LL * (right - left) * (bottom - top); }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle around both; an empty one adds nothing.
PixelRect Union(const PixelRect& a, const PixelRect& b);
// Empty when they do not meet.
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// Replaces rectangles that overlap by their union until none overlaps
// another.
void MergeOverlapping(std::vector<PixelRect>& rects);

// ---------------------------------------------------------- [Keys, reach]

// The bytes of a call's arguments, for comparing calls between frames.
class Key {
  public:
    explicit Key(const char* name) { Append(name, std::strlen(name) + 1); }
    template <class T>
    requires std::is_trivially_copyable_v<T> Key& operator<<(const T& value) {
        Append(&value, sizeof value);
        return *this;
    }
    Key& operator<<(std::wstring_view text) {
        *this << text.size();
        Append(text.data(), text.size() * sizeof(wchar_t));
        return *this;
    }
    Key& operator<<(const wchar_t* text) { return *this << std::wstring_view(text ? text : L""); }
    template <class T> Key& Items(const T* items, int count) {
        *this << count;
        if (items && count > 0) Append(items, sizeof(T) * static_cast<size_t>(count));
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    void Append(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    std::string bytes_;
};

// The device pixels a logical rectangle can reach once drawn with
// anti-aliasing and a pen of `margin` logical pixels beyond its edges, in a
// frame of width x height device pixels drawn at `scale`.
PixelRect Reach(RectF r, float margin, float scale, int width, int height);
// The same around the box of the points; nothing without points.
PixelRect ReachOfPoints(const PointF* points, int count, float margin, float scale, int width, int height);

// ------------------------------------------------------------ [Recording]

enum class CallKind : uint8_t { Draw, PushClip, PopClip };

// One recorded drawing call.
struct RecordedCall {
    CallKind kind = CallKind::Draw;
    std::string key; // everything its pixels depend on; equal keys draw alike
    PixelRect reach; // every pixel it can change (none for clips)
    std::function<void()> draw;
    bool capturable = true; // its pixels may be captured and blended by the canvas
    bool unchanged = false; // the previous frame had the same call at the same place in order
};

// The calls of the frame being recorded and those of the previous frame,
// which they are matched against.
struct RecordedFrames {
    std::vector<RecordedCall> calls;    // this frame's
    std::vector<RecordedCall> before;   // the previous frame's; empty: redraw all
    float beforeScale = 0;              // the scale `before` was drawn at
    std::string clipKey;                // the keys of the clips pushed so far
    std::vector<size_t> clipKeyLengths; // clipKey's length before each push
};

// Adds a call to this frame. A drawing call's key is the keys of the clips
// pushed around it followed by its own, so that the same call inside another
// clip differs; a clip's key is its own.
void RecordCall(RecordedFrames& frames, CallKind kind, const Key& key, PixelRect reach,
                std::function<void()> draw, bool capturable = true);

// The rectangles to redraw in a frame of width x height device pixels drawn
// at `scale`: where this frame's calls differ from the previous frame's,
// merged until none overlaps another; the whole frame when there is no
// previous frame or it had another scale. Marks the calls matched with the
// previous frame's `unchanged`.
std::vector<PixelRect> DirtyRects(RecordedFrames& frames, float scale, int width, int height);

// The frame is drawn: its calls become the previous frame, drawn at `scale`.
void KeepAsPrevious(RecordedFrames& frames, float scale);
// The frame is the previous one again (nothing dirty): its calls are dropped
// and the previous frame still describes what the buffer holds.
void DropCalls(RecordedFrames& frames);

// --------------------------------------------------------------- [Redraw]

// How the backend draws a call of a redraw, besides `call.draw()` itself.
struct RedrawActions {
    // Lays a call down from a capture of itself, taken inside the clips in
    // force (`openClips`, indices of their pushes in the calls); false when
    // it must be drawn instead.
    std::function<bool(const RecordedCall& call, const std::vector<size_t>& openClips)> fromCapture;
    // Draws a call without the clip of the dirty rectangles.
    std::function<void(const RecordedCall& call)> withoutClip;
    // Draws a call inside the clips pushed around it (`openClips`) alone,
    // without the clip of the dirty rectangles.
    std::function<void(const RecordedCall& call, const std::vector<size_t>& openClips)> withOwnClips;
};

// One pass over a frame's calls, in order, for the dirty rectangles. Clips
// are pushed and popped as recorded. A drawing call that reaches no dirty
// rectangle is skipped; one that may be captured is offered to
// `fromCapture` first; one new in this frame, such as an ember, is drawn
// without the dirty rectangles' clip, which would remove none of its pixels
// (its whole reach is dirty): `withoutClip` outside any clip of its own,
// `withOwnClips` inside (such as the PLAY sheen). Every other call is drawn
// as recorded.
void RedrawCalls(const std::vector<RecordedCall>& calls, const std::vector<PixelRect>& dirty,
                 const RedrawActions& actions);

// ------------------------------------------------------------- [Blending]

// GDI+'s source-over of a straight-alpha colour onto an opaque premultiplied
// pixel (where premultiplied and straight agree): each channel
// (dst * (255 - a) + src * a) / 255, rounded down, and alpha stays 255.
uint32_t BlendOntoOpaque(uint32_t dst, uint32_t src);
// BlendOntoOpaque over a row, four pixels at a time in 16-bit lanes; four
// transparent pixels leave theirs as they are and four opaque ones are
// copied, which is what the blend gives them.
void BlendRowOntoOpaque(uint32_t* dst, const uint32_t* src, int count);

} // namespace canvas
