// Windows-side tests of the GDI+ canvas: small scenes drawn offscreen (a null
// device context, so nothing is presented) and checked pixel by pixel in the
// back buffer, plus one frame presented to a memory DC.
#include "platform/canvas.h"
#include "platform/win32/canvas_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0xFF203040;
constexpr uint32_t kRed = 0xFFCC3311;
constexpr uint32_t kBlue = 0xFF1144DD;

int g_staticLayerCalls = 0;

void DrawBackground() {
    ++g_staticLayerCalls;
    canvas::FillRect({0, 0, 2000, 2000}, kBackground);
}

int Channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 0xFF);
}

// Anti-aliasing and premultiplication may move a channel by a step or two.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
}

std::string Hex(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof text, "%08X", argb);
    return text;
}

#define EXPECT_PIXEL(x, y, expected)                                                                         \
    EXPECT_TRUE(Near(canvas::BackBufferPixel(x, y), expected))                                               \
        << "(" << (x) << ", " << (y) << ") is " << Hex(canvas::BackBufferPixel(x, y)) << ", expected "       \
        << Hex(expected)

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(canvas::StartGraphics());
        g_staticLayerCalls = 0;
    }
    void TearDown() override {
        EXPECT_EQ(canvas::FailedGraphicsCalls(), 0);
        canvas::StopGraphics(); // the next test starts without a back buffer
    }
};

TEST_F(CanvasTest, FillRectPaintsItsAreaOnly) {
    canvas::BeginFrame({}, 40, 30, 1.0f, nullptr);
    canvas::FillRect({10, 10, 10, 10}, kRed);
    canvas::FillRect({25, 5, 10, 10}, 0x80FFFFFF);
    canvas::EndFrame();
    EXPECT_PIXEL(15, 15, kRed);
    EXPECT_PIXEL(10, 10, kRed);
    EXPECT_PIXEL(19, 19, kRed);
    EXPECT_PIXEL(9, 15, 0u); // no static layer: transparent black
    EXPECT_PIXEL(20, 15, 0u);
    EXPECT_PIXEL(15, 20, 0u);
    // Half-transparent white survives the premultiplied round trip.
    EXPECT_PIXEL(30, 10, 0x80FFFFFFu);

    // The next frame starts from the (transparent) static layer, copied over
    // the old frame rather than blended onto it.
    canvas::BeginFrame({}, 40, 30, 1.0f, nullptr);
    canvas::EndFrame();
    EXPECT_PIXEL(15, 15, 0u);
    EXPECT_PIXEL(30, 10, 0u);
}

TEST_F(CanvasTest, RoundRectCornerStaysBackground) {
    canvas::BeginFrame({}, 60, 50, 1.0f, DrawBackground);
    canvas::FillRoundRect({10, 10, 40, 30}, 10, kRed);
    canvas::EndFrame();
    EXPECT_PIXEL(10, 10, kBackground);
    EXPECT_PIXEL(12, 12, kBackground);
    EXPECT_PIXEL(30, 25, kRed);
    EXPECT_PIXEL(30, 10, kRed); // straight edges reach the rectangle
    EXPECT_PIXEL(10, 25, kRed);
    EXPECT_PIXEL(5, 5, kBackground);
}

TEST_F(CanvasTest, ClipLimitsFillsUntilPopped) {
    canvas::BeginFrame({}, 50, 50, 1.0f, DrawBackground);
    canvas::PushClipRoundRect({0, 0, 20, 20}, 8);
    canvas::FillRect({0, 0, 50, 50}, kRed);
    canvas::PopClip();
    canvas::FillRect({30, 30, 10, 10}, kBlue);
    canvas::EndFrame();
    EXPECT_PIXEL(10, 10, kRed);
    EXPECT_PIXEL(0, 0, kBackground); // rounded corner of the clip
    EXPECT_PIXEL(25, 25, kBackground);
    EXPECT_PIXEL(10, 30, kBackground);
    EXPECT_PIXEL(35, 35, kBlue); // the clip is gone after PopClip
}

