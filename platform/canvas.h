// The platform seam: drawing. Every drawing call the window makes. Two
// backends implement these free functions, chosen at link time like the rest
// of the seam: platform/win32/canvas_win32.cpp draws for real through the
// GDI+ flat API into a back buffer; platform/fake/fake_canvas.cpp records each
// call with a deterministic text measurer, so host tests check what a layout
// draws without pixels.
//
// All coordinates are logical pixels of the 960 x 560 design; the frame's
// world transform scales them to device pixels. Colours are 0xAARRGGBB.
// Font families are passed already resolved (see FontFamilyFor).
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canvas {

struct PointF {
    float x = 0, y = 0;
};

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

struct GradientStop {
    float position; // 0 to 1 along the gradient line
    uint32_t color;
};

enum class Align : int { Near = 0, Center = 1, Far = 2 };

struct TextSize {
    float width = 0, height = 0;
};

using Image = plat::Handle<struct ImageKind>; // a decoded picture; null when missing

// --- Frame -------------------------------------------------------------------

// Starts the graphics library and the private font collection (once, at
// start-up); StopGraphics shuts it down after the message loop.
bool StartGraphics();
void StopGraphics();

// What EndFrame presents into the device context.
enum class Present : uint8_t {
    Everything, // the whole frame: a window that may show anything, such as one the system asked to repaint
    Changes, // what differs from the frame presented before into the same window, which still shows the rest
};

// Starts a frame of width x height device pixels at the given scale. When the
// back buffer does not exist or has another size, it is (re)made together
// with the static background layer, which `drawStaticLayer` draws (with the
// canvas pointed at that layer) before the frame begins. The frame then
// starts from a copy of the static layer.
void BeginFrame(plat::DeviceContext deviceContext, int width, int height, float scale,
                void (*drawStaticLayer)(), Present present = Present::Everything);
// Presents the frame to the device context and frees per-frame objects.
void EndFrame();
// Fills width x height device pixels of the device context with one opaque
// colour (0xRRGGBB), outside any frame and without GDI+: what a window shows
// before the canvas has its fonts and pictures.
void FillPlain(plat::DeviceContext deviceContext, int width, int height, uint32_t color);

// --- Shapes ------------------------------------------------------------------

void FillRect(RectF rect, uint32_t color);
void FillRoundRect(RectF rect, float radius, uint32_t color);
void OutlineRoundRect(RectF rect, float radius, uint32_t color, float penWidth);
// Linear gradients: from `from` to `to`, tiled, with 2 or 3 stops.
void FillRectLinear(RectF rect, PointF from, PointF to, const GradientStop* stops, int stopCount);
void FillRoundRectLinear(RectF rect, float radius, PointF from, PointF to, const GradientStop* stops,
                         int stopCount);
void FillEllipse(RectF box, uint32_t color);
void OutlineEllipse(RectF box, uint32_t color, float penWidth);
// A path gradient over an ellipse: `centerColor` at `center`, `surroundColor`
// on the outline.
void FillEllipseRadial(RectF box, PointF center, uint32_t centerColor, uint32_t surroundColor);
// A glow: that path gradient over the circle of `radius` around `center`,
// with the centre moved to the nearest quarter of a device pixel. For many
// small glows that move every frame (the embers): the GDI+ backend draws each
// from a sprite of its size and quarter-pixel phase (platform/glow_sprites.h).
void FillGlow(PointF center, float radius, uint32_t centerColor, uint32_t surroundColor);
void DrawLine(PointF from, PointF to, uint32_t color, float penWidth);
void DrawPolyline(const PointF* points, int count, uint32_t color, float penWidth); // round joins
void FillPolygon(const PointF* points, int count, uint32_t color);
// A rectangle given in a frame centred on `center` and rotated by `degrees`.
void FillRotatedRect(PointF center, RectF rectInFrame, float degrees, uint32_t color);

// Clipping: intersect with a rounded rectangle (radius 0: a rectangle);
// PopClip restores the clip saved by the matching push.
void PushClipRoundRect(RectF rect, float radius);
void PopClip();

// --- Pictures ----------------------------------------------------------------

Image DecodeImage(const std::string& bytes); // null when it cannot be decoded
void FreeImage(Image image);
int ImageWidth(Image image);
int ImageHeight(Image image);
void DrawImage(Image image, RectF rect); // bicubic
// Draws `image` scaled to cover `rect` (centred, cropped), cached at device
// size; the cache is rebuilt when the image or the device size changes.
void DrawImageCover(Image image, RectF rect);

// --- Text --------------------------------------------------------------------

bool AddFontFile(const std::wstring& path); // to the private font collection
// One line, vertically centred in the box, cut with an ellipsis when too long.
void DrawTextInBox(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                   RectF box, Align align);
// The typographic format, no layout box: `topLeft` is where the text starts.
void DrawTextAt(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                PointF topLeft);
TextSize MeasureText(const std::wstring& text, const wchar_t* family, float size, bool bold);
// Cell ascent divided by em height, for placing text on a baseline.
float AscentRatio(const wchar_t* family);

// --- Text fit ----------------------------------------------------------------

// The fit check of the test tiers, off in the launcher. While it is on, every
// DrawTextInBox whose text is wider than its box (so that it shows cut, with
// an ellipsis) is noted, and so is every inline text that a layer reports
// wider than the room it has (NoteTextWidth).
struct TextOverflow {
    std::wstring text;
    float width = 0;     // what the text needs, logical px
    float available = 0; // what its box or room gives
};
void CheckTextFit(bool on);
bool CheckingTextFit(); // for a layer that would measure only to report
void NoteTextWidth(const std::wstring& text, float width, float available);
std::vector<TextOverflow> TakeTextOverflows(); // and forgets them

} // namespace canvas
