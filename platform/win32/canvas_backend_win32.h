// What the files of the GDI+ canvas backend share with each other, and only
// they include: the backend's process-wide state and the small GDI+ helpers
// of every drawing pass. The backend is four units: canvas_win32.cpp (start
// and stop, the frame, shapes, pictures, inspection), canvas_captures_win32.cpp
// (calls captured once and blended into later frames), canvas_glows_win32.cpp
// (glows, drawn from sprites) and canvas_text_win32.cpp (fonts, text,
// measuring, fit checks); what it decides about a recorded frame and where a
// glow goes are portable, in platform/frame_diff.h and platform/glow_sprites.h.
#pragma once

#include "platform/canvas.h"
#include "platform/frame_diff.h"
#include "platform/glow_sprites.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace canvas::internal {

namespace gp = Gdiplus;
namespace gf = Gdiplus::DllExports;

// ---------------------------------------------------------------- [State]

// A picture scaled once to the device size it is shown at, so that frames
// copy it 1:1 instead of resampling a large image 60 times a second.
struct CoverCache {
    gp::GpImage* source = nullptr; // the picture it was made from
    gp::GpBitmap* bitmap = nullptr;
    int width = 0, height = 0; // device pixels it was made for
    bool opaque = false;       // every pixel of the bitmap is
};

// A call drawn alone onto a transparent straight-alpha layer: at each pixel
// of its reach, the colour and coverage GDI+ blends there.
struct Capture {
    PixelRect reach;
    std::vector<uint32_t> pixels; // reach's rows, 0xAARRGGBB not premultiplied
    long long lastUsed = 0;       // frame number
};

// A glow drawn once by GDI+ in a layer of its own with an opaque centre.
struct GlowSprite {
    int side = 0;
    std::vector<uint32_t> pixels; // side x side, 0xAARRGGBB not premultiplied
    long long lastUsed = 0;       // frame number
};

// Pixels kept by key within a byte budget, each entry (with `pixels` and
// `lastUsed`, a frame number) dropped once unused for `lifetime` frames:
// the captures and the glows' sprites.
template <typename Entry> class KeptPixels {
  public:
    KeptPixels(size_t maxBytes, long long lifetime) : maxBytes_(maxBytes), lifetime_(lifetime) {}

    Entry* Find(const std::string& key) {
        auto found = entries_.find(key);
        return found != entries_.end() ? &found->second : nullptr;
    }
    // Makes room for `bytes` more within the budget by dropping entries that
    // frame `frame` has not used, least recently used first. False when the
    // entries it uses leave no room: what it would keep is drawn through
    // GDI+ then, rather than entries pushing each other out frame after frame.
    bool RoomFor(size_t bytes, long long frame) {
        while (bytes_ + bytes > maxBytes_) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.lastUsed < frame &&
                    (oldest == entries_.end() || it->second.lastUsed < oldest->second.lastUsed))
                    oldest = it;
            if (oldest == entries_.end()) return false;
            Erase(oldest);
        }
        return true;
    }
    // Keeps `entry` under `key` (after RoomFor), replacing what was there.
    Entry* Keep(std::string key, Entry entry) {
        if (auto found = entries_.find(key); found != entries_.end()) Erase(found);
        bytes_ += entry.pixels.size() * sizeof(uint32_t);
        return &entries_.emplace(std::move(key), std::move(entry)).first->second;
    }
    // Drops what frame `frame` and the `lifetime` before it have not used.
    void Trim(long long frame) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            auto next = std::next(it);
            if (it->second.lastUsed + lifetime_ < frame) Erase(it);
            it = next;
        }
    }
    void Forget() {
        entries_.clear();
        bytes_ = 0;
    }
    size_t Bytes() const { return bytes_; }

  private:
    void Erase(typename std::unordered_map<std::string, Entry>::iterator at) {
        bytes_ -= at->second.pixels.size() * sizeof(uint32_t);
        entries_.erase(at);
    }

    std::unordered_map<std::string, Entry> entries_;
    size_t bytes_ = 0;
    size_t maxBytes_;
    long long lifetime_;
};