TEST_F(CanvasTest, StaticLayerIsRebuiltOnlyWhenTheSizeChanges) {
    canvas::BeginFrame({}, 32, 24, 1.0f, DrawBackground);
    canvas::FillRect({0, 0, 10, 10}, kRed);
    canvas::EndFrame();
    EXPECT_EQ(g_staticLayerCalls, 1);
    EXPECT_PIXEL(5, 5, kRed);

    // The next frame of the same size starts again from the static layer.
    canvas::BeginFrame({}, 32, 24, 1.0f, DrawBackground);
    canvas::EndFrame();
    EXPECT_EQ(g_staticLayerCalls, 1);
    EXPECT_PIXEL(5, 5, kBackground);

    // A new height alone is a new size.
    canvas::BeginFrame({}, 32, 36, 1.0f, DrawBackground);
    canvas::EndFrame();
    EXPECT_EQ(g_staticLayerCalls, 2);
    EXPECT_EQ(canvas::BackBufferWidth(), 32);
    EXPECT_EQ(canvas::BackBufferHeight(), 36);
    EXPECT_PIXEL(31, 35, kBackground);

    canvas::BeginFrame({}, 32, 36, 1.0f, DrawBackground);
    canvas::EndFrame();
    canvas::BeginFrame({}, 32, 24, 1.0f, DrawBackground);
    canvas::EndFrame();
    EXPECT_EQ(g_staticLayerCalls, 3);
}

// The frame benchmark's breakdown: each counted call once, the static
// layer's fills inside BeginFrame counted as BeginFrame, nothing while off.
TEST_F(CanvasTest, PrimitiveTimesCountOuterCallsWhileOn) {
    auto calls = [](const char* name) {
        for (const canvas::PrimitiveTime& t : canvas::PrimitiveTimes())
            if (std::string(t.name) == name) return t.calls;
        return 0L;
    };
    canvas::CountPrimitiveTime(true);
    canvas::BeginFrame({}, 32, 24, 1.0f, DrawBackground);
    canvas::FillRect({0, 0, 10, 10}, kRed);
    canvas::FillRect({10, 0, 10, 10}, kBlue);
    canvas::EndFrame();
    EXPECT_EQ(g_staticLayerCalls, 1);
    EXPECT_EQ(calls("BeginFrame"), 1);
    EXPECT_EQ(calls("FillRect"), 2);
    EXPECT_EQ(calls("EndFrame"), 1);

    canvas::CountPrimitiveTime(false);
    canvas::BeginFrame({}, 32, 24, 1.0f, DrawBackground);
    canvas::FillRect({0, 0, 10, 10}, kRed);
    canvas::EndFrame();
    EXPECT_EQ(calls("FillRect"), 2);

    canvas::CountPrimitiveTime(true); // starts over
    EXPECT_TRUE(canvas::PrimitiveTimes().empty());
    canvas::CountPrimitiveTime(false);
}

TEST_F(CanvasTest, ScaleMapsLogicalToDevicePixels) {
    canvas::BeginFrame({}, 60, 60, 1.5f, nullptr);
    canvas::FillRect({10, 10, 4, 4}, kRed); // device (15, 15) to (21, 21)
    canvas::EndFrame();
    EXPECT_PIXEL(15, 15, kRed);
    EXPECT_PIXEL(20, 20, kRed);
    EXPECT_PIXEL(14, 14, 0u);
    EXPECT_PIXEL(21, 21, 0u);
    EXPECT_PIXEL(10, 10, 0u);
}

// An 8 x 4 PNG whose columns are, in pairs, red, green, blue and white.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x04"
    "\x08\x06\x00\x00\x00\xb3\xcd\x7e\xf0\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\xf0"
    "\x1f\x84\xe1\x10\xc2\x85\x03\x06\xda\x2b\x00\x00\xb5\xd9\x4f\xb1\x87\x2a\x45\xae\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82";

// The strongest channel of a resampled pixel, which bicubic blurs a little.
char Dominant(uint32_t argb) {
    int r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
    if (r > 160 && g < 100 && b < 100) return 'R';
    if (g > 160 && r < 100 && b < 100) return 'G';
    if (b > 160 && r < 100 && g < 100) return 'B';
    if (r > 200 && g > 200 && b > 200) return 'W';
    return '?';
}

