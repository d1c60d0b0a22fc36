// GDI+ backend of the canvas (platform/canvas.h), written against the flat API.
// The window draws into a back buffer: a top-down 32-bit DIB section with a
// premultiplied GDI+ bitmap over the same pixels, so that presenting is one
// BitBlt with no pixel conversion. What never changes between frames of one
// size sits in a cached static layer that each frame starts from. Fonts come
// from a private collection (the launcher's own font files) and fall back to a
// system family, so text always draws.
//
// A frame's drawing calls are recorded, not drawn at once: each with a key of
// everything its pixels depend on (its arguments and the clips around it) and
// the device rectangle it can touch. At the end of the frame the list is
// matched in order with the previous frame's, equal key to equal key; the
// rectangle of every call left unmatched, old or new, is dirty. Only the dirty
// rectangles are redrawn: the static layer copied in, then every call that
// reaches them, in order, clipped to them. Every other pixel is what the same
// calls drew last frame, so the back buffer holds exactly what a complete
// redraw would give. RedrawEverything (canvas_win32.h) turns the cache off.
// The matching and the choice of how each call is redrawn are portable
// (platform/frame_diff.h); this file does the drawing.
//
// Under Wine, GDI+ works a fill out over its whole shape and against every
// rectangle of the clip, so redrawing a shape because an ember passed under
// it costs more than drawing it whole. A call that is redrawn with the same
// key as in the previous frame is therefore captured once: drawn alone, with
// its clips, onto a transparent straight-alpha scratch layer, which keeps the
// exact colour GDI+ blends at each pixel. Later frames blend that capture
// into the dirty rectangles themselves with GDI+'s own formula
// (BlendOntoOpaque, platform/frame_diff.h). The canvas
// proves at its first frame that its blend gives GDI+'s pixels
// (OwnBlendMatchesGdiPlus) and otherwise draws every call through GDI+. A
// call new in the frame, such as an ember, is drawn without the dirty clip,
// which its whole reach is inside of anyway.
//
// Contents:
//   [State]        process-wide objects, owned by the UI thread
//   [Recording]    the frame's calls, with their keys and reach
//   [Captures]     calls captured once and blended into later frames
//   [Start, stop]  GDI+ session, private fonts
//   [Frame]        back buffer, static layer, presentation
//   [Shapes]       fills, outlines, gradients, clipping
//   [Pictures]     decoding from memory, drawing, the cover cache
//   [Text]         font families, boxed and free text, measuring
//   [Inspection]   back-buffer access for tools and tests
#include "platform/win32/canvas_win32.h"
#include "platform/canvas.h"
#include "platform/frame_diff.h"

#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace canvas {

namespace {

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
    void* dibBits = nullptr; // null when the DIB could not be made
    gp::GpBitmap* backBuffer = nullptr;
    gp::GpBitmap* staticLayer = nullptr;
    std::vector<uint32_t> staticPixels; // the static layer's memory, copied whole into the DIB each frame
    bool staticOpaque = false;          // every pixel of the static layer is
    int width = 0, height = 0;

    // The frame being drawn (or the static layer while it is made).
    HDC dc = nullptr;
    gp::GpGraphics* graphics = nullptr;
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

    // The recorded frame (see the top of the file). `recording` is on from
    // BeginFrame to EndFrame when the back buffer's memory is ours.
    bool recording = false;
    bool redrawEverything = false; // RedrawEverything
    RecordedFrames recorded;       // this frame's calls and the previous frame's
    long long dirtyPixels = 0;     // redrawn by the last frame

    // Captured calls by key; the scratch layer they are drawn on, the size
    // of the back buffer, and whether blending them gives GDI+'s pixels here.
    enum class OwnBlend : uint8_t { Untried, Proven, Refused };
    OwnBlend ownBlend = OwnBlend::Untried;
    std::unordered_map<std::string, struct Capture> captures;
    size_t captureBytes = 0;
    long long frameNumber = 0;
    int blendedCalls = 0;                // by the last frame
    std::vector<uint32_t> scratchPixels; // straight alpha, transparent outside a capture in progress
    gp::GpBitmap* scratch = nullptr;
    gp::GpGraphics* scratchGraphics = nullptr;
    float scratchScale = 0;

    // Text sizes by (text, family, size, bold, scale of the measuring
    // graphics): measuring is pure, and layers measure the same texts every
    // frame.
    std::map<std::tuple<std::wstring, std::wstring, float, bool, float>, TextSize> measured;
};

Backend g;

constexpr size_t kMaxCovers = 4; // the window shows one banner; a few spare
constexpr int kMaxStops = 8;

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

Timed::Timed(const char* name) {
    if (!g.counting) return;
    entered_ = true;
    if (g.countingDepth++ > 0) return;
    name_ = name;
    ::QueryPerformanceCounter(&start_);
}

Timed::~Timed() {
    if (!entered_) return;
    --g.countingDepth;
    if (!name_ || !g.counting) return;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&end);
    Backend::Counted& c = g.counted[name_];
    c.ticks += end.QuadPart - start_.QuadPart;
    ++c.calls;
}

// Counts failed calls; drawing goes on regardless.
bool Check(gp::GpStatus status) {
    if (status == gp::Ok) return true;
    ++g.failures;
    return false;
}

gp::GpPointF ToGp(PointF p) {
    return gp::GpPointF(p.x, p.y);
}

void DeleteGraphics(gp::GpGraphics*& graphics) {
    if (graphics) gf::GdipDeleteGraphics(graphics);
    graphics = nullptr;
}

void DisposeBitmap(gp::GpBitmap*& bitmap) {
    if (bitmap) gf::GdipDisposeImage(bitmap);
    bitmap = nullptr;
}

// The high-quality settings every drawing pass uses; `scale` maps logical
// pixels of the design to device pixels.
void SetDrawingQuality(gp::GpGraphics* graphics, float scale) {
    Check(gf::GdipSetCompositingMode(graphics, gp::CompositingModeSourceOver));
    Check(gf::GdipSetSmoothingMode(graphics, gp::SmoothingModeAntiAlias));
    Check(gf::GdipSetTextRenderingHint(graphics, gp::TextRenderingHintAntiAliasGridFit));
    Check(gf::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic));
    Check(gf::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf));
    Check(gf::GdipScaleWorldTransform(graphics, scale, scale, gp::MatrixOrderPrepend));
}

// ------------------------------------------------------------ [Recording]

// The device pixels a logical rectangle, or the box of points, can reach in
// the frame being drawn (Reach in platform/frame_diff.h).
PixelRect FrameReach(RectF r, float margin) {
    return Reach(r, margin, g.scale, g.width, g.height);
}

PixelRect FrameReachOfPoints(const PointF* points, int count, float margin) {
    return ReachOfPoints(points, count, margin, g.scale, g.width, g.height);
}

// Records a drawing call of the frame, or draws it at once outside a
// recorded frame (the static layer, or a frame drawn completely).
void Record(CallKind kind, const Key& key, PixelRect reach, std::function<void()> draw,
            bool capturable = true) {
    if (!g.graphics) return;
    if (!g.recording) {
        draw();
        return;
    }
    RecordCall(g.recorded, kind, key, reach, std::move(draw), capturable);
}

// ------------------------------------------------------------- [Captures]

constexpr size_t kMaxCaptureBytes = 32u << 20; // beyond it, calls are drawn through GDI+ again
constexpr long long kCaptureLifetime = 600;    // frames a capture stays unused (10 s at 60 a second)

