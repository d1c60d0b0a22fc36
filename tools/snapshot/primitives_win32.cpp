// canvas_demo: draws one sheet that uses every canvas primitive, through the
// GDI+ backend and without a window, and saves it as PNG files, one per UI
// scale. A person looks at the result to judge what pixel tests cannot:
// smooth edges, gradient directions, text quality, premultiplied alpha.
//
// Usage: canvas_demo <sheet-at-1.0.png> [<sheet-at-1.5.png>]
// The launcher's fonts and pictures are used when launcher-res\ beside the
// program holds them; otherwise text falls back to the system's sans-serif
// and the pictures are left out (a picture made in memory stays).
#include "platform/canvas.h"
#include "platform/win32/canvas_win32.h"
#include "render/text_primitives.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using canvas::Align;
using canvas::GradientStop;
using canvas::PointF;
using canvas::RectF;

constexpr int kLogicalWidth = 960, kLogicalHeight = 560;
constexpr float kPi = 3.14159265f;
constexpr uint32_t kGold = 0xFFF2C14E, kPale = 0xFFFFE6A0, kText = 0xFFE9E4D8, kDim = 0xFFBFB7A4;

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// A 64 x 32 picture built in memory as a BMP file, so the demo needs no
// files: a sky-to-ember gradient with a dark ridge, opaque.
// The launcher's pictures, when present.
struct Resources {
    canvas::Image background{};   // bg.jpg
    canvas::Image logo{};         // logo.png
    canvas::Image globe{};        // ic_globe.png
    canvas::Image discordHover{}; // ic_discord_hover.png
};
Resources g_res;

std::string ReadWholeFile(const std::wstring& path) {
    std::string bytes;
    HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (32 << 20)) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    ::CloseHandle(file);
    return bytes;
}

canvas::Image LoadPicture(const std::wstring& folder, const wchar_t* name) {
    canvas::Image image = canvas::DecodeImage(ReadWholeFile(folder + name));
    fwprintf(stderr, L"%ls: %ls\n", name, image ? L"loaded" : L"missing");
    return image;
}

std::string MakeBanner() {
    const int w = 64, h = 32;
    std::string bytes(14 + 40 + w * h * 4, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 14 + 40);
    put32(14, 40);
    put32(18, w);
    put32(22, uint32_t(-h)); // top-down
    bytes[26] = 1;
    bytes[28] = 32;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float t = float(y) / (h - 1);
            int r = int(40 + 200 * t), g = int(60 + 60 * t), b = int(120 - 90 * t);
            float ridge = 20 + 5 * std::sin(x * 0.25f) + 3 * std::sin(x * 0.7f);
            if (y > ridge) r = 30, g = 18, b = 12;
            put32(54 + size_t(y * w + x) * 4,
                  0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    }
    return bytes;
}

// The window's background: its picture (or a flat colour) and two shades.
void DrawStaticLayer() {
    if (g_res.background)
        canvas::DrawImage(g_res.background, {0, 0, 960, 560});
    else
        canvas::FillRect({0, 0, 960, 560}, 0xFF2A1E16);
    const GradientStop bottom[] = {{0, 0x00140D09}, {1, 0xEB140D09}};
    canvas::FillRectLinear({0, 281, 960, 280}, {0, 280}, {0, 561}, bottom, 2);
    canvas::FillEllipseRadial({60, 40, 840, 470}, {480, 275}, 0x78140D09, 0x00140D09);
}

void Caption(const wchar_t* text, float x, float y) {
    canvas::DrawTextInBox(text, L"PT Sans", 11, true, kGold, {x, y, 220, 16}, Align::Near);
}

