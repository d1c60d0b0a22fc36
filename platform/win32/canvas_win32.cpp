// GDI+ backend of the canvas (platform/canvas.h), written against the flat API.
// The window draws into a back buffer: a top-down 32-bit DIB section with a
// premultiplied GDI+ bitmap over the same pixels, so that presenting is one
// BitBlt with no pixel conversion. What never changes between frames of one
// size sits in a cached static layer that each frame starts from. Text, with
// its fonts, is drawn by canvas_text_win32.cpp.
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
// A call redrawn with the same key as in the previous frame is blended from a
// capture of itself where the canvas has proved that this gives GDI+'s own
// pixels (canvas_captures_win32.cpp). A call new in the frame is drawn
// without the dirty clip, which its whole reach is inside of anyway (within
// the clips pushed around it, if any); an ember's glow then comes from a
// sprite (canvas_glows_win32.cpp).
//
// A frame presented with Present::Changes into the window the previous frame
// was presented into whole copies only its dirty rectangles there: the
// window still shows every other pixel.
//
// Contents:
//   [Helpers]      the backend's state, timing, GDI+ helpers of every unit
//   [Recording]    the frame's calls, with their keys and reach
//   [Start, stop]  GDI+ session
//   [Frame]        back buffer, static layer, the dirty rectangles redrawn, presentation
//   [Shapes]       fills, outlines, gradients, clipping
//   [Pictures]     decoding from memory, drawing, the cover cache
//   [Inspection]   back-buffer access and call timing for tools and tests
#include "platform/win32/canvas_win32.h"
#include "platform/canvas.h"
#include "platform/win32/canvas_backend_win32.h"

#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace canvas::internal {

// -------------------------------------------------------------- [Helpers]

Backend g;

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

void SetDrawingQuality(gp::GpGraphics* graphics, float scale) {
    Check(gf::GdipSetCompositingMode(graphics, gp::CompositingModeSourceOver));
    Check(gf::GdipSetSmoothingMode(graphics, gp::SmoothingModeAntiAlias));
    Check(gf::GdipSetTextRenderingHint(graphics, gp::TextRenderingHintAntiAliasGridFit));
    Check(gf::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic));
    Check(gf::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf));
    Check(gf::GdipScaleWorldTransform(graphics, scale, scale, gp::MatrixOrderPrepend));
}

gp::GpSolidFill* SolidBrush(uint32_t color) {
    gp::GpSolidFill* brush = nullptr;
    Check(gf::GdipCreateSolidFill(color, &brush));
    return brush;
}

// ------------------------------------------------------------ [Recording]

PixelRect FrameReach(RectF r, float margin) {
    return Reach(r, margin, g.scale, g.width, g.height);
}

PixelRect FrameReachOfPoints(const PointF* points, int count, float margin) {
    return ReachOfPoints(points, count, margin, g.scale, g.width, g.height);
}

void Record(CallKind kind, const Key& key, PixelRect reach, std::function<void()> draw, bool capturable) {
    if (!g.graphics) return;
    if (!g.recording) {
        draw();
        return;
    }
    RecordCall(g.recorded, kind, key, reach, std::move(draw), capturable);
}

void ForgetFrame() {
    g.recorded.before.clear();
    g.captures.Forget();
}