// Blends a capture into the back buffer's pixels inside `dirty`. False, with
// nothing changed, when a pixel there is not opaque: the blend is GDI+'s only
// onto opaque pixels, so such a call is drawn by GDI+ instead.
bool BlendCapture(const Capture& capture, const std::vector<PixelRect>& dirty) {
    Timed timed("BlendCapture");
    auto* out = static_cast<uint32_t*>(g.dibBits);
    const int width = capture.reach.right - capture.reach.left;
    // Source-over onto opaque pixels leaves them opaque, so over an opaque
    // static layer every pixel of the frame is.
    for (const PixelRect& r : dirty) {
        const PixelRect part = Intersect(r, capture.reach);
        for (int y = part.top; y < part.bottom && !g.staticOpaque; ++y) {
            const uint32_t* row = out + static_cast<size_t>(y) * g.width;
            for (int x = part.left; x < part.right; ++x)
                if ((row[x] >> 24) != 0xFF) return false;
        }
    }
    for (const PixelRect& r : dirty) {
        const PixelRect part = Intersect(r, capture.reach);
        for (int y = part.top; y < part.bottom; ++y)
            BlendRowOntoOpaque(out + static_cast<size_t>(y) * g.width + part.left,
                               capture.pixels.data() + static_cast<size_t>(y - capture.reach.top) * width +
                                   (part.left - capture.reach.left),
                               part.right - part.left);
    }
    return true;
}

void EraseCapture(std::unordered_map<std::string, Capture>::iterator at) {
    g.captureBytes -= at->second.pixels.size() * sizeof(uint32_t);
    g.captures.erase(at);
}

