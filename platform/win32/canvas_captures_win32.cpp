// Calls captured once and blended into later frames, for the GDI+ canvas
// backend (canvas_win32.cpp redraws the dirty rectangles of a frame and
// offers each call that reaches them here first).
//
// Under Wine, GDI+ works a fill out over its whole shape and against every
// rectangle of the clip, so redrawing a shape because an ember passed under
// it costs more than drawing it whole. A call that is redrawn with the same
// key as in the previous frame is therefore captured once: drawn alone, with
// its clips, onto a transparent straight-alpha scratch layer, which keeps the
// exact colour GDI+ blends at each pixel. Later frames blend that capture
// into the dirty rectangles themselves with GDI+'s own formula
// (BlendOntoOpaque, platform/frame_diff.h). The canvas proves at its first
// frame that its blend gives GDI+'s pixels (OwnBlendMatchesGdiPlus) and
// otherwise draws every call through GDI+.
//
// Contents:
//   [Captures]     taking, blending, making room, trimming
//   [Scratch]      the layer captures are drawn on
//   [Proof]        whether the own blend gives GDI+'s pixels here
//   [Inspection]   what the captures did, for tools and tests
#include "platform/win32/canvas_backend_win32.h"
#include "platform/win32/canvas_win32.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace canvas::internal {

namespace {

// ------------------------------------------------------------- [Captures]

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

// Draws `call` alone onto the scratch layer, inside the clips pushed before
// it (`openClips`, indices into g.recorded.calls), and keeps its reach.
Capture* CaptureCall(const RecordedCall& call, const std::vector<size_t>& openClips) {
    const PixelRect r = call.reach;
    if (!g.scratchGraphics || r.Empty() ||
        !g.captures.RoomFor(static_cast<size_t>(r.Area()) * sizeof(uint32_t), g.frameNumber))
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
    return g.captures.Keep(call.key, std::move(capture));
}

} // namespace

bool DrawFromCapture(const RecordedCall& call, const std::vector<size_t>& openClips,
                     const std::vector<PixelRect>& dirty) {
    if (g.ownBlend != Proof::Proven || !call.capturable) return false;
    Capture* capture = g.captures.Find(call.key);
    if (!capture && call.unchanged) capture = CaptureCall(call, openClips);
    if (!capture) return false;
    capture->lastUsed = g.frameNumber;
    if (!BlendCapture(*capture, dirty)) return false;
    ++g.blendedCalls;
    return true;
}

// -------------------------------------------------------------- [Scratch]

void DisposeScratch() {
    DeleteGraphics(g.scratchGraphics);
    DisposeBitmap(g.scratch);
    g.scratchPixels.clear();
    g.scratchPixels.shrink_to_fit();
    g.captures.Forget();
}

void RebuildScratch() {
    DisposeScratch();
    g.scratchScale = g.scale;                // tried at this scale, made or not
    if (g.ownBlend != Proof::Proven) return; // nothing would be captured
    g.scratchPixels.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
    if (!Check(gf::GdipCreateBitmapFromScan0(g.width, g.height, g.width * 4, PixelFormat32bppARGB,
                                             reinterpret_cast<BYTE*>(g.scratchPixels.data()), &g.scratch)) ||
        !Check(gf::GdipGetImageGraphicsContext(g.scratch, &g.scratchGraphics))) {
        DisposeScratch();
        return;
    }
    SetDrawingQuality(g.scratchGraphics, g.scale);
}

// ---------------------------------------------------------------- [Proof]

// Whether BlendRowOntoOpaque, the blend the frames use, gives GDI+'s own
// pixels on this system: sample calls of each kind the window uses, drawn by
// GDI+ onto an opaque patterned surface, and captured and blended onto the
// same surface one after another, must leave the same pixels. Each row is
// blended in two runs of 37 and 27 pixels, so that both the four-pixel steps
// and the pixels left over go through the proof.
bool OwnBlendMatchesGdiPlus() {
    constexpr int kSize = 64, kFirstRun = 37;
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
            for (int y = 0; y < kSize; ++y) {
                uint32_t* row = blended.data() + static_cast<size_t>(y) * kSize;
                const uint32_t* captured = layer.data() + static_cast<size_t>(y) * kSize;
                BlendRowOntoOpaque(row, captured, kFirstRun);
                BlendRowOntoOpaque(row + kFirstRun, captured + kFirstRun, kSize - kFirstRun);
            }
        }
        g.graphics = frame;
        g.recording = recording;
    }
    DeleteGraphics(directGraphics);
    DeleteGraphics(layerGraphics);
    DisposeBitmap(directBitmap);
    DisposeBitmap(layerBitmap);
    if (g.refuseProofs) blended[kSize * kSize / 2] ^= 0x00808080u;
    return made && direct == blended;
}

} // namespace canvas::internal

// ========================================================== [Inspection]

namespace canvas {

using namespace internal;

bool BlendsCapturedCalls() {
    return g.ownBlend == Proof::Proven;
}

int CallsBlendedLastFrame() {
    return g.blendedCalls;
}

long long CapturedBytes() {
    return static_cast<long long>(g.captures.Bytes());
}

long long ScratchBytes() {
    return g.scratch ? static_cast<long long>(g.scratchPixels.size() * sizeof(uint32_t)) : 0;
}

} // namespace canvas
