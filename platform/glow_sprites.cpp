// Glow placement and sprites; see glow_sprites.h.
#include "platform/glow_sprites.h"

#include <algorithm>
#include <cmath>

namespace canvas {

// ------------------------------------------------------------ [Placement]

namespace {

// The quarter pixels of a device coordinate, and their whole pixel and
// phase: -0.3 is -1 quarter, pixel -1 at phase 3.
void Quarters(float device, int* pixel, int* phase) {
    const long quarters = std::lround(device * kGlowSteps);
    long whole = quarters / kGlowSteps;
    if (quarters % kGlowSteps < 0) --whole;
    *pixel = static_cast<int>(whole);
    *phase = static_cast<int>(quarters - whole * kGlowSteps);
}

} // namespace

GlowPlacement PlaceGlow(PointF center, float radius, float scale) {
    GlowPlacement p;
    p.radius = std::max(radius, 0.0f) * scale;
    const int margin = static_cast<int>(std::ceil(p.radius)) + 2;
    int x = 0, y = 0;
    Quarters(center.x * scale, &x, &p.phaseX);
    Quarters(center.y * scale, &y, &p.phaseY);
    p.side = 2 * margin + 1;
    p.left = x - margin;
    p.top = y - margin;
    p.centerX = static_cast<float>(margin) + static_cast<float>(p.phaseX) / kGlowSteps;
    p.centerY = static_cast<float>(margin) + static_cast<float>(p.phaseY) / kGlowSteps;
    return p;
}

// -------------------------------------------------------------- [Sprites]

std::string GlowSpriteKey(const GlowPlacement& placement, uint32_t centerColor, uint32_t surroundColor) {
    Key key("GlowSprite");
    key << placement.radius << placement.phaseX << placement.phaseY << (centerColor | 0xFF000000u)
        << surroundColor;
    return key.Bytes();
}

bool GlowFromSprite(uint32_t surroundColor) {
    return (surroundColor >> 24) == 0;
}

void ScaleGlowRow(const uint32_t* sprite, uint32_t alpha, uint32_t* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = ((sprite[i] >> 24) * alpha / 255) << 24 | (sprite[i] & 0xFFFFFFu);
}

} // namespace canvas