// Makes room for `bytes` more within kMaxCaptureBytes by dropping captures
// this frame has not used, least recently used first. False when the
// captures this frame uses leave no room: the call is then drawn through
// GDI+, rather than captures pushing each other out frame after frame.
bool RoomForCapture(size_t bytes) {
    while (g.captureBytes + bytes > kMaxCaptureBytes) {
        auto oldest = g.captures.end();
        for (auto it = g.captures.begin(); it != g.captures.end(); ++it)
            if (it->second.lastUsed < g.frameNumber &&
                (oldest == g.captures.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == g.captures.end()) return false;
        EraseCapture(oldest);
    }
    return true;
}

// Draws `call` alone onto the scratch layer, inside the clips pushed before
// it (`openClips`, indices into g.recorded.calls), and keeps its reach.
Capture* CaptureCall(const RecordedCall& call, const std::vector<size_t>& openClips) {
    const PixelRect r = call.reach;
    if (!g.scratchGraphics || r.Empty() || !RoomForCapture(static_cast<size_t>(r.Area()) * sizeof(uint32_t)))
        return nullptr;
    const size_t width = static_cast<size_t>(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y)
        std::memset(g.scratchPixels.data() + static_cast<size_t>(y) * g.width + r.left, 0,
                    width * sizeof(uint32_t));
    gp::GpGraphics* frame = g.graphics;
    const size_t clipsBefore = g.clips.size();
    g.graphics = g.scratchGraphics;
    for (size_t index : openClips)
        g.recorded.calls[index].draw();
    call.draw();
    for (size_t i = g.clips.size(); i > clipsBefore; --i)
        gf::GdipRestoreGraphics(g.scratchGraphics, g.clips[i - 1]);
    g.clips.resize(clipsBefore);
    g.graphics = frame;
    Capture capture;
    capture.reach = r;
    capture.pixels.resize(width * static_cast<size_t>(r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(capture.pixels.data() + static_cast<size_t>(y - r.top) * width,
                    g.scratchPixels.data() + static_cast<size_t>(y) * g.width + r.left,
                    width * sizeof(uint32_t));
    g.captureBytes += capture.pixels.size() * sizeof(uint32_t);
    return &(g.captures[call.key] = std::move(capture));
}

// Draws a call that reaches the dirty rectangles from its capture when it
// has one, or captures it first when it is drawn as in the previous frame
// (a call that changes every frame, such as an ember, is never captured).
// False when GDI+ must draw it.
bool DrawFromCapture(const RecordedCall& call, const std::vector<size_t>& openClips,
                     const std::vector<PixelRect>& dirty) {
    if (g.ownBlend != Backend::OwnBlend::Proven || !call.capturable) return false;
    auto found = g.captures.find(call.key);
    Capture* capture = found != g.captures.end() ? &found->second : nullptr;
    if (!capture && call.unchanged) capture = CaptureCall(call, openClips);
    if (!capture) return false;
    capture->lastUsed = g.frameNumber;
    if (!BlendCapture(*capture, dirty)) return false;
    ++g.blendedCalls;
    return true;
}

// Drops captures unused for a while.
void TrimCaptures() {
    for (auto it = g.captures.begin(); it != g.captures.end();) {
        auto next = std::next(it);
        if (it->second.lastUsed + kCaptureLifetime < g.frameNumber) EraseCapture(it);
        it = next;
    }
}

void ForgetCaptures() {
    g.captures.clear();
    g.captureBytes = 0;
}

void DisposeScratch() {
    DeleteGraphics(g.scratchGraphics);
    DisposeBitmap(g.scratch);
    g.scratchPixels.clear();
    g.scratchPixels.shrink_to_fit();
    ForgetCaptures();
}

// The scratch layer at the back buffer's size and the frame's scale. Without
// one, nothing is captured.
void RebuildScratch() {
    DisposeScratch();
    g.scratchScale = g.scale; // tried at this scale, made or not
    g.scratchPixels.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    if (!Check(gf::GdipCreateBitmapFromScan0(g.width, g.height, g.width * 4, PixelFormat32bppARGB,
                                             reinterpret_cast<BYTE*>(g.scratchPixels.data()), &g.scratch)) ||
        !Check(gf::GdipGetImageGraphicsContext(g.scratch, &g.scratchGraphics))) {
        DisposeScratch();
        return;
    }
    SetDrawingQuality(g.scratchGraphics, g.scale);
}

// Whether BlendOntoOpaque gives GDI+'s own pixels on this system: sample
// calls of each kind the window uses, drawn by GDI+ onto an opaque patterned
// surface, and captured and blended onto the same surface one after another,
// must leave the same pixels.
bool OwnBlendMatchesGdiPlus() {
    constexpr int kSize = 64;
    std::vector<uint32_t> direct(kSize * kSize), blended, layer(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            direct[y * kSize + x] =
                0xFF000000u | (x * 7 + y * 3) % 256 << 16 | (x * x + y * 5) % 256 << 8 | (y * 11 + x) % 256;
    blended = direct;
    const GradientStop stops[] = {{0, 0x10FF0000}, {0.4f, 0x80FFD278}, {1, 0xE0000080}};
    const PointF points[] = {{5, 60}, {30, 33.5f}, {58, 58}};
    const std::function<void()> samples[] = {
        [] {
            FillRoundRect({3.5f, 4.25f, 50, 30}, 8, 0x5A000000);
        },
        [&] {
            FillRectLinear({2, 20, 60, 40}, {0, 20}, {0, 60}, stops, 3);
        },
        [] {
            FillEllipseRadial({10.3f, 12.6f, 30, 30}, {25.3f, 27.6f}, 0xB0FFD278, 0x00FF781E);
        },
        [] {
            OutlineEllipse({8, 8, 40, 30}, 0x90FFFFFF, 1.5f);
        },
        [&] { FillPolygon(points, 3, 0x66C08040); },
        [] {
            DrawTextAt(L"Arvenhal 1.5", L"PT Sans", 13, true, 0xD0F0E0C0, {4, 30});
        },
    };
    gp::GpBitmap *directBitmap = nullptr, *layerBitmap = nullptr;
    gp::GpGraphics *directGraphics = nullptr, *layerGraphics = nullptr;
    bool made = Check(gf::GdipCreateBitmapFromScan0(kSize, kSize, kSize * 4, PixelFormat32bppPARGB,
                                                    reinterpret_cast<BYTE*>(direct.data()), &directBitmap)) &&
                Check(gf::GdipCreateBitmapFromScan0(kSize, kSize, kSize * 4, PixelFormat32bppARGB,
                                                    reinterpret_cast<BYTE*>(layer.data()), &layerBitmap)) &&
                Check(gf::GdipGetImageGraphicsContext(directBitmap, &directGraphics)) &&
                Check(gf::GdipGetImageGraphicsContext(layerBitmap, &layerGraphics));
    if (made) {
        SetDrawingQuality(directGraphics, g.scale);
        SetDrawingQuality(layerGraphics, g.scale);
        gp::GpGraphics* frame = g.graphics;
        const bool recording = g.recording;
        g.recording = false;
        for (const auto& sample : samples) {
            g.graphics = directGraphics;
            sample();
            std::fill(layer.begin(), layer.end(), 0);
            g.graphics = layerGraphics;
            sample();
            for (size_t i = 0; i < blended.size(); ++i)
                blended[i] = BlendOntoOpaque(blended[i], layer[i]);
        }
        g.graphics = frame;
        g.recording = recording;
    }
    DeleteGraphics(directGraphics);
    DeleteGraphics(layerGraphics);
    DisposeBitmap(directBitmap);
    DisposeBitmap(layerBitmap);
    return made && direct == blended;
}

// Draws a call new in this frame, such as an ember, without the clip of the
// dirty rectangles: its whole reach is dirty, so the clip would remove no
// pixel, and working a shape out against a clip of many rectangles costs
// GDI+ more than the shape itself.
void DrawWithoutClip(const RecordedCall& call) {
    gp::GraphicsState state = 0;
    if (!Check(gf::GdipSaveGraphics(g.graphics, &state))) return call.draw();
    Check(gf::GdipResetClip(g.graphics));
    call.draw();
    Check(gf::GdipRestoreGraphics(g.graphics, state));
}

// Redraws the dirty rectangles from the recorded calls: the static layer
// copied into each, then one pass over the calls, each drawn once if it
// reaches any of them, behind a clip of all of them. (GDI+ works a fill out
// over its whole shape, whatever the clip, so a call is best drawn once.)
void DrawRecorded() {
    g.recording = false;
    const std::vector<PixelRect> dirty = DirtyRects(g.recorded, g.scale, g.width, g.height);
    g.dirtyPixels = 0;
    g.blendedCalls = 0;
    if (dirty.empty()) {
        DropCalls(g.recorded);
        return; // the same frame again: g.recorded.before still describes it
    }
    auto* out = static_cast<uint32_t*>(g.dibBits);
    gp::GpRegion* clip = nullptr;
    for (const PixelRect& r : dirty) {
        g.dirtyPixels += r.Area();
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(out + static_cast<size_t>(y) * g.width + r.left,
                        g.staticPixels.data() + static_cast<size_t>(y) * g.width + r.left,
                        static_cast<size_t>(r.right - r.left) * sizeof(uint32_t));
        const gp::GpRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (!clip)
            Check(gf::GdipCreateRegionRectI(&rect, &clip));
        else
            Check(gf::GdipCombineRegionRectI(clip, &rect, gp::CombineModeUnion));
    }
    // The clip is set in device pixels, then the frame's scale again.
    Check(gf::GdipResetWorldTransform(g.graphics));
    if (clip) Check(gf::GdipSetClipRegion(g.graphics, clip, gp::CombineModeReplace));
    Check(gf::GdipScaleWorldTransform(g.graphics, g.scale, g.scale, gp::MatrixOrderPrepend));
    RedrawActions actions;
    actions.fromCapture = [&dirty](const RecordedCall& call, const std::vector<size_t>& openClips) {
        return DrawFromCapture(call, openClips, dirty);
    };
    actions.withoutClip = DrawWithoutClip;
    RedrawCalls(g.recorded.calls, dirty, actions);
    for (size_t i = g.clips.size(); i > 0; --i) // pushes left open by the frame
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    Check(gf::GdipResetClip(g.graphics));
    if (clip) gf::GdipDeleteRegion(clip);
    ++g.frameNumber;
    TrimCaptures();
    KeepAsPrevious(g.recorded, g.scale);
}

// Forgets the previous frame, so that the next one is drawn completely: for
// what the calls' keys cannot see (a picture freed, fonts added).
void ForgetFrame() {
    g.recorded.before.clear();
    ForgetCaptures();
}

// --------------------------------------------------------- [Start, stop]

void ForgetFamilies() {
    g.measured.clear();
    ForgetFrame();
    for (auto& entry : g.fonts)
        gf::GdipDeleteFont(entry.second);
    g.fonts.clear();
    // Several names may share the fallback family; delete each object once.
    std::set<gp::GpFontFamily*> owned;
    for (auto& entry : g.families)
        owned.insert(entry.second);
    if (g.fallbackFamily) owned.insert(g.fallbackFamily);
    for (gp::GpFontFamily* family : owned)
        gf::GdipDeleteFontFamily(family);
    g.families.clear();
    g.fallbackFamily = nullptr;
}

void ForgetCovers() {
    for (CoverCache& cover : g.covers)
        DisposeBitmap(cover.bitmap);
    g.covers.clear();
}

// ---------------------------------------------------------------- [Frame]

void RebuildBackBuffer(int width, int height) {
    DisposeBitmap(g.backBuffer);
    if (g.dib) ::DeleteObject(g.dib);
    g.dib = nullptr;
    g.dibBits = nullptr;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, like the GDI+ bitmap over it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    g.dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &g.dibBits, nullptr, 0);
    if (!g.dib) g.dibBits = nullptr;

    // Without a DIB, GDI+ owns the pixels and EndFrame presents through GDI+.
    Check(gf::GdipCreateBitmapFromScan0(width, height, g.dibBits ? width * 4 : 0, PixelFormat32bppPARGB,
                                        static_cast<BYTE*>(g.dibBits), &g.backBuffer));
    g.width = width;
    g.height = height;
}

void RebuildStaticLayer(void (*drawStaticLayer)()) {
    DisposeBitmap(g.staticLayer);
    g.staticOpaque = false;
    g.staticPixels.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    if (!Check(gf::GdipCreateBitmapFromScan0(g.width, g.height, g.width * 4, PixelFormat32bppPARGB,
                                             reinterpret_cast<BYTE*>(g.staticPixels.data()), &g.staticLayer)))
        return;
    if (!drawStaticLayer) return; // stays transparent black
    gp::GpGraphics* layer = nullptr;
    if (!Check(gf::GdipGetImageGraphicsContext(g.staticLayer, &layer))) return;
    SetDrawingQuality(layer, g.scale);
    g.graphics = layer; // the canvas calls of drawStaticLayer land here
    drawStaticLayer();
    for (size_t i = g.clips.size(); i > 0; --i)
        gf::GdipRestoreGraphics(layer, g.clips[i - 1]);
    g.clips.clear();
    g.graphics = nullptr;
    DeleteGraphics(layer);
    g.staticOpaque = std::all_of(g.staticPixels.begin(), g.staticPixels.end(),
                                 [](uint32_t pixel) { return (pixel >> 24) == 0xFF; });
}

void Present() {
    if (g.dib) {
        HDC memory = ::CreateCompatibleDC(g.dc);
        if (!memory) {
            ++g.failures;
            return;
        }
        HGDIOBJ previous = ::SelectObject(memory, g.dib);
        if (!::BitBlt(g.dc, 0, 0, g.width, g.height, memory, 0, 0, SRCCOPY)) ++g.failures;
        ::SelectObject(memory, previous);
        ::DeleteDC(memory);
        return;
    }
    gp::GpGraphics* window = nullptr;
    if (!Check(gf::GdipCreateFromHDC(g.dc, &window))) return;
    Check(gf::GdipSetCompositingMode(window, gp::CompositingModeSourceCopy));
    Check(gf::GdipSetInterpolationMode(window, gp::InterpolationModeNearestNeighbor));
    Check(gf::GdipDrawImageRectI(window, g.backBuffer, 0, 0, g.width, g.height));
    DeleteGraphics(window);
}

// --------------------------------------------------------------- [Shapes]

// The one rounded-rectangle shape of the window: four quarter arcs of
// diameter 2r, clockwise from the top-left corner.
gp::GpPath* RoundRectPath(RectF r, float radius) {
    gp::GpPath* path = nullptr;
    if (!Check(gf::GdipCreatePath(gp::FillModeAlternate, &path))) return nullptr;
    if (radius <= 0) {
        Check(gf::GdipAddPathRectangle(path, r.x, r.y, r.width, r.height));
        return path;
    }
    float d = radius * 2;
    Check(gf::GdipAddPathArc(path, r.x, r.y, d, d, 180, 90));
    Check(gf::GdipAddPathArc(path, r.x + r.width - d, r.y, d, d, 270, 90));
    Check(gf::GdipAddPathArc(path, r.x + r.width - d, r.y + r.height - d, d, d, 0, 90));
    Check(gf::GdipAddPathArc(path, r.x, r.y + r.height - d, d, d, 90, 90));
    Check(gf::GdipClosePathFigure(path));
    return path;
}

gp::GpSolidFill* SolidBrush(uint32_t color) {
    gp::GpSolidFill* brush = nullptr;
    Check(gf::GdipCreateSolidFill(color, &brush));
    return brush;
}

gp::GpPen* Pen(uint32_t color, float width) {
    gp::GpPen* pen = nullptr;
    Check(gf::GdipCreatePen1(color, width, gp::UnitWorld, &pen));
    return pen;
}

// Two stops are the brush's end colours; three or more become a preset blend
// (whose positions must start at 0 and end at 1).
gp::GpLineGradient* LinearBrush(PointF from, PointF to, const GradientStop* stops, int stopCount) {
    if (!stops || stopCount < 2 || stopCount > kMaxStops) {
        ++g.failures;
        return nullptr;
    }
    gp::GpPointF a = ToGp(from), b = ToGp(to);
    gp::GpLineGradient* brush = nullptr;
    if (!Check(gf::GdipCreateLineBrush(&a, &b, stops[0].color, stops[stopCount - 1].color, gp::WrapModeTile,
                                       &brush)))
        return nullptr;
    if (stopCount > 2) {
        gp::ARGB colors[kMaxStops];
        gp::REAL positions[kMaxStops];
        for (int i = 0; i < stopCount; ++i) {
            colors[i] = stops[i].color;
            positions[i] = stops[i].position;
        }
        Check(gf::GdipSetLinePresetBlend(brush, colors, positions, stopCount));
    }
    return brush;
}

// Fill with a brush made for this one call, then delete what was made (a
// null brush or path, from a failed creation, draws nothing).
void FillRectWith(RectF rect, gp::GpBrush* brush) {
    if (brush) Check(gf::GdipFillRectangle(g.graphics, brush, rect.x, rect.y, rect.width, rect.height));
    if (brush) gf::GdipDeleteBrush(brush);
}

void FillPathWith(gp::GpPath* path, gp::GpBrush* brush) {
    if (path && brush) Check(gf::GdipFillPath(g.graphics, brush, path));
    if (brush) gf::GdipDeleteBrush(brush);
    if (path) gf::GdipDeletePath(path);
}

std::vector<gp::GpPointF> ToGpPoints(const PointF* points, int count) {
    std::vector<gp::GpPointF> out;
    if (!points || count <= 0) return out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.push_back(ToGp(points[i]));
    return out;
}

// ------------------------------------------------------------- [Pictures]

gp::GpImage* AsGp(Image image) {
    return static_cast<gp::GpImage*>(image.raw);
}

CoverCache* CoverFor(gp::GpImage* source) {
    for (CoverCache& cover : g.covers)
        if (cover.source == source) return &cover;
    if (g.covers.size() >= kMaxCovers) {
        DisposeBitmap(g.covers.front().bitmap);
        g.covers.erase(g.covers.begin());
    }
    g.covers.push_back(CoverCache{source, nullptr, 0, 0});
    return &g.covers.back();
}

// Whether every pixel of a bitmap is opaque.
bool Opaque(gp::GpBitmap* bitmap) {
    UINT width = 0, height = 0;
    gf::GdipGetImageWidth(bitmap, &width);
    gf::GdipGetImageHeight(bitmap, &height);
    const gp::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    gp::BitmapData data{};
    if (!Check(gf::GdipBitmapLockBits(bitmap, &all, gp::ImageLockModeRead, PixelFormat32bppPARGB, &data)))
        return false;
    bool opaque = true;
    for (UINT y = 0; y < height && opaque; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) +
                                                            static_cast<ptrdiff_t>(y) * data.Stride);
        opaque = std::all_of(row, row + width, [](uint32_t pixel) { return (pixel >> 24) == 0xFF; });
    }
    gf::GdipBitmapUnlockBits(bitmap, &data);
    return opaque;
}

// Scales `source` to cover width x height (centred, cropped, never
// stretched) into a new premultiplied bitmap.
gp::GpBitmap* ScaleToCover(gp::GpImage* source, int width, int height) {
    UINT sw = 0, sh = 0;
    gf::GdipGetImageWidth(source, &sw);
    gf::GdipGetImageHeight(source, &sh);
    if (!sw || !sh) return nullptr;
    gp::GpBitmap* bitmap = nullptr;
    if (!Check(gf::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, &bitmap)))
        return nullptr;
    gp::GpGraphics* graphics = nullptr;
    if (!Check(gf::GdipGetImageGraphicsContext(bitmap, &graphics))) return bitmap;
    Check(gf::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic));
    Check(gf::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf));
    float k = std::max(float(width) / sw, float(height) / sh);
    float w = sw * k, h = sh * k;
    // Bicubic sampling past the picture's edge would read transparent pixels
    // and leave a faint see-through seam where the picture meets the cache's
    // edge; mirroring the edge keeps it opaque.
    gp::GpImageAttributes* attributes = nullptr;
    gf::GdipCreateImageAttributes(&attributes);
    if (attributes) gf::GdipSetImageAttributesWrapMode(attributes, gp::WrapModeTileFlipXY, 0, FALSE);
    Check(gf::GdipDrawImageRectRect(graphics, source, (width - w) / 2, (height - h) / 2, w, h, 0, 0,
                                    float(sw), float(sh), gp::UnitPixel, attributes, nullptr, nullptr));
    if (attributes) gf::GdipDisposeImageAttributes(attributes);
    DeleteGraphics(graphics);
    return bitmap;
}