TEST_F(CanvasTest, DecodesPicturesFromMemoryAndDrawsThem) {
    EXPECT_FALSE(canvas::DecodeImage("certainly not a picture"));
    EXPECT_FALSE(canvas::DecodeImage(std::string(kPng, 40))); // cut short
    EXPECT_FALSE(canvas::DecodeImage(""));
    canvas::Image image = canvas::DecodeImage(std::string(kPng, sizeof kPng - 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(canvas::ImageWidth(image), 8);
    EXPECT_EQ(canvas::ImageHeight(image), 4);

    canvas::BeginFrame({}, 60, 20, 1.0f, DrawBackground);
    // Covering a square crops the sides: green and blue show, red and white
    // do not. Stretching shows all four. Pixels are chosen a little away from
    // the colour boundaries, as resamplers differ in where they put them.
    canvas::DrawImageCover(image, {0, 0, 20, 20});
    canvas::DrawImage(image, {20, 0, 40, 20});
    canvas::EndFrame();
    for (auto [x, colour] : {std::pair{3, 'G'}, {16, 'B'}, {24, 'R'}, {52, 'W'}})
        EXPECT_EQ(Dominant(canvas::BackBufferPixel(x, 10)), colour)
            << "(" << x << ", 10) is " << Hex(canvas::BackBufferPixel(x, 10));
    canvas::FreeImage(image);
}

void DrawTranslucentBackground() {
    canvas::FillRectLinear(
        {0, 0, 120, 80}, {0, 0}, {120, 0},
        std::array{canvas::GradientStop{0, 0x40203040}, canvas::GradientStop{1, 0xFF203040}}.data(), 2);
}

// A glow moving under a clipped shadow, a gradient, a picture and a text:
// frames drawn from the previous one, with unchanged calls blended from
// captures, hold the complete redraw's pixels. Onto pixels that are not opaque the canvas draws
// through GDI+ instead.
TEST_F(CanvasTest, CapturedCallsGiveTheCompleteRedrawsPixels) {
    auto frames = [](bool complete, void (*background)(), float scale, int* blended) {
        const canvas::Image picture = canvas::DecodeImage(std::string(kPng, sizeof kPng - 1)); // opaque
        EXPECT_TRUE(picture);
        canvas::RedrawEverything(complete);
        std::vector<std::vector<uint32_t>> out;
        for (int f = 0; f < 6; ++f) {
            canvas::BeginFrame({}, int(120 * scale), int(80 * scale), scale, background);
            const float x = 10.3f + 7.7f * float(f);
            canvas::FillEllipseRadial({x, 20, 24, 24}, {x + 12, 32}, 0xC0FFD278, 0x00FF781E);
            canvas::PushClipRoundRect({5, 5, 100, 60}, 9);
            canvas::FillRoundRect({0, 10, 90, 50}, 12, 0x5A000000);
            canvas::PopClip();
            const canvas::GradientStop stops[] = {{0, 0x20FFFFFF}, {1, 0xA0C08040}};
            canvas::FillRoundRectLinear({20, 40, 80, 20}, 6, {0, 40}, {0, 60}, stops, 2);
            canvas::DrawTextAt(L"Arvenhal", L"PT Sans", 14, true, 0xD0F0E0C0, {30, 18});
            canvas::DrawImageCover(picture, {40, 8, 30, 14});
            canvas::EndFrame();
            *blended += canvas::CallsBlendedLastFrame();
            out.push_back(canvas::BackBufferCopy());
        }
        canvas::RedrawEverything(false);
        canvas::FreeImage(picture);
        return out;
    };
    for (float scale : {1.0f, 1.5f}) {
        int blended = 0, none = 0;
        EXPECT_EQ(frames(false, DrawBackground, scale, &blended), frames(true, DrawBackground, scale, &none));
        EXPECT_EQ(none, 0);
        EXPECT_EQ(blended > 0, canvas::BlendsCapturedCalls()) << "scale " << scale;

        canvas::StopGraphics(); // the static layer is kept while the size stays
        ASSERT_TRUE(canvas::StartGraphics());
        blended = 0;
        EXPECT_EQ(frames(false, DrawTranslucentBackground, scale, &blended),
                  frames(true, DrawTranslucentBackground, scale, &none));
        EXPECT_EQ(blended, 0) << "scale " << scale;
        canvas::StopGraphics();
        ASSERT_TRUE(canvas::StartGraphics());
    }
}

// Captures stay within their bound: calls beyond it are drawn through GDI+,
// frame after frame, without pushing out the captures in use.
TEST_F(CanvasTest, CapturesBeyondTheirBoundAreDrawnThroughGdiPlus) {
    constexpr int kSide = 1500; // a full-frame capture holds 9 MB; the bound is 32 MiB
    auto frames = [](bool complete) {
        canvas::RedrawEverything(complete);
        std::vector<std::vector<uint32_t>> out;
        for (int f = 0; f < 5; ++f) {
            canvas::BeginFrame({}, kSide, kSide, 1.0f, DrawBackground);
            const float x = 100.5f + 37.0f * float(f);
            canvas::FillEllipseRadial({x, 100, 40, 40}, {x + 20, 120}, 0xC0FFD278, 0x00FF781E);
            for (uint32_t layer = 0; layer < 5; ++layer)
                canvas::FillRect({0, 0, kSide, kSide}, 0x10000000 | layer << 4);
            canvas::EndFrame();
            if (!complete && f >= 1) {
                // Where the canvas's blend is not GDI+'s, nothing is captured.
                EXPECT_EQ(canvas::CallsBlendedLastFrame(), canvas::BlendsCapturedCalls() ? 3 : 0)
                    << "frame " << f;
                EXPECT_LE(canvas::CapturedBytes(), 32LL << 20);
            }
            out.push_back(canvas::BackBufferCopy());
        }
        canvas::RedrawEverything(false);
        return out;
    };
    EXPECT_EQ(frames(false), frames(true));
}

// Glows moving over a shadow and under a text, inside a clip and off the
// frame's edges: drawn from sprites in recorded frames, they hold the pixels
// GDI+ gives drawing each glow in its layer, at two scales.
TEST_F(CanvasTest, GlowsFromSpritesGiveGdiPlussPixels) {
    auto frames = [](bool complete, float scale, int* fromSprites) {
        canvas::RedrawEverything(complete);
        std::vector<std::vector<uint32_t>> out;
        for (int f = 0; f < 8; ++f) {
            canvas::BeginFrame({}, int(120 * scale), int(80 * scale), scale, DrawBackground);
            canvas::FillRoundRect({10, 30, 70, 30}, 8, 0x5A000000);
            for (int i = 0; i < 4; ++i) {
                const float x = -4.0f + 31.3f * float(i) + 3.7f * float(f),
                            y = 44.0f - 4.1f * float(f) + 9 * i;
                const uint32_t alpha = uint32_t(30 + 30 * i + 15 * f); // up to 225
                canvas::FillGlow({x, y}, 3.6f + 3.1f * float(i), alpha << 24 | 0xFFD278, 0x00FF781E);
            }
            canvas::PushClipRoundRect({60, 10, 40, 40}, 9);
            canvas::FillGlow({80 + 2.3f * float(f), 30}, 12, 0xC0FFD278, 0x00FF781E);
            canvas::PopClip();
            canvas::DrawTextAt(L"Arvenhal", L"PT Sans", 14, true, 0xD0F0E0C0, {30, 18});
            canvas::EndFrame();
            *fromSprites += canvas::GlowsFromSpritesLastFrame();
            out.push_back(canvas::BackBufferCopy());
        }
        canvas::RedrawEverything(false);
        return out;
    };
    for (float scale : {1.0f, 1.5f}) {
        int fromSprites = 0, none = 0;
        EXPECT_EQ(frames(false, scale, &fromSprites), frames(true, scale, &none)) << "scale " << scale;
        EXPECT_EQ(none, 0);
        // Four glows a frame outside the clip; the one inside it is GDI+'s.
        EXPECT_EQ(fromSprites, canvas::DrawsGlowsFromSprites() ? 8 * 4 : 0) << "scale " << scale;
    }
    EXPECT_GT(canvas::GlowSpritesMade(), 0);
}

// Where the proofs see other pixels than GDI+'s, nothing is captured, no
// scratch layer is made and every glow is GDI+'s: the frames still hold the
// complete redraw's pixels.
TEST_F(CanvasTest, WithoutProvenBlendsEveryCallIsGdiPlussAndNoScratchIsMade) {
    auto frames = [](bool complete) {
        canvas::RedrawEverything(complete);
        std::vector<std::vector<uint32_t>> out;
        for (int f = 0; f < 4; ++f) {
            canvas::BeginFrame({}, 120, 80, 1.0f, DrawBackground);
            canvas::FillRoundRect({0, 10, 90, 50}, 12, 0x5A000000);
            canvas::FillGlow({20 + 9.5f * float(f), 30}, 8, 0xC0FFD278, 0x00FF781E);
            canvas::EndFrame();
            EXPECT_EQ(canvas::CallsBlendedLastFrame(), 0);
            EXPECT_EQ(canvas::GlowsFromSpritesLastFrame(), 0);
            out.push_back(canvas::BackBufferCopy());
        }
        canvas::RedrawEverything(false);
        return out;
    };
    canvas::ProveBlendsAgain(true);
    EXPECT_EQ(frames(false), frames(true));
    EXPECT_FALSE(canvas::BlendsCapturedCalls());
    EXPECT_FALSE(canvas::DrawsGlowsFromSprites());
    EXPECT_EQ(canvas::ScratchBytes(), 0);
    canvas::ProveBlendsAgain(false);
    canvas::BeginFrame({}, 120, 80, 1.0f, DrawBackground);
    canvas::EndFrame();
    EXPECT_TRUE(canvas::BlendsCapturedCalls()) << "Wine's GDI+ blends as the canvas does";
    EXPECT_EQ(canvas::ScratchBytes(), 120 * 80 * 4);
}

TEST_F(CanvasTest, MeasureTextGrowsWithTheText) {
    // The test run has no private fonts, so this also exercises the fallback.
    canvas::TextSize shortText = canvas::MeasureText(L"Play", L"PT Sans", 13, false);
    canvas::TextSize longText = canvas::MeasureText(L"Play the game now", L"PT Sans", 13, false);
    canvas::TextSize larger = canvas::MeasureText(L"Play", L"PT Sans", 26, true);
    EXPECT_GT(shortText.width, 10);
    EXPECT_GT(shortText.height, 10);
    EXPECT_GT(longText.width, shortText.width * 2);
    EXPECT_GT(larger.width, shortText.width * 1.5f);
    float ascent = canvas::AscentRatio(L"PT Sans");
    EXPECT_GT(ascent, 0.5f);
    EXPECT_LT(ascent, 1.2f);
}

TEST_F(CanvasTest, TextInBoxStaysInsideTheBox) {
    const int left = 20, top = 10, width = 60, height = 20;
    canvas::BeginFrame({}, 120, 40, 1.0f, DrawBackground);
    canvas::DrawTextInBox(L"A line far too long to fit in its narrow box", L"No Such Family", 14, true,
                          0xFFFFFFFF, {float(left), float(top), float(width), float(height)},
                          canvas::Align::Near);
    canvas::EndFrame();
    int inkInside = 0, inkOutside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            bool changed = canvas::BackBufferPixel(x, y) != kBackground;
            bool inside = x >= left && x < left + width && y >= top && y < top + height;
            (inside ? inkInside : inkOutside) += changed;
        }
    }
    EXPECT_GT(inkInside, 40); // an unknown family still draws, in the fallback
    EXPECT_EQ(inkOutside, 0);
}