void Shapes() {
    Caption(L"SHAPES AND ALPHA", 24, 16);
    canvas::FillRect({24, 40, 50, 40}, 0xFFC8102E);
    canvas::FillRoundRect({84, 40, 60, 40}, 10, 0xFF0D5EAF);
    canvas::OutlineRoundRect({154, 40, 60, 40}, 14, kPale, 1);
    canvas::OutlineRoundRect({224, 40, 60, 40}, 20, kGold, 2.5f);
    canvas::FillEllipse({294, 40, 40, 40}, 0xFF4ADE80);
    canvas::OutlineEllipse({344, 40, 40, 40}, 0xFFE0453A, 1.5f);
    // Translucent overlaps: colours must mix, not darken at the seams.
    canvas::FillRect({394, 40, 40, 40}, 0x80FF0000);
    canvas::FillRect({414, 50, 40, 40}, 0x8000FF00);
    canvas::FillEllipse({404, 60, 30, 30}, 0x800000FF);
    // Hairlines and thick lines at odd angles show the anti-aliasing.
    for (int i = 0; i < 6; ++i)
        canvas::DrawLine({470.f + i * 8, 40}, {490.f + i * 14, 88}, kText, 0.5f + i * 0.6f);
    const PointF check[] = {{580, 62}, {588, 70}, {602, 52}};
    canvas::DrawPolyline(check, 3, kGold, 3);
    const PointF zigzag[] = {{612, 80}, {624, 44}, {636, 80}, {648, 44}, {660, 80}};
    canvas::DrawPolyline(zigzag, 5, 0xFF9FD3FF, 4);
    const PointF triangle[] = {{672, 48}, {700, 48}, {686, 64}};
    canvas::FillPolygon(triangle, 3, 0xB4FFFFFF);
}

// The window buttons: gear (rotated teeth, discs), minimise, close.
void Icons() {
    Caption(L"ICONS", 720, 16);
    const float cx = 740, cy = 60;
    for (int k = 0; k < 8; ++k)
        canvas::FillRotatedRect({cx, cy}, {-1.43f, -6.825f, 2.86f, 3.25f}, k * 45.f, kText);
    canvas::FillEllipse({cx - 5.07f, cy - 5.07f, 10.14f, 10.14f}, kText);
    canvas::FillEllipse({cx - 2.21f, cy - 2.21f, 4.42f, 4.42f}, 0xFF1A110B);
    canvas::FillRoundRect({762, 46, 34, 28}, 6, 0x28FFFFFF);
    canvas::DrawLine({773.5f, 60}, {784.5f, 60}, kText, 1.4f);
    canvas::FillRoundRect({800, 46, 34, 28}, 6, 0xFFE0453A);
    canvas::DrawLine({812, 55}, {822, 65}, kText, 1.4f);
    canvas::DrawLine({812, 65}, {822, 55}, kText, 1.4f);
    // The same gear at four times the size, to inspect the teeth.
    const float bx = 880, by = 60;
    for (int k = 0; k < 8; ++k)
        canvas::FillRotatedRect({bx, by}, {-5.72f, -27.3f, 11.44f, 13}, k * 45.f + 22.5f, kText);
    canvas::FillEllipse({bx - 20.28f, by - 20.28f, 40.56f, 40.56f}, kText);
    canvas::FillEllipse({bx - 8.84f, by - 8.84f, 17.68f, 17.68f}, 0xFF1A110B);
}

// Letters drawn one by one with extra tracking, centred on `centerX`.
void LetterSpaced(const std::wstring& text, float size, uint32_t color, float centerX, float top,
                  float tracking) {
    std::vector<float> advances;
    float total = 0;
    for (wchar_t c : text) {
        float advance =
            c == L' ' ? 0.32f * size : canvas::MeasureText(std::wstring(1, c), L"PT Sans", size, true).width;
        advances.push_back(advance);
        total += advance + tracking;
    }
    float x = centerX - (total - tracking) / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        canvas::DrawTextAt(std::wstring(1, text[i]), L"PT Sans", size, true, color, {x, top});
        x += advances[i] + tracking;
    }
}