// ----------------------------------------------------------------- [Text]

// Any installed family at all: the last resort when even the generic
// sans-serif is missing (a Wine prefix whose own fonts are not installed
// offers only the host's fonts, such as Liberation Sans).
gp::GpFontFamily* FirstInstalledFamily() {
    gp::GpFontCollection* installed = nullptr; // owned by GDI+
    INT count = 0, found = 0;
    if (gf::GdipNewInstalledFontCollection(&installed) != gp::Ok ||
        gf::GdipGetFontCollectionFamilyCount(installed, &count) != gp::Ok || count <= 0)
        return nullptr;
    std::vector<gp::GpFontFamily*> list(count);
    if (gf::GdipGetFontCollectionFamilyList(installed, count, list.data(), &found) != gp::Ok || found <= 0)
        return nullptr;
    gp::GpFontFamily* family = nullptr;
    if (gf::GdipCloneFontFamily(list[0], &family) != gp::Ok) return nullptr;
    return family;
}

// "Segoe UI" stands in for any family the private collection lacks.
gp::GpFontFamily* FallbackFamily() {
    if (g.fallbackFamily) return g.fallbackFamily;
    gp::GpFontFamily* family = nullptr;
    if (gf::GdipCreateFontFamilyFromName(L"Segoe UI", nullptr, &family) != gp::Ok &&
        gf::GdipGetGenericFontFamilySansSerif(&family) != gp::Ok)
        family = FirstInstalledFamily();
    if (!family) ++g.failures;
    g.fallbackFamily = family;
    return family;
}

