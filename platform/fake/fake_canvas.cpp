// The recording canvas backend; see fake_canvas.h.
#include "platform/fake/fake_canvas.h"

#include <cstdio>
#include <memory>

namespace {

// The picture behind a canvas::Image, whose raw pointer leads here. It holds a size and no pixels.
struct FakeImage {
    int width, height;
};

// State shared by both halves of the backend: the canvas functions write it while a layout draws,
// and the recording functions let a test read it afterwards.
struct Recorder {
    std::vector<recording::DrawOp> ops;
    // Held by pointer so that a FakeImage keeps its address when the vector grows; handles given
    // out earlier would dangle otherwise.
    std::vector<std::unique_ptr<FakeImage>> images;
    int staticBuilds = 0;
    int plainFills = 0;      // FillPlain calls
    uint32_t plainColor = 0; // the last one's
    int width = 0, height = 0;
    canvas::Present present = canvas::Present::Everything;
    bool inStatic = false;
    bool checkingFit = false;
    std::vector<canvas::TextOverflow> overflows;
};

Recorder& R() {
    static Recorder r;
    return r;
}

// Appends an op with its kind and rectangle and lets the caller fill in the rest. The reference
// points into the vector, so it is good only until the next op is added or the list is cleared.
recording::DrawOp& Add(recording::OpKind kind, canvas::RectF rect) {
    R().ops.push_back(recording::DrawOp{kind, rect});
    return R().ops.back();
}

} // namespace

namespace recording {

void Reset() {
    R().ops.clear();
    R().images.clear();
    R().staticBuilds = 0;
    R().plainFills = 0;
    // BeginFrame compares against this size, so zeroing it makes the next frame with a real size
    // build the static layer again.
    R().width = R().height = 0;
    R().present = canvas::Present::Everything;
    R().checkingFit = false;
    R().overflows.clear();
}

const std::vector<DrawOp>& Ops() {
    return R().ops;
}
int StaticLayerBuilds() {
    return R().staticBuilds;
}
int PlainFills() {
    return R().plainFills;
}
uint32_t LastPlainColor() {
    return R().plainColor;
}
canvas::Present LastPresent() {
    return R().present;
}

// The result points into the op list: use it before the next draw call, BeginFrame or Reset.
const DrawOp* FindText(const std::wstring& text) {
    for (const DrawOp& op : R().ops)
        if ((op.kind == OpKind::TextInBox || op.kind == OpKind::TextAt) && op.text == text) return &op;
    return nullptr;
}

canvas::Image MakeImage(int width, int height) {
    R().images.push_back(std::make_unique<FakeImage>(FakeImage{width, height}));
    return canvas::Image{R().images.back().get()};
}

} // namespace recording