void Gradients() {
    Caption(L"GRADIENTS AND CLIPPING", 24, 108);
    const GradientStop two[] = {{0, 0xFF0D5EAF}, {1, 0x000D5EAF}};
    canvas::FillRectLinear({24, 132, 120, 40}, {24, 0}, {144, 0}, two, 2);
    const GradientStop vertical[] = {{0, 0xFFFFE6A0}, {0.5f, 0xFFF2C14E}, {1, 0xFF3A2410}};
    canvas::FillRectLinear({154, 132, 60, 40}, {0, 132}, {0, 172}, vertical, 3);
    // The PLAY button: glow rings, a three-stop body, and a sheen band
    // clipped to the button's shape.
    const float y = 130;
    const float glow[5][4] = {{229, y - 11, 226, 88},
                              {232, y - 8, 220, 82},
                              {235, y - 5, 214, 76},
                              {238, y - 2, 208, 70},
                              {241, y + 1, 202, 64}};
    for (int i = 0; i < 5; ++i)
        canvas::FillRoundRect({glow[i][0], glow[i][1], glow[i][2], glow[i][3]}, glow[i][3] / 2, 0x18F2C14E);
    const GradientStop body[] = {{0, 0xFFFFE6A0}, {0.5f, 0xFFF2C14E}, {1, 0xFFB8862A}};
    const RectF button = {244, y, 196, 58};
    canvas::FillRoundRectLinear(button, 29, {244, y}, {440, y + 58}, body, 3);
    canvas::PushClipRoundRect(button, 29);
    const GradientStop sheen[] = {{0, 0x00FFFFFF}, {0.5f, 0x88FFFFFF}, {1, 0x00FFFFFF}};
    canvas::FillRectLinear({250, y, 80, 58}, {250, 0}, {330, 0}, sheen, 3);
    canvas::FillRect({386, y, 54, 58}, 0x3CFFFFFF); // hovered count part
    canvas::PopClip();
    LetterSpaced(L"PLAY", 19, 0xFF1A1205, 315, y + 17, 3);
    canvas::DrawLine({386, y + 12}, {386, y + 46}, 0x5A2A1206, 1);
    canvas::DrawTextInBox(L"\u00d72 \u25be", L"PT Sans", 15, true, 0xFF1A1205, {386, y, 54, 58},
                          Align::Center);
    // A disabled button beside it.
    const RectF grey = {470, y, 196, 58};
    canvas::FillRoundRect(grey, 29, 0x12FFFFFF);
    canvas::OutlineRoundRect(grey, 29, 0x26FFFFFF, 1);
    LetterSpaced(L"LAUNCHING...", 19, 0xFFA39C8C, 568, y + 17, 3);
    // A rounded clip inside a rectangular one: only their overlap is filled.
    canvas::PushClipRoundRect({690, 130, 100, 60}, 0);
    canvas::PushClipRoundRect({740, 120, 100, 60}, 24);
    canvas::FillRect({680, 110, 180, 90}, 0xFF4ADE80);
    canvas::PopClip();
    canvas::OutlineRoundRect({740, 120, 100, 60}, 24, 0xFFFFFFFF, 1); // still clipped to the rectangle
    canvas::PopClip();
    canvas::OutlineRoundRect({690, 130, 100, 60}, 0, 0x66FFFFFF, 1); // clip gone
}

void Radial() {
    Caption(L"RADIAL: EMBERS AND LINK BUTTONS", 24, 214);
    // Embers at several sizes and fades, over dark and over light ground.
    canvas::FillRect({150, 240, 90, 70}, 0xFFDDD3BF);
    for (int i = 0; i < 9; ++i) {
        float size = 0.6f + 0.25f * i, r = size * 6;
        float x = 40.f + i * 24, yy = 275 + 10 * std::sin(i * 1.3f);
        uint32_t alpha = uint32_t(230 * std::sin((i + 1) / 10.f * kPi));
        canvas::FillEllipseRadial({x - r, yy - r, 2 * r, 2 * r}, {x, yy}, alpha << 24 | 0xFFD278, 0x00FF781E);
    }
    // Community link buttons, normal and hovered, with their pulse ring.
    for (int i = 0; i < 2; ++i) {
        const bool hovered = i == 1;
        const float cx = 320.f + 60 * i, cy = hovered ? 274.f : 276.f;
        canvas::OutlineEllipse({cx - 28, cy - 28, 56, 56}, 0x40F2C14E, 1);
        for (float d : {58.f, 53.f, 48.f, 43.f})
            canvas::FillEllipse({cx - d / 2, cy - d / 2, d, d}, hovered ? 0x12F2C14E : 0x0AF2C14E);
        canvas::FillEllipseRadial({cx - 19, cy - 19, 38, 38}, {cx - 5.7f, cy - 7.6f}, 0xFF3D2516, 0xFF160D08);
        canvas::OutlineEllipse({cx - 18, cy - 18, 36, 36}, hovered ? kPale : 0xFFB8862A, 2);
        canvas::OutlineEllipse({cx - 15.5f, cy - 15.5f, 31, 31}, hovered ? kGold : 0x66F2C14E, 1);
        canvas::Image icon = hovered ? g_res.discordHover : g_res.globe;
        if (icon) canvas::DrawImage(icon, {cx - 9, cy - 9, 18, 18});
    }
    // Server status dots.
    canvas::FillEllipse({428, 262, 12, 12}, 0x3C4ADE80);
    canvas::FillEllipse({430, 264, 8, 8}, 0xFF4ADE80);
    canvas::FillEllipse({428, 284, 12, 12}, 0x3CE0453A);
    canvas::FillEllipse({430, 286, 8, 8}, 0xFFE0453A);
}