// The family of that name among the private collection's own list. Wine's
// GdipCreateFontFamilyFromName misses a private family that has no regular
// style (Quattrocento ships bold only) although the list holds it.
gp::GpFontFamily* PrivateFamilyFromList(const std::wstring& name) {
    INT count = 0, found = 0;
    if (gf::GdipGetFontCollectionFamilyCount(g.privateFonts, &count) != gp::Ok || count <= 0) return nullptr;
    std::vector<gp::GpFontFamily*> list(count);
    if (gf::GdipGetFontCollectionFamilyList(g.privateFonts, count, list.data(), &found) != gp::Ok)
        return nullptr;
    for (INT i = 0; i < found; ++i) {
        WCHAR familyName[LF_FACESIZE] = {};
        gp::GpFontFamily* family = nullptr;
        if (gf::GdipGetFamilyName(list[i], familyName, LANG_NEUTRAL) == gp::Ok &&
            ::lstrcmpiW(familyName, name.c_str()) == 0 && gf::GdipCloneFontFamily(list[i], &family) == gp::Ok)
            return family;
    }
    return nullptr;
}

gp::GpFontFamily* FamilyFor(const wchar_t* name) {
    std::wstring key = name ? name : L"";
    auto found = g.families.find(key);
    if (found != g.families.end()) return found->second;
    gp::GpFontFamily* family = nullptr;
    if (g.privateFonts && !key.empty() &&
        gf::GdipCreateFontFamilyFromName(key.c_str(), g.privateFonts, &family) != gp::Ok)
        family = PrivateFamilyFromList(key);
    if (!family) family = FallbackFamily();
    if (family) g.families[key] = family;
    return family;
}

// A font of the family in the wanted style; a family that lacks the style
// (the serif file is bold only) gives its other style, and an unusable
// family gives the fallback, so that the text is still drawn.
gp::GpFont* MakeFont(const wchar_t* name, float size, bool bold) {
    const INT wanted = bold ? gp::FontStyleBold : gp::FontStyleRegular;
    const INT other = bold ? gp::FontStyleRegular : gp::FontStyleBold;
    gp::GpFont* font = nullptr;
    for (gp::GpFontFamily* family : {FamilyFor(name), FallbackFamily()}) {
        if (!family) continue;
        if (gf::GdipCreateFont(family, size, wanted, gp::UnitPixel, &font) == gp::Ok) return font;
        if (gf::GdipCreateFont(family, size, other, gp::UnitPixel, &font) == gp::Ok) return font;
    }
    ++g.failures;
    return nullptr;
}

// Measuring works inside a frame (with the frame's settings) and outside.
gp::GpGraphics* MeasuringGraphics() {
    if (g.graphics) return g.graphics;
    if (!g.measureGraphics) {
        if (!Check(gf::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppPARGB, nullptr, &g.measureBitmap)))
            return nullptr;
        if (!Check(gf::GdipGetImageGraphicsContext(g.measureBitmap, &g.measureGraphics))) return nullptr;
        Check(gf::GdipSetTextRenderingHint(g.measureGraphics, gp::TextRenderingHintAntiAliasGridFit));
    }
    return g.measureGraphics;
}

gp::GpFont* CachedFont(const wchar_t* name, float size, bool bold) {
    auto key = std::make_tuple(std::wstring(name), size, bold);
    auto it = g.fonts.find(key);
    if (it != g.fonts.end()) return it->second;
    gp::GpFont* font = MakeFont(name, size, bold);
    if (font) g.fonts[key] = font;
    return font;
}

void DrawString(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                const gp::RectF& layout, gp::GpStringFormat* format) {
    gp::GpFont* font = CachedFont(family, size, bold);
    gp::GpSolidFill* brush = SolidBrush(color);
    if (font && brush && format)
        Check(gf::GdipDrawString(g.graphics, text.c_str(), -1, font, &layout, format, brush));
    if (brush) gf::GdipDeleteBrush(brush);
}

} // namespace

// ======================================================== [Start, stop]

bool StartGraphics() {
    if (g.token) return true;
    gp::GdiplusStartupInput input; // version 1, with GDI+'s background thread
    if (gp::GdiplusStartup(&g.token, &input, nullptr) != gp::Ok) {
        g.token = 0;
        return false;
    }
    g.failures = 0;
    // Without a private collection every family falls back; text still draws.
    if (gf::GdipNewPrivateFontCollection(&g.privateFonts) != gp::Ok) g.privateFonts = nullptr;
    gp::GpStringFormat* generic = nullptr;
    if (Check(gf::GdipStringFormatGetGenericTypographic(&generic)))
        Check(gf::GdipCloneStringFormat(generic, &g.typographic));
    return true;
}

void StopGraphics() {
    if (!g.token) return;
    g.recording = false;
    g.recorded.calls.clear();
    g.recorded.before.clear();
    g.measured.clear();
    for (size_t i = g.clips.size(); g.graphics && i > 0; --i)
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    DeleteGraphics(g.graphics);
    DeleteGraphics(g.measureGraphics);
    DisposeBitmap(g.measureBitmap);
    ForgetCovers();
    DisposeScratch();
    DisposeBitmap(g.staticLayer);
    DisposeBitmap(g.backBuffer);
    if (g.dib) ::DeleteObject(g.dib);
    g.dib = nullptr;
    g.dibBits = nullptr;
    g.width = g.height = 0;
    ForgetFamilies(); // before the collection they may come from
    if (g.privateFonts) gf::GdipDeletePrivateFontCollection(&g.privateFonts);
    g.privateFonts = nullptr;
    if (g.typographic) gf::GdipDeleteStringFormat(g.typographic);
    g.typographic = nullptr;
    gp::GdiplusShutdown(g.token);
    g.token = 0;
}

// =============================================================== [Frame]

