// Where a glow goes and how its sprite is laid down, with no Windows header,
// so that the host tests check it without pixels. A glow (canvas::FillGlow,
// the embers) is a radial gradient over a small circle whose centre is put
// on a quarter of a device pixel; the GDI+ backend draws it in a square layer
// of its own around that centre and lays the layer onto the frame. GDI+ works
// a path out in the device coordinates of the bitmap it draws into, and under
// Wine 8 the same circle drawn at two places of one bitmap differs by up to a
// few levels of alpha, and at some sizes by whole pixels: drawn in a layer of
// its own, a glow of one size at one quarter-pixel phase has the same pixels
// wherever it goes, so a layer made once can be laid down again.
//
// A glow fades through every alpha while it moves, so its sprite is drawn
// once with an opaque centre and each frame scales its alpha: with a
// transparent surround, GDI+ gives each pixel the centre's colour and
// floor(centre alpha x alpha at 255 / 255), which ScaleGlowRow repeats. The
// backend proves that at its first frame and otherwise draws every glow
// through GDI+.
//
// Contents:
//   [Placement]  the quarter-pixel centre, the layer around it, its reach
//   [Sprites]    the key of a sprite, its alpha scaled for one frame
#pragma once

#include "platform/canvas.h"
#include "platform/frame_diff.h"

#include <cstdint>
#include <string>

namespace canvas {

// ------------------------------------------------------------ [Placement]

constexpr int kGlowSteps = 4; // positions of a glow's centre within a device pixel, on each axis

// A glow's layer in the frame, in device pixels.
struct GlowPlacement {
    int left = 0, top = 0; // the layer's first pixel in the frame
    int side = 0;          // the layer is side x side pixels
    int phaseX = 0;        // the centre's quarter pixel right of the layer's middle pixel, 0 to 3
    int phaseY = 0;        // the same downwards
    float radius = 0;      // device pixels
    float centerX = 0;     // the centre within the layer, device pixels
    float centerY = 0;     //
    PixelRect Reach() const { return {left, top, left + side, top + side}; }
};

// The layer of a glow of `radius` logical pixels around `center`, drawn at
// `scale`: the centre moved to the nearest quarter device pixel, and room for
// the radius and two pixels of anti-aliasing on each side of it.
GlowPlacement PlaceGlow(PointF center, float radius, float scale);

// -------------------------------------------------------------- [Sprites]

// What a sprite's pixels depend on: the radius, the phase and the colours,
// the centre's alpha left out (the sprite has an opaque centre).
std::string GlowSpriteKey(const GlowPlacement& placement, uint32_t centerColor, uint32_t surroundColor);

// Whether a glow can be drawn from a sprite at all: a transparent surround,
// so that every pixel has the centre's colour and an alpha in proportion.
bool GlowFromSprite(uint32_t surroundColor);

// One row of a sprite made with an opaque centre, as GDI+ draws it with a
// centre of alpha `alpha`: each pixel's alpha a becomes a x alpha / 255,
// rounded down, its colour kept.
void ScaleGlowRow(const uint32_t* sprite, uint32_t alpha, uint32_t* out, int count);

} // namespace canvas