namespace {

// ---------------------------------------------------------------- [Frame]

// Draws a call new in this frame, such as an ember, without the clip of the
// dirty rectangles: its whole reach is dirty, so the clip would remove no
// pixel, and working a shape out against a clip of many rectangles costs
// GDI+ more than the shape itself.
void DrawWithoutClip(const RecordedCall& call) {
    gp::GraphicsState state = 0;
    if (!Check(gf::GdipSaveGraphics(g.graphics, &state))) return call.draw();
    Check(gf::GdipResetClip(g.graphics));
    g.withoutClip = true;
    call.draw();
    g.withoutClip = false;
    Check(gf::GdipRestoreGraphics(g.graphics, state));
}

// Draws a call new in this frame inside clips of its own (the PLAY sheen
// inside the button, the download bar's shimmer) within those clips alone:
// they are pushed again onto a graphics without the dirty rectangles' clip,
// and all of it is undone after the call.
void DrawWithOwnClips(const RecordedCall& call, const std::vector<size_t>& openClips) {
    gp::GraphicsState state = 0;
    if (!Check(gf::GdipSaveGraphics(g.graphics, &state))) return call.draw();
    Check(gf::GdipResetClip(g.graphics));
    const size_t clipsBefore = g.clips.size();
    for (size_t index : openClips)
        g.recorded.calls[index].draw();
    call.draw();
    g.clips.resize(clipsBefore);
    Check(gf::GdipRestoreGraphics(g.graphics, state)); // also every state the pushes saved
}

// Redraws the dirty rectangles from the recorded calls: the static layer
// copied into each, then one pass over the calls, each drawn once if it
// reaches any of them, behind a clip of all of them. (GDI+ works a fill out
// over its whole shape, whatever the clip, so a call is best drawn once.)
void DrawRecorded() {
    g.recording = false;
    g.dirty = DirtyRects(g.recorded, g.scale, g.width, g.height);
    const std::vector<PixelRect>& dirty = g.dirty;
    g.wholeFrame = dirty.size() == 1 && dirty[0] == PixelRect{0, 0, g.width, g.height};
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
    actions.withOwnClips = DrawWithOwnClips;
    RedrawCalls(g.recorded.calls, dirty, actions);
    for (size_t i = g.clips.size(); i > 0; --i) // pushes left open by the frame
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    Check(gf::GdipResetClip(g.graphics));
    if (clip) gf::GdipDeleteRegion(clip);
    ++g.frameNumber;
    g.captures.Trim(g.frameNumber);
    g.sprites.Trim(g.frameNumber);
    KeepAsPrevious(g.recorded, g.scale);
}

void DisposeDibDc() {
    if (!g.dibDc) return;
    ::SelectObject(g.dibDc, g.dibDcPrevious);
    ::DeleteDC(g.dibDc);
    g.dibDc = nullptr;
    g.dibDcPrevious = nullptr;
}

void RebuildBackBuffer(int width, int height) {
    DisposeBitmap(g.backBuffer);
    DisposeDibDc();
    if (g.dib) ::DeleteObject(g.dib);
    g.dib = nullptr;
    g.dibBits = nullptr;
    g.windowShowsFrame = false;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, like the GDI+ bitmap over it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    g.dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &g.dibBits, nullptr, 0);
    if (!g.dib) g.dibBits = nullptr;
    // Kept with the DIB selected: presenting is then one BitBlt per rectangle.
    if (g.dib && (g.dibDc = ::CreateCompatibleDC(nullptr))) g.dibDcPrevious = ::SelectObject(g.dibDc, g.dib);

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

// Copies the frame into the device context: only its dirty rectangles when
// the frame asks for its changes alone and the window shows the previous
// frame whole; else all of it.
void PresentFrame() {
    g.presentedPixels = 0;
    if (g.dibDc) {
        const bool changes = g.present == Present::Changes && g.windowShowsFrame && !g.wholeFrame;
        const std::vector<PixelRect> all = {{0, 0, g.width, g.height}};
        bool presented = true;
        for (const PixelRect& r : changes ? g.dirty : all) {
            presented = ::BitBlt(g.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g.dibDc, r.left,
                                 r.top, SRCCOPY) &&
                        presented;
            g.presentedPixels += r.Area();
        }
        if (!presented) ++g.failures;
        g.windowShowsFrame = presented;
        return;
    }
    g.windowShowsFrame = false;
    gp::GpGraphics* window = nullptr;
    if (!Check(gf::GdipCreateFromHDC(g.dc, &window))) return;
    Check(gf::GdipSetCompositingMode(window, gp::CompositingModeSourceCopy));
    Check(gf::GdipSetInterpolationMode(window, gp::InterpolationModeNearestNeighbor));
    Check(gf::GdipDrawImageRectI(window, g.backBuffer, 0, 0, g.width, g.height));
    DeleteGraphics(window);
    g.presentedPixels = static_cast<long long>(g.width) * g.height;
}

// --------------------------------------------------------------- [Shapes]

constexpr int kMaxStops = 8;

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

constexpr size_t kMaxCovers = 4; // the window shows one banner; a few spare

void ForgetCovers() {
    for (CoverCache& cover : g.covers)
        DisposeBitmap(cover.bitmap);
    g.covers.clear();
}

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

} // namespace

} // namespace canvas::internal