void BeginFrame(plat::DeviceContext deviceContext, int width, int height, float scale,
                void (*drawStaticLayer)()) {
    Timed timed("BeginFrame");
    if (!g.token) return;
    if (g.graphics) EndFrame(); // a frame left open would leak its graphics
    width = std::max(width, 1);
    height = std::max(height, 1);
    g.dc = static_cast<HDC>(deviceContext.raw);
    g.scale = scale > 0 ? scale : 1;
    if (!g.backBuffer || width != g.width || height != g.height) {
        RebuildBackBuffer(width, height);
        RebuildStaticLayer(drawStaticLayer);
        RebuildScratch();
        ForgetFrame();
    } else if (g.scale != g.scratchScale) {
        RebuildScratch();
    }
    if (g.ownBlend == Backend::OwnBlend::Untried)
        g.ownBlend = OwnBlendMatchesGdiPlus() ? Backend::OwnBlend::Proven : Backend::OwnBlend::Refused;
    if (!g.backBuffer || !Check(gf::GdipGetImageGraphicsContext(g.backBuffer, &g.graphics))) {
        g.graphics = nullptr;
        return;
    }
    // A recorded frame starts each dirty rectangle from the static layer
    // when it ends (DrawRecorded).
    g.recording = g.dibBits && g.staticLayer && !g.redrawEverything;
    if (g.recording) {
        SetDrawingQuality(g.graphics, g.scale);
        return;
    }
    ForgetFrame();
    // A 1:1 copy of the static layer both clears the buffer and lays down the
    // background. Both hold premultiplied pixels of the same size, so when the
    // back buffer's memory is ours the copy is a block move, which gives the
    // same pixels as a source-copy, nearest-neighbour draw at a fraction of
    // its cost.
    const bool copied = g.dibBits && g.staticLayer && !g.staticPixels.empty();
    if (copied) std::memcpy(g.dibBits, g.staticPixels.data(), g.staticPixels.size() * sizeof(uint32_t));
    Check(gf::GdipSetCompositingMode(g.graphics, gp::CompositingModeSourceCopy));
    Check(gf::GdipSetInterpolationMode(g.graphics, gp::InterpolationModeNearestNeighbor));
    if (!copied && g.staticLayer) {
        Check(gf::GdipDrawImageRectI(g.graphics, g.staticLayer, 0, 0, g.width, g.height));
    } else if (!copied) {
        Check(gf::GdipGraphicsClear(g.graphics, 0));
    }
    SetDrawingQuality(g.graphics, g.scale);
    g.dirtyPixels = static_cast<long long>(g.width) * g.height;
    g.blendedCalls = 0;
}

void EndFrame() {
    if (!g.graphics) return;
    if (g.recording) DrawRecorded();
    Timed timed("EndFrame");
    // Pending GDI+ work must reach the pixels before GDI reads them.
    Check(gf::GdipFlush(g.graphics, gp::FlushIntentionSync));
    if (g.dc) Present();
    for (size_t i = g.clips.size(); i > 0; --i)
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    DeleteGraphics(g.graphics);
    g.dc = nullptr;
}

// ============================================================== [Shapes]

void FillRect(RectF rect, uint32_t color) {
    Record(CallKind::Draw, Key("FillRect") << rect << color, FrameReach(rect, 0), [=] {
        Timed timed("FillRect");
        FillRectWith(rect, SolidBrush(color));
    });
}

void FillRoundRect(RectF rect, float radius, uint32_t color) {
    Record(CallKind::Draw, Key("FillRoundRect") << rect << radius << color, FrameReach(rect, 0), [=] {
        Timed timed("FillRoundRect");
        FillPathWith(RoundRectPath(rect, radius), SolidBrush(color));
    });
}

void OutlineRoundRect(RectF rect, float radius, uint32_t color, float penWidth) {
    Record(CallKind::Draw, Key("OutlineRoundRect") << rect << radius << color << penWidth,
           FrameReach(rect, penWidth), [=] {
               Timed timed("OutlineRoundRect");
               gp::GpPath* path = RoundRectPath(rect, radius);
               gp::GpPen* pen = Pen(color, penWidth);
               if (path && pen) Check(gf::GdipDrawPath(g.graphics, pen, path));
               if (pen) gf::GdipDeletePen(pen);
               if (path) gf::GdipDeletePath(path);
           });
}

void FillRectLinear(RectF rect, PointF from, PointF to, const GradientStop* stops, int stopCount) {
    const std::vector<GradientStop> copied(stops, stops + (stops ? std::max(stopCount, 0) : 0));
    Record(CallKind::Draw, (Key("FillRectLinear") << rect << from << to << stopCount).Items(stops, stopCount),
           FrameReach(rect, 0), [=] {
               Timed timed("FillRectLinear");
               FillRectWith(rect, LinearBrush(from, to, copied.empty() ? nullptr : copied.data(), stopCount));
           });
}

void FillRoundRectLinear(RectF rect, float radius, PointF from, PointF to, const GradientStop* stops,
                         int stopCount) {
    const std::vector<GradientStop> copied(stops, stops + (stops ? std::max(stopCount, 0) : 0));
    Record(CallKind::Draw,
           (Key("FillRoundRectLinear") << rect << radius << from << to << stopCount).Items(stops, stopCount),
           FrameReach(rect, 0), [=] {
               Timed timed("FillRoundRectLinear");
               FillPathWith(RoundRectPath(rect, radius),
                            LinearBrush(from, to, copied.empty() ? nullptr : copied.data(), stopCount));
           });
}

void FillEllipse(RectF box, uint32_t color) {
    Record(CallKind::Draw, Key("FillEllipse") << box << color, FrameReach(box, 0), [=] {
        Timed timed("FillEllipse");
        gp::GpSolidFill* brush = SolidBrush(color);
        if (brush) Check(gf::GdipFillEllipse(g.graphics, brush, box.x, box.y, box.width, box.height));
        if (brush) gf::GdipDeleteBrush(brush);
    });
}

void OutlineEllipse(RectF box, uint32_t color, float penWidth) {
    Record(CallKind::Draw, Key("OutlineEllipse") << box << color << penWidth, FrameReach(box, penWidth), [=] {
        Timed timed("OutlineEllipse");
        gp::GpPen* pen = Pen(color, penWidth);
        if (pen) Check(gf::GdipDrawEllipse(g.graphics, pen, box.x, box.y, box.width, box.height));
        if (pen) gf::GdipDeletePen(pen);
    });
}

void FillEllipseRadial(RectF box, PointF center, uint32_t centerColor, uint32_t surroundColor) {
    Record(CallKind::Draw, Key("FillEllipseRadial") << box << center << centerColor << surroundColor,
           FrameReach(box, 0), [=] {
               Timed timed("FillEllipseRadial");
               gp::GpPath* path = nullptr;
               if (!Check(gf::GdipCreatePath(gp::FillModeAlternate, &path))) return;
               Check(gf::GdipAddPathEllipse(path, box.x, box.y, box.width, box.height));
               gp::GpPathGradient* brush = nullptr;
               if (Check(gf::GdipCreatePathGradientFromPath(path, &brush))) {
                   gp::GpPointF c = ToGp(center);
                   gp::ARGB surround = surroundColor;
                   INT count = 1;
                   Check(gf::GdipSetPathGradientCenterColor(brush, centerColor));
                   Check(gf::GdipSetPathGradientCenterPoint(brush, &c));
                   Check(gf::GdipSetPathGradientSurroundColorsWithCount(brush, &surround, &count));
               }
               FillPathWith(path, brush);
           });
}

void DrawLine(PointF from, PointF to, uint32_t color, float penWidth) {
    const PointF ends[2] = {from, to};
    Record(CallKind::Draw, Key("DrawLine") << from << to << color << penWidth,
           FrameReachOfPoints(ends, 2, penWidth), [=] {
               Timed timed("DrawLine");
               gp::GpPen* pen = Pen(color, penWidth);
               if (pen) Check(gf::GdipDrawLine(g.graphics, pen, from.x, from.y, to.x, to.y));
               if (pen) gf::GdipDeletePen(pen);
           });
}

