// The painter; see frame.h.
#include "render/frame.h"

#include "core/launcher_state.h"
#include "launch/launch_state.h"
#include "platform/canvas.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/hit_regions.h"
#include "render/main_screen.h"
#include "render/settings_panel_view.h"
#include "render/status_card.h"
#include "render/text_primitives.h"

#include <cmath>
#include <cstdlib>

namespace {

// Stays empty until LoadRenderResources fills it; before that DrawBackgroundLayer paints only the
// two shades.
canvas::Image g_background;
Ember g_embers[kEmberCount];
// Cleared by ResetEmbers, so that the next DrawEmbers respawns every ember and restarts the step
// clock.
bool g_embersReady = false;
float g_previousT = 0;

// Random values in the order x, size, vy, vx, life, phase (then y at the
// first initialisation). rand() is never seeded, so every run starts alike.
void Spawn(Ember& e, bool first) {
    e.x = static_cast<float>(std::rand() % 960);
    e.size = static_cast<float>(std::rand() % 200) / 100 + 0.6f;
    // Negative because y grows downwards and embers rise: 0.35 to 1.24 logical pixels per step.
    e.vy = -(static_cast<float>(std::rand() % 90) / 100 + 0.35f);
    e.vx = (static_cast<float>(std::rand() % 100) / 100 - 0.5f) * 0.4f;
    // Counted in the steps of DrawEmbers, 60 to a second: 400 to 899 is about 6.7 to 15 seconds.
    e.life = static_cast<float>(std::rand() % 500 + 400);
    e.phase = static_cast<float>(std::rand() % 600) / 100;
    e.age = 0;
    // The first spawn scatters embers over the whole height; later ones start 20 below the lower
    // edge and drift in.
    e.y = first ? static_cast<float>(std::rand() % 560) : 580;
}

} // namespace

void DrawBackgroundLayer() {
    if (g_background) canvas::DrawImage(g_background, {0, 0, 960, 560});
    // Both stops have the same colour and differ only in alpha, so the shade fades in without a
    // tint.
    const canvas::GradientStop bottom[] = {{0, 0x00140D09}, {1, 0xEB140D09}};
    canvas::FillRectLinear({0, 281, 960, 280}, {0, 280}, {0, 561}, bottom, 2);
    canvas::FillEllipseRadial({60, 40, 840, 470}, {480, 275}, 0x78140D09, 0x00140D09);
}

void LoadRenderResources() {
    canvas::StartGraphics();
    const std::wstring res = g_launcher.gameFolder + L"launcher-res\\";
    for (const wchar_t* font : {L"PTSans-Regular.ttf", L"PTSans-Bold.ttf", L"Quattrocento-Bold.ttf"})
        canvas::AddFontFile(res + font);
    ReadSerifCharacterMap(res + L"Quattrocento-Bold.ttf");
    g_background = LoadPicture(L"bg.jpg");
    LoadMainScreenPictures();
    LoadStatusCardPictures();
}

void DrawPlainFrame(plat::DeviceContext deviceContext, int width, int height) {
    canvas::FillPlain(deviceContext, width, height, kPlainFrameColor);
}

void ReleaseRenderResources() {
    canvas::StopGraphics();
}

const Ember* Embers() {
    return g_embers;
}
void ResetEmbers() {
    g_embersReady = false;
}

void DrawEmbers(float t) {
    if (!g_embersReady) {
        for (Ember& e : g_embers)
            Spawn(e, true);
        g_embersReady = true;
        // Makes the first dt zero, whatever t is by now.
        g_previousT = t;
    }
    // A 16 ms frame is 0.96 steps. The cap turns a one-second stall, 60 steps, into 4, so embers
    // do not leap.
    float dt = std::min((t - g_previousT) * 60, 4.0f);
    g_previousT = t;
    const float k = 1000 * t / 900;
    for (Ember& e : g_embers) {
        e.age += dt;
        e.y += e.vy * dt;
        e.x += (std::sin(e.phase + k) * 0.35f + e.vx) * dt;
        // Half a sine wave over the life: clear at birth, brightest halfway, clear again at the
        // end, so an ember that lives out its time vanishes smoothly.
        float f = std::sin(std::min(e.age / e.life, 1.0f) * 3.14159265f);
        uint32_t alpha = static_cast<uint32_t>(std::max(f, 0.0f) * 230);
        canvas::FillGlow({e.x, e.y}, e.size * 6, (alpha << 24) | 0xFFD278, 0x00FF781E);
        // Tested after drawing, so a respawned ember first shows in the next call.
        if (e.age > e.life || e.y < -20) Spawn(e, false);
    }
}

void DrawFrame(plat::DeviceContext deviceContext, int, int, const FrameInputs& in) {
    const UpdateStatus& status = in.status;
    const float t = in.t;
    const bool antiCheat = in.antiCheatPresent;
    const float scale = g_launcher.uiScale;
    // The size comes from the UI scale, not from the width and height parameters: 1.5 gives 1440 x
    // 840.
    const int w = static_cast<int>(960 * scale), h = static_cast<int>(560 * scale);
    // Must come before the drawing calls below, which record the regions anew.
    ResetHitRegions();
    canvas::BeginFrame(deviceContext, w, h, scale, DrawBackgroundLayer,
                       in.changesOnly ? canvas::Present::Changes : canvas::Present::Everything);

    DrawWindowButtons();
    DrawLanguageToggle();
    DrawHeader();
    DrawEmbers(t);
    const StatusCardModel model = BuildStatusCardModel(status, g_launch, antiCheat, t, in.downloadsPaused);
    DrawStatusCard(model, status, g_launch, antiCheat, t);
    const CardGeometry card = CardGeometryFor(g_launch);
    DrawPlayButton(status, card.top, card.height, t);
    DrawBottomBar();
    DrawLinkButtons(t);
    DrawServerStatus(status);
    DrawVersion(status);
    // The list and then the panel are painted last, over the rest; HitTest asks them in the
    // reverse order, topmost first.
    DrawLanguageList();
    DrawSettingsPanel();
    canvas::EndFrame();
}