// The flags as the language list draws them, one of each emblem and layout,
// and the plain one of a record without a flag.
void Flags() {
    Caption(L"FLAGS", 480, 214);
    const char* codes[] = {"en", "tr", "de", "fr", "es", "cs", "el", "pt"};
    for (int i = 0; i < 9; ++i) {
        const FlagPattern flag = i < 8 ? LanguageAt(LanguageIndexFromCode(codes[i])).flag : FlagPattern{};
        DrawFlag(flag, {480.f + i * 28, 240, 20, 14}); // as in the toggle and list
        DrawFlag(flag, {480.f + i * 52, 264, 46, 32}); // large, to inspect
    }
}

void Text() {
    Caption(L"TEXT", 24, 320);
    float y = 340;
    const struct {
        const wchar_t* family;
        float size;
        bool bold;
    } styles[] = {{L"PT Sans", 11, true},     {L"PT Sans", 12, false}, {L"PT Sans", 13, false},
                  {L"PT Sans", 15, true},     {L"PT Sans", 19, true},  {L"Quattrocento", 23, true},
                  {L"Quattrocento", 30, true}};
    for (const auto& s : styles) {
        wchar_t line[96];
        swprintf(line, 96, L"%ls %g%ls \u00b7 12.5 MB/s", s.family, double(s.size), s.bold ? L" bold" : L"");
        canvas::TextSize size = canvas::MeasureText(line, s.family, s.size, s.bold);
        canvas::DrawTextAt(line, s.family, s.size, s.bold, kText, {24, y});
        // The measured box, faintly: it should hug the drawn text.
        canvas::OutlineRoundRect({24, y, size.width, size.height}, 0, 0x30FFFFFF, 1);
        y += size.height + 4;
    }

    // Text in a box: three alignments, vertical centring, ellipsis, no wrap.
    const float bx = 480;
    const Align aligns[] = {Align::Near, Align::Center, Align::Far};
    for (int i = 0; i < 3; ++i) {
        RectF box = {bx, 340.f + i * 30, 220, 24};
        canvas::FillRect(box, 0x18FFFFFF);
        canvas::DrawTextInBox(L"Version 1.4.2", L"PT Sans", 12, false, 0xFF9A9486, box, aligns[i]);
    }
    RectF narrow = {bx, 430, 150, 26};
    canvas::FillRect(narrow, 0x18FFFFFF);
    canvas::DrawTextInBox(L"Downloading the new game files, please wait", L"PT Sans", 15, true, 0xFFFFFFFF,
                          narrow, Align::Near);
    RectF title = {bx, 462, 220, 40};
    canvas::FillRect(title, 0x18FFFFFF);
    canvas::DrawTextInBox(L"Winter of the Ember Crown", L"Quattrocento", 30, true, 0xFFFFF4DC, title,
                          Align::Near);

    // A line of text set on a baseline by its ascent ratio.
    const float baseline = 520, size = 13;
    canvas::DrawLine({bx, baseline}, {bx + 220, baseline}, 0x80E0453A, 1);
    canvas::DrawTextAt(L"Baseline sits under these letters", L"PT Sans", size, false, kDim,
                       {bx, baseline - size * canvas::AscentRatio(L"PT Sans")});
    // Greek, which the launcher's fonts lack, in the system family.
    canvas::DrawTextInBox(L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", L"Segoe UI", 13, true, kPale,
                          {bx, 530, 118, 24}, Align::Near);
}