constexpr size_t kMaxCaptureBytes = 32u << 20; // beyond it, calls are drawn through GDI+ again
constexpr size_t kMaxSpriteBytes = 8u << 20;   // an ember's sprites at every phase take about 40 kB at 1.5
constexpr long long kKeptLifetime = 600; // frames a capture or sprite stays unused (10 s at 60 a second)

// Whether something the canvas does itself gives GDI+'s pixels here: tried at
// the first frame, then proven or refused for good.
enum class Proof : uint8_t { Untried, Proven, Refused };

// The backend's process-wide objects, owned by the UI thread.
struct Backend {
    ULONG_PTR token = 0; // GDI+ session; 0 when not started
    gp::GpFontCollection* privateFonts = nullptr;
    std::map<std::wstring, gp::GpFontFamily*> families; // by requested name
    gp::GpFontFamily* fallbackFamily = nullptr;         // "Segoe UI", else any sans-serif there is
    gp::GpStringFormat* typographic = nullptr;          // clone of the generic typographic format
    // Fonts by (family, size, bold): creating one costs more than drawing a
    // short text with it, and a frame draws the same few dozen again and again.
    std::map<std::tuple<std::wstring, float, bool>, gp::GpFont*> fonts;

    // Back buffer and static layer, kept while the frame size stays.
    HBITMAP dib = nullptr;
    void* dibBits = nullptr;         // null when the DIB could not be made
    HDC dibDc = nullptr;             // a memory DC with the DIB selected, for presenting
    HGDIOBJ dibDcPrevious = nullptr; // what the memory DC held before
    gp::GpBitmap* backBuffer = nullptr;
    gp::GpBitmap* staticLayer = nullptr;
    std::vector<uint32_t> staticPixels; // the static layer's memory, copied whole into the DIB each frame
    bool staticOpaque = false;          // every pixel of the static layer is
    int width = 0, height = 0;

    // The frame being drawn (or the static layer while it is made).
    HDC dc = nullptr;
    Present present = Present::Everything;
    gp::GpGraphics* graphics = nullptr;
    gp::GpGraphics* frameGraphics = nullptr; // the back buffer's, while a frame is drawn
    bool withoutClip = false;                // a call new in the frame is drawn with its whole reach dirty
    float scale = 1;
    std::vector<gp::GraphicsState> clips; // saved by PushClipRoundRect

    // Measuring outside a frame needs a graphics of its own.
    gp::GpBitmap* measureBitmap = nullptr;
    gp::GpGraphics* measureGraphics = nullptr;

    std::vector<CoverCache> covers;
    int failures = 0;

    // Time per drawing call, while counting is on (CountPrimitiveTime).
    struct Counted {
        int64_t ticks = 0;
        long calls = 0;
    };
    bool counting = false;
    int countingDepth = 0;
    std::map<const char*, Counted> counted; // by the function's name literal

    bool checkingFit = false; // CheckTextFit
    std::vector<TextOverflow> overflows;

    // The recorded frame (see the top of canvas_win32.cpp). `recording` is on
    // from BeginFrame to EndFrame when the back buffer's memory is ours.
    bool recording = false;
    bool redrawEverything = false; // RedrawEverything
    RecordedFrames recorded;       // this frame's calls and the previous frame's
    long long dirtyPixels = 0;     // redrawn by the last frame
    bool wholeFrame = true;        // the last frame was drawn completely
    std::vector<PixelRect> dirty;  // what the last recorded frame redrew
    // The window the last frame was presented into shows it whole, so that
    // the next one may present only its dirty rectangles (Present::Changes).
    bool windowShowsFrame = false;
    long long presentedPixels = 0; // by the last frame

    // Captured calls by key; the scratch layer they are drawn on, the size
    // of the back buffer, and whether blending them gives GDI+'s pixels here.
    Proof ownBlend = Proof::Untried;
    bool refuseProofs =
        false; // ProveBlendsAgain: the proofs see other pixels, as on a system where they differ
    KeptPixels<Capture> captures{kMaxCaptureBytes, kKeptLifetime};
    long long frameNumber = 0;
    int blendedCalls = 0;                // by the last frame
    std::vector<uint32_t> scratchPixels; // straight alpha, transparent outside a capture in progress
    gp::GpBitmap* scratch = nullptr;
    gp::GpGraphics* scratchGraphics = nullptr;
    float scratchScale = 0;