void DrawPolyline(const PointF* points, int count, uint32_t color, float penWidth) {
    if (!points || count < 2) return;
    std::vector<gp::GpPointF> pts = ToGpPoints(points, count);
    Record(CallKind::Draw, (Key("DrawPolyline") << color << penWidth).Items(points, count),
           FrameReachOfPoints(points, count, penWidth), [=] {
               Timed timed("DrawPolyline");
               gp::GpPen* pen = Pen(color, penWidth);
               if (!pen) return;
               Check(gf::GdipSetPenLineJoin(pen, gp::LineJoinRound));
               Check(gf::GdipDrawLines(g.graphics, pen, pts.data(), count));
               gf::GdipDeletePen(pen);
           });
}

void FillPolygon(const PointF* points, int count, uint32_t color) {
    if (!points || count < 3) return;
    std::vector<gp::GpPointF> pts = ToGpPoints(points, count);
    Record(CallKind::Draw, (Key("FillPolygon") << color).Items(points, count),
           FrameReachOfPoints(points, count, 0), [=] {
               Timed timed("FillPolygon");
               gp::GpSolidFill* brush = SolidBrush(color);
               if (brush)
                   Check(gf::GdipFillPolygon(g.graphics, brush, pts.data(), count, gp::FillModeAlternate));
               if (brush) gf::GdipDeleteBrush(brush);
           });
}

void FillRotatedRect(PointF center, RectF r, float degrees, uint32_t color) {
    // Turning the four corners ourselves leaves the world transform alone.
    const float radians = degrees * 3.14159265358979f / 180;
    const float c = std::cos(radians), s = std::sin(radians);
    const PointF corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    PointF turned[4];
    for (int i = 0; i < 4; ++i)
        turned[i] = {center.x + corners[i].x * c - corners[i].y * s,
                     center.y + corners[i].x * s + corners[i].y * c};
    FillPolygon(turned, 4, color);
}

void PushClipRoundRect(RectF rect, float radius) {
    Record(CallKind::PushClip, Key("PushClip") << rect << radius, {}, [=] {
        gp::GraphicsState state = 0;
        if (!Check(gf::GdipSaveGraphics(g.graphics, &state))) return;
        g.clips.push_back(state);
        if (radius <= 0) {
            Check(gf::GdipSetClipRect(g.graphics, rect.x, rect.y, rect.width, rect.height,
                                      gp::CombineModeIntersect));
            return;
        }
        gp::GpPath* path = RoundRectPath(rect, radius);
        if (path) Check(gf::GdipSetClipPath(g.graphics, path, gp::CombineModeIntersect));
        if (path) gf::GdipDeletePath(path);
    });
}

void PopClip() {
    Record(CallKind::PopClip, Key("PopClip"), {}, [] {
        if (g.clips.empty()) return;
        Check(gf::GdipRestoreGraphics(g.graphics, g.clips.back()));
        g.clips.pop_back();
    });
}

// ============================================================ [Pictures]

Image DecodeImage(const std::string& bytes) {
    if (!g.token || bytes.empty() || bytes.size() > 0x7FFFFFFF) return {};
    // Decoding from memory leaves the file on disk unlocked.
    IStream* stream = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size()));
    if (!stream) return {};
    gp::GpImage* image = nullptr;
    gp::GpStatus status = gf::GdipLoadImageFromStream(stream, &image);
    stream->Release(); // GDI+ keeps its own reference while it needs one
    if (status != gp::Ok) {
        if (image) gf::GdipDisposeImage(image);
        return {};
    }
    return Image{image};
}

void FreeImage(Image image) {
    if (!image) return;
    ForgetFrame(); // a later picture may get its address, and other pixels
    // A later picture may get the same address; its cover must not be reused.
    for (size_t i = 0; i < g.covers.size(); ++i) {
        if (g.covers[i].source != AsGp(image)) continue;
        DisposeBitmap(g.covers[i].bitmap);
        g.covers.erase(g.covers.begin() + i);
        break;
    }
    gf::GdipDisposeImage(AsGp(image));
}

int ImageWidth(Image image) {
    UINT width = 0;
    if (image) gf::GdipGetImageWidth(AsGp(image), &width);
    return int(width);
}

int ImageHeight(Image image) {
    UINT height = 0;
    if (image) gf::GdipGetImageHeight(AsGp(image), &height);
    return int(height);
}

void DrawImage(Image image, RectF rect) {
    if (!image) return;
    gp::GpImage* picture = AsGp(image);
    Record(CallKind::Draw, Key("DrawImage") << picture << rect, FrameReach(rect, 0), [=] {
        Timed timed("DrawImage");
        Check(gf::GdipDrawImageRect(g.graphics, picture, rect.x, rect.y, rect.width, rect.height));
    });
}

void DrawImageCover(Image image, RectF rect) {
    if (!image) return;
    gp::GpImage* picture = AsGp(image);
    const int width = int(rect.width * g.scale + 0.5f), height = int(rect.height * g.scale + 0.5f);
    // GDI+ blends a premultiplied copy at 1:1 as premultiplied, which a
    // straight-alpha capture cannot keep exactly where the copy is see-through;
    // an opaque copy is captured exactly.
    const bool capturable = std::any_of(g.covers.begin(), g.covers.end(), [&](const CoverCache& c) {
        return c.source == picture && c.bitmap && c.width == width && c.height == height && c.opaque;
    });
    Record(
        CallKind::Draw, Key("DrawImageCover") << picture << rect, FrameReach(rect, 0),
        [=] {
            Timed timed("DrawImageCover");
            if (width <= 0 || height <= 0) return;
            CoverCache* cover = CoverFor(picture);
            if (!cover->bitmap || cover->width != width || cover->height != height) {
                DisposeBitmap(cover->bitmap);
                cover->bitmap = ScaleToCover(picture, width, height);
                cover->width = width;
                cover->height = height;
                cover->opaque = cover->bitmap && Opaque(cover->bitmap);
            }
            if (!cover->bitmap) return;
            // The cache already has the device size: copy it, do not resample it.
            gp::InterpolationMode previous = gp::InterpolationModeHighQualityBicubic;
            gf::GdipGetInterpolationMode(g.graphics, &previous);
            Check(gf::GdipSetInterpolationMode(g.graphics, gp::InterpolationModeNearestNeighbor));
            Check(gf::GdipDrawImageRect(g.graphics, cover->bitmap, rect.x, rect.y, rect.width, rect.height));
            Check(gf::GdipSetInterpolationMode(g.graphics, previous));
        },
        capturable);
}

// ================================================================ [Text]

bool AddFontFile(const std::wstring& path) {
    if (!g.privateFonts) return false;
    if (gf::GdipPrivateAddFontFile(g.privateFonts, path.c_str()) != gp::Ok) return false;
    // A name looked up before this file arrived may have fallen back.
    ForgetFamilies();
    return true;
}

// The format of a boxed text: one line, centred vertically, aligned as
// asked, cut with "…" rather than wrapped when `ellipsis`. The caller
// deletes it; null when GDI+ could not make one.
static gp::GpStringFormat* BoxFormat(Align align, bool ellipsis) {
    gp::GpStringFormat* format = nullptr;
    if (!Check(gf::GdipCreateStringFormat(0, LANG_NEUTRAL, &format))) return nullptr;
    Check(gf::GdipSetStringFormatAlign(format, gp::StringAlignment(align)));
    Check(gf::GdipSetStringFormatLineAlign(format, gp::StringAlignmentCenter));
    if (ellipsis) Check(gf::GdipSetStringFormatTrimming(format, gp::StringTrimmingEllipsisCharacter));
    Check(gf::GdipSetStringFormatFlags(format, gp::StringFormatFlagsNoWrap));
    return format;
}

