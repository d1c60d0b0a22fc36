// Host tests of glow placement and sprites: the quarter-pixel centre and the
// layer around it at each scale, what a sprite's key depends on, and the
// alpha of a sprite scaled for one frame.
#include "platform/glow_sprites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using canvas::GlowPlacement;
using canvas::PlaceGlow;

TEST(GlowSprites, PlacesTheCentreOnAQuarterPixelInsideItsLayer) {
    struct Case {
        canvas::PointF center;
        float radius, scale;
        int left, top, side, phaseX, phaseY;
        float centerX, centerY, deviceRadius;
    } const cases[] = {
        // 10.3 is 41.2 quarters, 41 (pixel 10 at phase 1); radius 3.6: 4 + 2 pixels of room.
        {{10.3f, 20.0f}, 3.6f, 1.0f, 4, 14, 13, 1, 0, 6.25f, 6.0f, 3.6f},
        // At 1.5: 150 and 75.15 device pixels; radius 3.
        {{100, 50.1f}, 2, 1.5f, 145, 70, 11, 0, 1, 5.0f, 5.25f, 3.0f},
        // Three eighths of a pixel rounds up to the middle quarter.
        {{200.375f, 200.625f}, 15.54f, 1.0f, 182, 182, 37, 2, 3, 18.5f, 18.75f, 15.54f},
        // Left of the window: -0.3 is quarter -1, pixel -1 at phase 3.
        {{-0.3f, -5.0f}, 1.0f, 1.0f, -4, -8, 7, 3, 0, 3.75f, 3.0f, 1.0f},
        // At 1.25 a logical pixel is not a whole number of device pixels.
        {{13.0f, 7.0f}, 4.0f, 1.25f, 9, 1, 15, 1, 3, 7.25f, 7.75f, 5.0f},
    };
    for (const Case& c : cases) {
        const GlowPlacement p = PlaceGlow(c.center, c.radius, c.scale);
        SCOPED_TRACE(testing::Message()
                     << "centre " << c.center.x << ", " << c.center.y << " at " << c.scale);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.side, c.side);
        EXPECT_EQ(p.phaseX, c.phaseX);
        EXPECT_EQ(p.phaseY, c.phaseY);
        EXPECT_FLOAT_EQ(p.centerX, c.centerX);
        EXPECT_FLOAT_EQ(p.centerY, c.centerY);
        EXPECT_FLOAT_EQ(p.radius, c.deviceRadius);
        // The circle and two pixels of anti-aliasing stay inside the layer.
        EXPECT_GE(p.centerX - p.radius, 2.0f);
        EXPECT_LE(p.centerX + p.radius, static_cast<float>(p.side) - 2.0f);
        const canvas::PixelRect reach = p.Reach();
        EXPECT_EQ(reach, (canvas::PixelRect{c.left, c.top, c.left + c.side, c.top + c.side}));
    }
}

// A glow moved by whole pixels keeps its phase and sprite; by a quarter it
// takes the next phase's sprite; the centre's alpha never matters.
TEST(GlowSprites, SpritesAreKeptByRadiusPhaseAndColours) {
    const GlowPlacement a = PlaceGlow({100.25f, 40.5f}, 8.4f, 1.0f);
    const GlowPlacement moved = PlaceGlow({137.25f, 12.5f}, 8.4f, 1.0f);
    const GlowPlacement quarter = PlaceGlow({100.5f, 40.5f}, 8.4f, 1.0f);
    const GlowPlacement larger = PlaceGlow({100.25f, 40.5f}, 8.46f, 1.0f);
    EXPECT_EQ(moved.left - a.left, 37);
    EXPECT_EQ(a.top - moved.top, 28);
    const auto key = [](const GlowPlacement& p, uint32_t centre) {
        return canvas::GlowSpriteKey(p, centre, 0x00FF781E);
    };
    EXPECT_EQ(key(a, 0xE6FFD278), key(moved, 0x10FFD278));
    EXPECT_NE(key(a, 0xE6FFD278), key(quarter, 0xE6FFD278));
    EXPECT_NE(key(a, 0xE6FFD278), key(larger, 0xE6FFD278));
    EXPECT_NE(key(a, 0xE6FFD278), key(a, 0xE6FFD279));
    EXPECT_NE(canvas::GlowSpriteKey(a, 0xE6FFD278, 0x00FF781E),
              canvas::GlowSpriteKey(a, 0xE6FFD278, 0x00FF781F));
}

TEST(GlowSprites, OnlyATransparentSurroundIsDrawnFromASprite) {
    EXPECT_TRUE(canvas::GlowFromSprite(0x00FF781E));
    EXPECT_TRUE(canvas::GlowFromSprite(0x00000000));
    EXPECT_FALSE(canvas::GlowFromSprite(0x01FF781E));
    EXPECT_FALSE(canvas::GlowFromSprite(0xFF160D08));
}

TEST(GlowSprites, ScalesTheAlphaOfAnOpaqueCentredSpriteRoundingDown) {
    struct Case {
        uint32_t sprite, alpha, expected;
    } const cases[] = {
        {0xFFFFD278, 230, 0xE6FFD278}, // the centre takes the frame's alpha
        {0x80FFD278, 230, 0x73FFD278}, // 128 x 230 / 255 = 115.45
        {0x01FFD278, 254, 0x00FFD278}, // below one level: transparent, as GDI+ gives it
        {0x02FFD278, 128, 0x01FFD278}, // 1.004
        {0x00000000, 230, 0x00000000}, // outside the circle
        {0xFFFFD278, 0, 0x00FFD278},   // an ember not yet lit
        {0xC8123456, 255, 0xC8123456}, // an opaque centre leaves the sprite as it is
    };
    std::vector<uint32_t> sprite, out(std::size(cases));
    for (const Case& c : cases)
        sprite.push_back(c.sprite);
    for (const Case& c : cases) {
        canvas::ScaleGlowRow(sprite.data(), c.alpha, out.data(), static_cast<int>(sprite.size()));
        const size_t i = static_cast<size_t>(&c - cases);
        EXPECT_EQ(out[i], c.expected) << "case " << i;
    }
}

} // namespace