void Pictures(canvas::Image banner) {
    Caption(L"PICTURES", 730, 320);
    if (!banner) {
        canvas::DrawTextInBox(L"(picture did not decode)", L"PT Sans", 12, false, 0xFFFF8B80,
                              {730, 340, 200, 20}, Align::Near);
        return;
    }
    canvas::DrawImage(banner, {730, 340, 96, 48}); // stretched 1.5 times
    canvas::DrawImage(banner, {836, 340, 24, 48}); // squeezed sideways
    if (g_res.logo) {
        // Downscaled about nine times, with its transparent edges.
        const float w = 64, h = w * canvas::ImageHeight(g_res.logo) / canvas::ImageWidth(g_res.logo);
        canvas::DrawImage(g_res.logo, {866, 364 - h / 2, w, h});
    }
    // The banner panel: cover-scaled into a rounded clip, with a left shade.
    const RectF panel = {730, 400, 200, 120};
    canvas::PushClipRoundRect(panel, 22);
    canvas::DrawImageCover(banner, panel);
    const GradientStop shade[] = {{0, 0xEC0A0503}, {0.55f, 0xC40A0503}, {1, 0x000A0503}};
    canvas::FillRectLinear(panel, {729, 0}, {931, 0}, shade, 3);
    canvas::PopClip();
    canvas::OutlineRoundRect(panel, 22, 0x73FECE58, 1);
    canvas::DrawTextInBox(L"Patch notes", L"Quattrocento", 18, true, 0xFFFFF4DC, {748, 410, 160, 30},
                          Align::Near);
}

bool DrawSheet(float scale, canvas::Image banner, const std::wstring& path) {
    const int width = int(kLogicalWidth * scale), height = int(kLogicalHeight * scale);
    canvas::BeginFrame({}, width, height, scale, DrawStaticLayer);
    Shapes();
    Icons();
    Gradients();
    Radial();
    Flags();
    Text();
    Pictures(banner);
    canvas::EndFrame();
    bool saved = canvas::SaveBackBufferPng(path);
    fwprintf(stderr, L"%ls: %dx%d at scale %.2f%ls\n", path.c_str(), width, height, double(scale),
             saved ? L"" : L" (not saved)");
    return saved;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || argc > 3) {
        fwprintf(stderr, L"usage: canvas_demo <sheet-at-1.0.png> [<sheet-at-1.5.png>]\n");
        return 2;
    }
    if (!canvas::StartGraphics()) {
        fwprintf(stderr, L"GDI+ did not start\n");
        return 1;
    }
    const std::wstring res = ProgramFolder() + L"launcher-res\\";
    for (const wchar_t* file : {L"PTSans-Regular.ttf", L"PTSans-Bold.ttf", L"Quattrocento-Bold.ttf"})
        fwprintf(stderr, L"%ls: %ls\n", file,
                 canvas::AddFontFile(res + file) ? L"loaded" : L"missing, falling back");

    g_res.background = LoadPicture(res, L"bg.jpg");
    g_res.logo = LoadPicture(res, L"logo.png");
    g_res.globe = LoadPicture(res, L"ic_globe.png");
    g_res.discordHover = LoadPicture(res, L"ic_discord_hover.png");
    canvas::Image banner = canvas::DecodeImage(MakeBanner());
    bool ok = DrawSheet(1.0f, banner, argv[1]);
    if (argc == 3) ok = DrawSheet(1.5f, banner, argv[2]) && ok;
    canvas::FreeImage(banner);
    for (canvas::Image image : {g_res.background, g_res.logo, g_res.globe, g_res.discordHover})
        canvas::FreeImage(image);

    const int failures = canvas::FailedGraphicsCalls();
    if (failures) fwprintf(stderr, L"%d GDI+ calls failed\n", failures);
    canvas::StopGraphics();
    return ok && failures == 0 ? 0 : 1;
}
