// Glows for the GDI+ canvas backend (canvas::FillGlow): the embers, 25 small
// radial gradients that move every frame. Through GDI+'s path gradient each
// costs the frame about 40 microseconds under Wine; laid down from a sprite,
// about one.
//
// GDI+ draws a glow in a square layer of its own around its quarter-pixel
// centre (platform/glow_sprites.h), and the layer is laid onto the frame. A
// frame drawn completely does both through GDI+, every time. A recorded frame
// draws a glow new in it from a sprite: the layer GDI+ drew once for the
// glow's radius, phase and colours with an opaque centre, its alpha scaled to
// the frame's (ScaleGlowRow) and blended by the row blend of the captures
// (BlendRowOntoOpaque). The first frame proves that this gives GDI+'s pixels
// to one level per channel (GlowSpritesMatchGdiPlus); otherwise, and for a
// glow inside a clip or over pixels that are not opaque, GDI+ draws it.
//
// Contents:
//   [Layer]       the bitmap GDI+ draws one glow in, and laying it onto the frame
//   [Sprites]     made once, kept by key, trimmed, blended
//   [Glow]        FillGlow
//   [Proof]       whether sprites give GDI+'s pixels here
//   [Inspection]  what the glows did, for tools and tests
#include "platform/win32/canvas_backend_win32.h"
#include "platform/win32/canvas_win32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace canvas::internal {