TEST_F(CanvasTest, PresentsTheFrameToTheDeviceContext) {
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP target = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ previous = ::SelectObject(dc, target);

    canvas::BeginFrame(plat::DeviceContext{dc}, 20, 20, 1.0f, DrawBackground);
    canvas::FillRect({0, 0, 10, 20}, kRed);
    canvas::EndFrame();
    ::GdiFlush();
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    EXPECT_EQ(pixels[10 * 20 + 5] & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(pixels[10 * 20 + 15] & 0xFFFFFF, kBackground & 0xFFFFFF);

    ::SelectObject(dc, previous);
    ::DeleteDC(dc);
    ::DeleteObject(target);
}

// Frames asking for their changes alone copy only their dirty rectangles
// into the window that shows the previous frame, and it then shows each
// frame whole; a frame drawn without presenting, or a new size, makes the
// next one present everything.
TEST_F(CanvasTest, PresentingChangesKeepsTheWindowShowingTheWholeFrame) {
    constexpr int kW = 80, kH = 60;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP target = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ previous = ::SelectObject(dc, target);
    const auto* window = static_cast<const uint32_t*>(bits);
    auto shows = [&] {
        ::GdiFlush();
        const std::vector<uint32_t> frame = canvas::BackBufferCopy();
        for (int i = 0; i < kW * kH; ++i)
            if ((window[i] & 0xFFFFFF) != (frame[i] & 0xFFFFFF)) return false;
        return true;
    };
    struct Step {
        bool present; // into the DC, else drawn without presenting
        canvas::Present what;
        float x;             // where the moving square is
        long long presented; // pixels copied into the DC
    } const steps[] = {
        {true, canvas::Present::Changes, 10, kW * kH},     // the first frame: everything
        {true, canvas::Present::Changes, 10, 0},           // the same frame: nothing
        {true, canvas::Present::Changes, 30, 2 * 16 * 16}, // the square moved: its old and new reach
        {true, canvas::Present::Everything, 31, kW * kH},  // a paint the system asked for
        {false, canvas::Present::Changes, 40, 0},          // not presented
        {true, canvas::Present::Changes, 41, kW * kH},     // the window shows an older frame: everything
        {true, canvas::Present::Changes, 50, 25 * 16},     // the two reaches meet: one rectangle
    };
    for (const Step& step : steps) {
        canvas::BeginFrame(plat::DeviceContext{step.present ? dc : nullptr}, kW, kH, 1.0f, DrawBackground,
                           step.what);
        canvas::FillRect({step.x, 20, 10, 10}, kRed);
        canvas::EndFrame();
        EXPECT_EQ(canvas::PixelsPresentedLastFrame(), step.presented) << "square at " << step.x;
        if (step.present) {
            EXPECT_TRUE(shows()) << "square at " << step.x;
        }
    }
    ::SelectObject(dc, previous);
    ::DeleteDC(dc);
    ::DeleteObject(target);
}

} // namespace