namespace canvas {

bool StartGraphics() {
    return true;
}
void StopGraphics() {}

void BeginFrame(plat::DeviceContext, int width, int height, float, void (*drawStaticLayer)(),
                Present present) {
    R().present = present;
    // A frame of the same size as the last builds no static layer: after Reset, 800x600 twice and
    // then 1024x600 counts two builds.
    if (width != R().width || height != R().height) {
        R().width = width;
        R().height = height;
        R().staticBuilds++;
        if (drawStaticLayer) drawStaticLayer();
    }
    // Cleared at the start of a frame, so a test can still read the ops after EndFrame. Whatever
    // drawStaticLayer just drew is dropped too, but text overflows it noted stay.
    R().ops.clear();
}

void EndFrame() {}

void FillPlain(plat::DeviceContext, int, int, uint32_t color) {
    R().plainFills++;
    R().plainColor = color;
}

void FillRect(RectF rect, uint32_t color) {
    Add(recording::OpKind::FillRect, rect).color = color;
}

void FillRoundRect(RectF rect, float radius, uint32_t color) {
    auto& op = Add(recording::OpKind::FillRoundRect, rect);
    op.radius = radius;
    op.color = color;
}

void OutlineRoundRect(RectF rect, float radius, uint32_t color, float penWidth) {
    auto& op = Add(recording::OpKind::OutlineRoundRect, rect);
    op.radius = radius;
    op.color = color;
    op.size = penWidth;
}

void FillRectLinear(RectF rect, PointF, PointF, const GradientStop* stops, int stopCount) {
    auto& op = Add(recording::OpKind::FillRectLinear, rect);
    // Keeps the two end colours and drops the stops between them, so there must be at least one
    // stop; with exactly one, both colours are the same.
    op.color = stops[0].color;
    op.color2 = stops[stopCount - 1].color;
}

void FillRoundRectLinear(RectF rect, float radius, PointF, PointF, const GradientStop* stops, int stopCount) {
    auto& op = Add(recording::OpKind::FillRoundRectLinear, rect);
    op.radius = radius;
    op.color = stops[0].color;
    op.color2 = stops[stopCount - 1].color;
}

void FillEllipse(RectF box, uint32_t color) {
    Add(recording::OpKind::FillEllipse, box).color = color;
}

void OutlineEllipse(RectF box, uint32_t color, float penWidth) {
    auto& op = Add(recording::OpKind::OutlineEllipse, box);
    op.color = color;
    op.size = penWidth;
}

void FillEllipseRadial(RectF box, PointF, uint32_t centerColor, uint32_t surroundColor) {
    auto& op = Add(recording::OpKind::FillEllipseRadial, box);
    op.color = centerColor;
    op.color2 = surroundColor;
}

void FillGlow(PointF center, float radius, uint32_t centerColor, uint32_t surroundColor) {
    // Turns the circle into its bounding box: centre (50, 40) with radius 10 gives {40, 30, 20,
    // 20}.
    auto& op = Add(recording::OpKind::Glow, {center.x - radius, center.y - radius, 2 * radius, 2 * radius});
    op.color = centerColor;
    op.color2 = surroundColor;
}

void DrawLine(PointF from, PointF to, uint32_t color, float penWidth) {
    // Width and height carry the direction and can be negative: from (30, 20) to (10, 25) gives
    // {30, 20, -20, 5}.
    auto& op = Add(recording::OpKind::Line, {from.x, from.y, to.x - from.x, to.y - from.y});
    op.color = color;
    op.size = penWidth;
}

void DrawPolyline(const PointF* points, int count, uint32_t color, float penWidth) {
    auto& op = Add(recording::OpKind::Polyline, {points[0].x, points[0].y, 0, 0});
    op.color = color;
    op.size = penWidth;
    op.points = count;
}

void FillPolygon(const PointF* points, int count, uint32_t color) {
    auto& op = Add(recording::OpKind::Polygon, {points[0].x, points[0].y, 0, 0});
    op.color = color;
    op.points = count;
}

void FillRotatedRect(PointF center, RectF rectInFrame, float degrees, uint32_t color) {
    // rectInFrame is relative to the centre, so it is moved there but not turned; the angle is
    // kept in the op's radius field.
    auto& op = Add(recording::OpKind::RotatedRect, {center.x + rectInFrame.x, center.y + rectInFrame.y,
                                                    rectInFrame.width, rectInFrame.height});
    op.color = color;
    op.radius = degrees;
}

void PushClipRoundRect(RectF rect, float radius) {
    Add(recording::OpKind::PushClip, rect).radius = radius;
}
void PopClip() {
    Add(recording::OpKind::PopClip, {});
}

Image DecodeImage(const std::string& bytes) {
    // Test pictures are "IMG w h" in text; anything else does not decode.
    int w = 0, h = 0;
    // "IMG 64 32" gives a 64x32 picture, while "IMG 0 32" gives a null Image, as a size must be
    // positive.
    if (std::sscanf(bytes.c_str(), "IMG %d %d", &w, &h) != 2 || w <= 0 || h <= 0) return {};
    R().images.push_back(std::make_unique<FakeImage>(FakeImage{w, h}));
    return canvas::Image{R().images.back().get()};
}

// Pictures stay until Reset, so a handle still answers for its size after this call.
void FreeImage(Image) {}
int ImageWidth(Image image) {
    return image ? static_cast<FakeImage*>(image.raw)->width : 0;
}
int ImageHeight(Image image) {
    return image ? static_cast<FakeImage*>(image.raw)->height : 0;
}
void DrawImage(Image, RectF rect) {
    Add(recording::OpKind::Image, rect);
}
void DrawImageCover(Image, RectF rect) {
    Add(recording::OpKind::ImageCover, rect);
}

bool AddFontFile(const std::wstring&) {
    return true;
}

void DrawTextInBox(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                   RectF box, Align align) {
    auto& op = Add(recording::OpKind::TextInBox, box);
    op.text = text;
    op.family = family;
    op.size = size;
    op.bold = bold;
    op.color = color;
    op.align = align;
    NoteTextWidth(text, MeasureText(text, family, size, bold).width, box.width);
}

void DrawTextAt(const std::wstring& text, const wchar_t* family, float size, bool bold, uint32_t color,
                PointF topLeft) {
    TextSize measured = MeasureText(text, family, size, bold);
    auto& op = Add(recording::OpKind::TextAt, {topLeft.x, topLeft.y, measured.width, measured.height});
    op.text = text;
    op.family = family;
    op.size = size;
    op.bold = bold;
    op.color = color;
}

TextSize MeasureText(const std::wstring& text, const wchar_t*, float size, bool) {
    // Ten characters at size 20 are 100 wide and 24 high; family and bold make no difference.
    return {static_cast<float>(text.size()) * size * 0.5f, size * 1.2f};
}

float AscentRatio(const wchar_t*) {
    return 0.9f;
}

void CheckTextFit(bool on) {
    R().checkingFit = on;
    // The list is emptied when checking is switched off as well, so take the overflows first.
    R().overflows.clear();
}

bool CheckingTextFit() {
    return R().checkingFit;
}

void NoteTextWidth(const std::wstring& text, float width, float available) {
    // Half a unit of excess is tolerated: a width of 100 fits into 99.5 but is noted for 99.
    if (R().checkingFit && width > available + 0.5f) R().overflows.push_back({text, width, available});
}

std::vector<TextOverflow> TakeTextOverflows() {
    std::vector<TextOverflow> taken;
    // The swap hands the list over and leaves an empty one, so each overflow is reported once;
    // checking stays on.
    taken.swap(R().overflows);
    return taken;
}

} // namespace canvas