namespace {

// ---------------------------------------------------------------- [Layer]

// The glow layer, at least side x side pixels: straight alpha, drawn at the
// layer's own device pixels (no world transform).
bool GlowLayerOfSide(int side) {
    if (g.glowLayer && g.glowLayerSide >= side) return true;
    DisposeGlowLayer();
    const int made = (side + 31) / 32 * 32;
    g.glowLayerPixels.assign(static_cast<size_t>(made) * made, 0);
    if (!Check(gf::GdipCreateBitmapFromScan0(made, made, made * 4, PixelFormat32bppARGB,
                                             reinterpret_cast<BYTE*>(g.glowLayerPixels.data()),
                                             &g.glowLayer)) ||
        !Check(gf::GdipGetImageGraphicsContext(g.glowLayer, &g.glowLayerGraphics))) {
        DisposeGlowLayer();
        return false;
    }
    SetDrawingQuality(g.glowLayerGraphics, 1);
    g.glowLayerSide = made;
    return true;
}

// GDI+ draws the glow's path gradient in the layer's top-left p.side x p.side
// pixels, cleared first.
bool DrawGlowInLayer(const GlowPlacement& p, uint32_t centerColor, uint32_t surroundColor) {
    if (!GlowLayerOfSide(p.side)) return false;
    for (int y = 0; y < p.side; ++y)
        std::memset(g.glowLayerPixels.data() + static_cast<size_t>(y) * g.glowLayerSide, 0,
                    static_cast<size_t>(p.side) * sizeof(uint32_t));
    gp::GpPath* path = nullptr;
    if (!Check(gf::GdipCreatePath(gp::FillModeAlternate, &path))) return false;
    Check(
        gf::GdipAddPathEllipse(path, p.centerX - p.radius, p.centerY - p.radius, 2 * p.radius, 2 * p.radius));
    gp::GpPathGradient* brush = nullptr;
    bool drawn = false;
    if (Check(gf::GdipCreatePathGradientFromPath(path, &brush))) {
        gp::GpPointF c(p.centerX, p.centerY);
        gp::ARGB surround = surroundColor;
        INT count = 1;
        Check(gf::GdipSetPathGradientCenterColor(brush, centerColor));
        Check(gf::GdipSetPathGradientCenterPoint(brush, &c));
        Check(gf::GdipSetPathGradientSurroundColorsWithCount(brush, &surround, &count));
        drawn = Check(gf::GdipFillPath(g.glowLayerGraphics, brush, path));
        gf::GdipDeleteBrush(brush);
    }
    gf::GdipDeletePath(path);
    return drawn;
}

// GDI+ lays the layer's glow 1:1 onto the graphics being drawn, at the
// glow's device pixels, inside whatever clip is in force.
void LayGlowLayer(const GlowPlacement& p) {
    gp::GraphicsState state = 0;
    if (!Check(gf::GdipSaveGraphics(g.graphics, &state))) return;
    Check(gf::GdipResetWorldTransform(g.graphics));
    Check(gf::GdipSetInterpolationMode(g.graphics, gp::InterpolationModeNearestNeighbor));
    Check(gf::GdipDrawImageRectRectI(g.graphics, g.glowLayer, p.left, p.top, p.side, p.side, 0, 0, p.side,
                                     p.side, gp::UnitPixel, nullptr, nullptr, nullptr));
    Check(gf::GdipRestoreGraphics(g.graphics, state));
}

// -------------------------------------------------------------- [Sprites]

// The glow with an opaque centre, as GDI+ draws it in the layer.
bool MakeSprite(const GlowPlacement& p, uint32_t centerColor, uint32_t surroundColor, GlowSprite* sprite) {
    if (!DrawGlowInLayer(p, centerColor | 0xFF000000u, surroundColor)) return false;
    sprite->side = p.side;
    sprite->pixels.resize(static_cast<size_t>(p.side) * p.side);
    for (int y = 0; y < p.side; ++y)
        std::memcpy(sprite->pixels.data() + static_cast<size_t>(y) * p.side,
                    g.glowLayerPixels.data() + static_cast<size_t>(y) * g.glowLayerSide,
                    static_cast<size_t>(p.side) * sizeof(uint32_t));
    return true;
}

GlowSprite* SpriteFor(const GlowPlacement& p, uint32_t centerColor, uint32_t surroundColor) {
    std::string key = GlowSpriteKey(p, centerColor, surroundColor);
    GlowSprite* sprite = g.sprites.Find(key);
    if (!sprite) {
        GlowSprite made;
        const size_t bytes = static_cast<size_t>(p.side) * p.side * sizeof(uint32_t);
        if (!g.sprites.RoomFor(bytes, g.frameNumber) || !MakeSprite(p, centerColor, surroundColor, &made))
            return nullptr;
        ++g.spritesMade;
        sprite = g.sprites.Keep(std::move(key), std::move(made));
    }
    sprite->lastUsed = g.frameNumber;
    return sprite;
}

// Lays a sprite at the glow's alpha onto opaque pixels, `out` being
// width x height pixels (rows of `width`).
void BlendSprite(const GlowSprite& sprite, const GlowPlacement& p, uint32_t alpha, uint32_t* out, int width,
                 int height) {
    const PixelRect part = Intersect(p.Reach(), {0, 0, width, height});
    if (part.Empty()) return;
    const int count = part.right - part.left;
    g.glowRow.resize(static_cast<size_t>(count));
    for (int y = part.top; y < part.bottom; ++y) {
        ScaleGlowRow(sprite.pixels.data() + static_cast<size_t>(y - p.top) * sprite.side +
                         (part.left - p.left),
                     alpha, g.glowRow.data(), count);
        BlendRowOntoOpaque(out + static_cast<size_t>(y) * width + part.left, g.glowRow.data(), count);
    }
}

// ----------------------------------------------------------------- [Glow]

// From a sprite only while the frame's redraw lays down a call new in it:
// its whole reach is dirty (no clip would remove a pixel) and, over an opaque
// static layer, every pixel under it is opaque.
bool FromSprite(uint32_t surroundColor) {
    return g.withoutClip && g.graphics && g.graphics == g.frameGraphics && g.clips.empty() && g.dibBits &&
           g.staticOpaque && g.glowSprites == Proof::Proven && GlowFromSprite(surroundColor);
}

void DrawGlow(const GlowPlacement& p, uint32_t centerColor, uint32_t surroundColor) {
    if (FromSprite(surroundColor)) {
        if (const GlowSprite* sprite = SpriteFor(p, centerColor, surroundColor)) {
            BlendSprite(*sprite, p, centerColor >> 24, static_cast<uint32_t*>(g.dibBits), g.width, g.height);
            ++g.glowsFromSprites;
            return;
        }
    }
    if (DrawGlowInLayer(p, centerColor, surroundColor)) LayGlowLayer(p);
}

} // namespace