    // Glows: their sprites by key, the layer GDI+ draws one glow in, one row
    // of a sprite at a frame's alpha, and whether the sprites give GDI+'s
    // pixels (to one level per channel) here.
    Proof glowSprites = Proof::Untried;
    KeptPixels<GlowSprite> sprites{kMaxSpriteBytes, kKeptLifetime};
    std::vector<uint32_t> glowLayerPixels;
    gp::GpBitmap* glowLayer = nullptr;
    gp::GpGraphics* glowLayerGraphics = nullptr;
    int glowLayerSide = 0;
    std::vector<uint32_t> glowRow;
    std::vector<PixelRect> glowReaches; // of the glows the last frame recorded
    int glowsFromSprites = 0;           // by the last frame
    long long spritesMade = 0;          // since StartGraphics

    // Text sizes by (text, family, size, bold, scale of the measuring
    // graphics): measuring is pure, and layers measure the same texts every
    // frame.
    std::map<std::tuple<std::wstring, std::wstring, float, bool, float>, TextSize> measured;
};

extern Backend g;

// Adds the time of the call it lives in to the counts, when counting is on
// and no outer call is already counted.
class Timed {
  public:
    explicit Timed(const char* name);
    ~Timed();
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

  private:
    bool entered_ = false;       // counting was on when the call began
    const char* name_ = nullptr; // set when this call is the outermost counted one
    LARGE_INTEGER start_{};
};

// --------------------------------------------------------------- [Helpers]
// In canvas_win32.cpp.

// Counts failed calls; drawing goes on regardless.
bool Check(gp::GpStatus status);
gp::GpPointF ToGp(PointF p);
void DeleteGraphics(gp::GpGraphics*& graphics);
void DisposeBitmap(gp::GpBitmap*& bitmap);
// The high-quality settings every drawing pass uses; `scale` maps logical
// pixels of the design to device pixels.
void SetDrawingQuality(gp::GpGraphics* graphics, float scale);
gp::GpSolidFill* SolidBrush(uint32_t color);

// The device pixels a logical rectangle, or the box of points, can reach in
// the frame being drawn (Reach in platform/frame_diff.h).
PixelRect FrameReach(RectF r, float margin);
PixelRect FrameReachOfPoints(const PointF* points, int count, float margin);
// Records a drawing call of the frame, or draws it at once outside a
// recorded frame (the static layer, or a frame drawn completely).
void Record(CallKind kind, const Key& key, PixelRect reach, std::function<void()> draw,
            bool capturable = true);
// Forgets the previous frame, so that the next one is drawn completely: for
// what the calls' keys cannot see (a picture freed, fonts added).
void ForgetFrame();

// -------------------------------------------------------------- [Captures]
// In canvas_captures_win32.cpp.

// Draws a call that reaches the dirty rectangles from its capture when it
// has one, or captures it first when it is drawn as in the previous frame
// (a call that changes every frame, such as an ember, is never captured).
// False when GDI+ must draw it.
bool DrawFromCapture(const RecordedCall& call, const std::vector<size_t>& openClips,
                     const std::vector<PixelRect>& dirty);
void DisposeScratch();
// The scratch layer at the back buffer's size and the frame's scale. Without
// one, nothing is captured.
void RebuildScratch();
// Whether BlendRowOntoOpaque gives GDI+'s own pixels on this system.
bool OwnBlendMatchesGdiPlus();

// ----------------------------------------------------------------- [Glows]
// In canvas_glows_win32.cpp.

// Whether glows drawn from sprites give GDI+'s pixels here, to one level per
// channel (needs the own blend proven).
bool GlowSpritesMatchGdiPlus();
// Deletes the glow layer, before GDI+ shuts down.
void DisposeGlowLayer();

// ------------------------------------------------------------------ [Text]
// In canvas_text_win32.cpp.

// The private font collection and the typographic format, made by
// StartGraphics; without a collection every family falls back.
void StartText();
// Deletes every text object, before GDI+ shuts down.
void StopText();
// Forgets the families, fonts and measured sizes (and the previous frame,
// whose texts they drew).
void ForgetFamilies();

} // namespace canvas::internal