namespace canvas {

using namespace internal;

// ======================================================== [Start, stop]

bool StartGraphics() {
    if (g.token) return true;
    gp::GdiplusStartupInput input; // version 1, with GDI+'s background thread
    if (gp::GdiplusStartup(&g.token, &input, nullptr) != gp::Ok) {
        g.token = 0;
        return false;
    }
    g.failures = 0;
    StartText();
    return true;
}

void StopGraphics() {
    if (!g.token) return;
    g.recording = false;
    g.recorded.calls.clear();
    g.recorded.before.clear();
    for (size_t i = g.clips.size(); g.graphics && i > 0; --i)
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    DeleteGraphics(g.graphics);
    g.frameGraphics = nullptr;
    ForgetCovers();
    DisposeScratch();
    g.sprites.Forget();
    DisposeGlowLayer();
    DisposeBitmap(g.staticLayer);
    DisposeBitmap(g.backBuffer);
    DisposeDibDc();
    g.windowShowsFrame = false;
    if (g.dib) ::DeleteObject(g.dib);
    g.dib = nullptr;
    g.dibBits = nullptr;
    g.width = g.height = 0;
    StopText();
    gp::GdiplusShutdown(g.token);
    g.token = 0;
}

// =============================================================== [Frame]

void BeginFrame(plat::DeviceContext deviceContext, int width, int height, float scale,
                void (*drawStaticLayer)(), canvas::Present present) {
    Timed timed("BeginFrame");
    if (!g.token) return;
    if (g.graphics) EndFrame(); // a frame left open would leak its graphics
    width = std::max(width, 1);
    height = std::max(height, 1);
    g.dc = static_cast<HDC>(deviceContext.raw);
    g.present = present;
    g.scale = scale > 0 ? scale : 1;
    g.glowReaches.clear();
    g.glowsFromSprites = 0;
    // The proofs come first: the scratch layer is made only for a blend that
    // gives GDI+'s pixels.
    if (g.ownBlend == Proof::Untried) g.ownBlend = OwnBlendMatchesGdiPlus() ? Proof::Proven : Proof::Refused;
    if (g.glowSprites == Proof::Untried)
        g.glowSprites = GlowSpritesMatchGdiPlus() ? Proof::Proven : Proof::Refused;
    if (!g.backBuffer || width != g.width || height != g.height) {
        RebuildBackBuffer(width, height);
        RebuildStaticLayer(drawStaticLayer);
        RebuildScratch();
        ForgetFrame();
    } else if (g.scale != g.scratchScale) {
        RebuildScratch();
    }
    if (!g.backBuffer || !Check(gf::GdipGetImageGraphicsContext(g.backBuffer, &g.graphics))) {
        g.graphics = nullptr;
        return;
    }
    g.frameGraphics = g.graphics;
    g.wholeFrame = true;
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
    if (g.dc) {
        PresentFrame();
    } else {
        g.presentedPixels = 0;
        g.windowShowsFrame = false; // whatever window comes next shows another frame
    }
    for (size_t i = g.clips.size(); i > 0; --i)
        gf::GdipRestoreGraphics(g.graphics, g.clips[i - 1]);
    g.clips.clear();
    DeleteGraphics(g.graphics);
    g.frameGraphics = nullptr;
    g.dc = nullptr;
}

void FillPlain(plat::DeviceContext deviceContext, int width, int height, uint32_t color) {
    g.windowShowsFrame = false; // the next frame presents everything
    HBRUSH brush = ::CreateSolidBrush(RGB(color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF));
    if (!brush) return;
    const RECT all = {0, 0, width, height};
    ::FillRect(static_cast<HDC>(deviceContext.raw), &all, brush);
    ::DeleteObject(brush);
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

long long PixelsPresentedLastFrame() {
    return g.presentedPixels;
}

void ProveBlendsAgain(bool failing) {
    g.refuseProofs = failing;
    g.ownBlend = Proof::Untried;
    g.glowSprites = Proof::Untried;
    g.scratchScale = 0; // the next frame makes the scratch layer again, or not
    ForgetFrame();
    g.sprites.Forget();
}

std::vector<uint32_t> BackBufferCopy() {
    if (!g.dibBits) return {};
    const auto* pixels = static_cast<const uint32_t*>(g.dibBits);
    return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(g.width) * g.height);
}

} // namespace canvas