void DisposeGlowLayer() {
    DeleteGraphics(g.glowLayerGraphics);
    DisposeBitmap(g.glowLayer);
    g.glowLayerPixels.clear();
    g.glowLayerSide = 0;
}

// ---------------------------------------------------------------- [Proof]

// Glows of the embers' smallest, a middle and their largest radius at several
// phases and alphas, each drawn onto an opaque patterned surface by GDI+ (in
// its layer, laid on by GDI+) and from its sprite, must leave pixels within
// one level per channel of each other. Under Wine 8 they are the same.
bool GlowSpritesMatchGdiPlus() {
    if (g.ownBlend != Proof::Proven) return false;
    constexpr int kSize = 96;
    std::vector<uint32_t> direct(kSize * kSize), blended;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            direct[y * kSize + x] =
                0xFF000000u | (x * 5 + y * 3) % 256 << 16 | (x * y + 17) % 256 << 8 | (y * 9 + x * 2) % 256;
    blended = direct;
    struct Sample {
        PointF center;
        float radius;
        uint32_t centerColor;
    } const samples[] = {
        {{12.3f, 14.6f}, 3.6f, 0xE6FFD278},
        {{30.55f, 12.1f}, 8.46f, 0x75FFD278},
        {{26.0f, 30.9f}, 15.54f, 0x03FFD278},
        {{9.9f, 33.35f}, 5.1f, 0x80FFD278},
    };
    constexpr uint32_t kSurround = 0x00FF781E;
    gp::GpBitmap* surface = nullptr;
    gp::GpGraphics* graphics = nullptr;
    bool made = Check(gf::GdipCreateBitmapFromScan0(kSize, kSize, kSize * 4, PixelFormat32bppPARGB,
                                                    reinterpret_cast<BYTE*>(direct.data()), &surface)) &&
                Check(gf::GdipGetImageGraphicsContext(surface, &graphics));
    if (made) {
        SetDrawingQuality(graphics, g.scale);
        gp::GpGraphics* frame = g.graphics;
        g.graphics = graphics;
        const float scale = std::min(g.scale, 2.0f);
        for (const Sample& s : samples) {
            const GlowPlacement p = PlaceGlow({s.center.x, s.center.y}, s.radius, scale);
            GlowSprite sprite;
            if (!DrawGlowInLayer(p, s.centerColor, kSurround)) {
                made = false;
                break;
            }
            LayGlowLayer(p);
            if (!MakeSprite(p, s.centerColor, kSurround, &sprite)) {
                made = false;
                break;
            }
            BlendSprite(sprite, p, s.centerColor >> 24, blended.data(), kSize, kSize);
        }
        g.graphics = frame;
    }
    DeleteGraphics(graphics);
    DisposeBitmap(surface);
    if (!made) return false;
    if (g.refuseProofs) blended[kSize * kSize / 2] ^= 0x00808080u;
    for (size_t i = 0; i < direct.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((direct[i] >> shift) & 0xFF) -
                         static_cast<int>((blended[i] >> shift) & 0xFF)) > 1)
                return false;
    return true;
}

} // namespace canvas::internal

namespace canvas {

using namespace internal;

// ================================================================= [Glow]

void FillGlow(PointF center, float radius, uint32_t centerColor, uint32_t surroundColor) {
    const GlowPlacement p = PlaceGlow(center, radius, g.scale);
    const PixelRect reach = Intersect(p.Reach(), {0, 0, g.width, g.height});
    g.glowReaches.push_back(reach);
    Record(CallKind::Draw,
           Key("FillGlow") << p.left << p.top << p.phaseX << p.phaseY << p.radius << centerColor
                           << surroundColor,
           reach, [=] {
               Timed timed("FillGlow");
               DrawGlow(p, centerColor, surroundColor);
           });
}

// =========================================================== [Inspection]

bool DrawsGlowsFromSprites() {
    return g.glowSprites == Proof::Proven;
}

int GlowsFromSpritesLastFrame() {
    return g.glowsFromSprites;
}

long long GlowSpritesMade() {
    return g.spritesMade;
}

std::vector<PixelRect> GlowReachesLastFrame() {
    return g.glowReaches;
}

} // namespace canvas
