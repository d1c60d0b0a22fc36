// The recording canvas backend for host tests: every canvas call becomes a
// DrawOp in a list, and text is measured deterministically (each character
// is 0.5 x size wide, a line is 1.2 x size high), so layouts can be checked
// without pixels.
#pragma once

#include "platform/canvas.h"

#include <string>
#include <vector>

namespace recording {

enum class OpKind {
    FillRect,
    FillRoundRect,
    OutlineRoundRect,
    FillRectLinear,
    FillRoundRectLinear,
    FillEllipse,
    OutlineEllipse,
    FillEllipseRadial,
    Glow,
    Line,
    Polyline,
    Polygon,
    RotatedRect,
    PushClip,
    PopClip,
    Image,
    ImageCover,
    TextInBox,
    TextAt,
};

struct DrawOp {
    OpKind kind;
    canvas::RectF rect;  // shape, box (a glow's: its circle's), or for lines {x1, y1, x2 - x1, y2 - y1}
    float radius = 0;    // corner radius, pen width for outlines and lines
    uint32_t color = 0;  // fill or first stop or centre colour
    uint32_t color2 = 0; // last stop or surround colour
    std::wstring text;
    std::wstring family;
    float size = 0;
    bool bold = false;
    canvas::Align align = canvas::Align::Near;
    int points = 0; // vertex count of polylines and polygons
};

void Reset();                     // forget ops, images and frame counters
const std::vector<DrawOp>& Ops(); // ops of the current (or last) frame
int StaticLayerBuilds();          // how often BeginFrame rebuilt the static layer
canvas::Present LastPresent();    // what the last BeginFrame asked EndFrame to present
int PlainFills();                 // FillPlain calls since Reset
uint32_t LastPlainColor();        // the last FillPlain's colour
// The first text op whose text equals `text`, or null.
const DrawOp* FindText(const std::wstring& text);
// A fake decoded picture of the given size, for layouts that need one.
canvas::Image MakeImage(int width, int height);

} // namespace recording