void DrawTextInBox(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                   RectF box, Align align) {
    if (!g.graphics) return;
    const std::wstring name = family ? family : L"";
    // GDI+ clips the text to its box; a box with no area clips nothing.
    PixelRect reach = FrameReach(box, 0);
    if (g.recording && (box.width <= 0 || box.height <= 0)) {
        const float width = MeasureText(text, name.c_str(), size, bold).width;
        reach = FrameReach({box.x - width - size, box.y - 2 * size, 2 * width + 2 * size, 4 * size}, 0);
    }
    Record(CallKind::Draw, Key("DrawTextInBox") << text << name << size << bold << color << box << align,
           reach, [=] {
               Timed timed("DrawTextInBox");
               // GDI+ clips the text to the box.
               gp::GpStringFormat* format = BoxFormat(align, true);
               if (!format) return;
               DrawString(text, name.c_str(), size, bold, color,
                          gp::RectF(box.x, box.y, box.width, box.height), format);
               gf::GdipDeleteStringFormat(format);
           });
    if (!g.checkingFit || text.empty()) return;
    // The same format without the ellipsis, in a box too wide to cut: the
    // width GDI+ lays the text out in, padding included.
    gp::GpStringFormat* format = BoxFormat(align, false);
    if (!format) return;
    gp::GpFont* font = CachedFont(name.c_str(), size, bold);
    gp::RectF wide(0, 0, 100000, box.height), bounds;
    if (font &&
        Check(gf::GdipMeasureString(g.graphics, text.c_str(), -1, font, &wide, format, &bounds, nullptr,
                                    nullptr)) &&
        bounds.Width > box.width + 0.5f)
        g.overflows.push_back({text, bounds.Width, box.width});
    gf::GdipDeleteStringFormat(format);
}

void DrawTextAt(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                PointF topLeft) {
    if (!g.graphics) return;
    const std::wstring name = family ? family : L"";
    // Glyphs may reach a little before the start and below the line.
    const float width = g.recording ? MeasureText(text, name.c_str(), size, bold).width : 0;
    Record(CallKind::Draw, Key("DrawTextAt") << text << name << size << bold << color << topLeft,
           FrameReach({topLeft.x - size, topLeft.y - size, width + 2 * size, 3 * size}, 0), [=] {
               Timed timed("DrawTextAt");
               // A zero-size layout box neither wraps nor clips.
               DrawString(text, name.c_str(), size, bold, color, gp::RectF(topLeft.x, topLeft.y, 0, 0),
                          g.typographic);
           });
}

TextSize MeasureText(const std::wstring& text, const wchar_t* family, float size, bool bold) {
    TextSize result;
    gp::GpGraphics* graphics = MeasuringGraphics();
    if (!graphics || !g.typographic || text.empty()) return result;
    // In a frame the text is measured with the frame's scale, which grid
    // fitting may round differently.
    auto key = std::make_tuple(text, std::wstring(family ? family : L""), size, bold,
                               graphics == g.graphics ? g.scale : 0.0f);
    auto known = g.measured.find(key);
    if (known != g.measured.end()) return known->second;
    Timed timed("MeasureText");
    gp::GpFont* font = CachedFont(family, size, bold);
    if (!font) return result;
    gp::RectF layout(0, 0, 0, 0), bounds;
    if (Check(gf::GdipMeasureString(graphics, text.c_str(), -1, font, &layout, g.typographic, &bounds,
                                    nullptr, nullptr)))
        result = {bounds.Width, bounds.Height};
    if (g.measured.size() >= 4096) g.measured.clear(); // texts that came and went
    g.measured.emplace(std::move(key), result);
    return result;
}

void CheckTextFit(bool on) {
    g.checkingFit = on;
    g.overflows.clear();
}

bool CheckingTextFit() {
    return g.checkingFit;
}

void NoteTextWidth(const std::wstring& text, float width, float available) {
    if (g.checkingFit && width > available + 0.5f) g.overflows.push_back({text, width, available});
}

std::vector<TextOverflow> TakeTextOverflows() {
    return std::exchange(g.overflows, {});
}

float AscentRatio(const wchar_t* family) {
    for (gp::GpFontFamily* f : {FamilyFor(family), FallbackFamily()}) {
        if (!f) continue;
        for (INT style : {gp::FontStyleRegular, gp::FontStyleBold}) {
            UINT16 ascent = 0, em = 0;
            if (gf::GdipGetCellAscent(f, style, &ascent) == gp::Ok &&
                gf::GdipGetEmHeight(f, style, &em) == gp::Ok && em > 0)
                return float(ascent) / em;
        }
    }
    ++g.failures;
    return 0;
}

// ========================================================== [Inspection]

bool SaveBackBufferPng(const std::wstring& path) {
    if (!g.backBuffer) return false;
    UINT count = 0, bytes = 0;
    if (gf::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || !bytes) return false;
    std::vector<BYTE> buffer(bytes);
    auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
    if (gf::GdipGetImageEncoders(count, bytes, codecs) != gp::Ok) return false;
    const CLSID* png = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType && ::lstrcmpiW(codecs[i].MimeType, L"image/png") == 0) png = &codecs[i].Clsid;
    if (!png) return false;
    // PNG stores straight alpha; convert explicitly rather than rely on each
    // encoder to understand premultiplied pixels.
    gp::GpBitmap* straight = nullptr;
    if (gf::GdipCloneBitmapAreaI(0, 0, g.width, g.height, PixelFormat32bppARGB, g.backBuffer, &straight) !=
        gp::Ok)
        return false;
    bool saved = gf::GdipSaveImageToFile(straight, path.c_str(), png, nullptr) == gp::Ok;
    DisposeBitmap(straight);
    return saved;
}

uint32_t BackBufferPixel(int x, int y) {
    if (!g.backBuffer || x < 0 || y < 0 || x >= g.width || y >= g.height) return 0;
    gp::ARGB pixel = 0;
    gf::GdipBitmapGetPixel(g.backBuffer, x, y, &pixel);
    return pixel;
}

int BackBufferWidth() {
    return g.backBuffer ? g.width : 0;
}
int BackBufferHeight() {
    return g.backBuffer ? g.height : 0;
}
void CountPrimitiveTime(bool on) {
    g.counting = on;
    g.countingDepth = 0;
    if (on) g.counted.clear();
}

std::vector<PrimitiveTime> PrimitiveTimes() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::vector<PrimitiveTime> times;
    for (const auto& [name, c] : g.counted)
        times.push_back(
            {name, 1000.0 * static_cast<double>(c.ticks) / static_cast<double>(frequency.QuadPart), c.calls});
    std::sort(times.begin(), times.end(),
              [](const PrimitiveTime& a, const PrimitiveTime& b) { return a.milliseconds > b.milliseconds; });
    return times;
}

int FailedGraphicsCalls() {
    return g.failures;
}

void RedrawEverything(bool on) {
    g.redrawEverything = on;
    ForgetFrame();
}

long long PixelsDrawnLastFrame() {
    return g.dirtyPixels;
}

bool BlendsCapturedCalls() {
    return g.ownBlend == Backend::OwnBlend::Proven;
}

int CallsBlendedLastFrame() {
    return g.blendedCalls;
}

long long CapturedBytes() {
    return static_cast<long long>(g.captureBytes);
}

std::vector<uint32_t> BackBufferCopy() {
    if (!g.dibBits) return {};
    const auto* pixels = static_cast<const uint32_t*>(g.dibBits);
    return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(g.width) * g.height);
}

} // namespace canvas
