// Patch notes loading, dismissal and the panel; see patch_notes.h.
#include "render/patch_notes.h"

#include "app/launcher_state.h"
#include "app/file_util.h"
#include "app/text.h"
#include "app/user_data.h"
#include "app/window_input.h"
#include "build_config.h"
#include "platform/platform.h"
#include "render/hit_regions.h"
#include "render/text_primitives.h"

namespace {

PatchNotes g_notes;

// A small text file read whole: missing, empty or over 65,535 bytes gives
// nothing; a UTF-8 BOM is dropped.
std::string ReadSmallText(const std::wstring& path) {
    plat::FileInfo info;
    if (!plat::GetFileInfo(path, &info) || info.size == 0 || info.size > 65535) return {};
    std::string bytes;
    if (!ReadFilePrefix(path, static_cast<size_t>(info.size), &bytes) || bytes.size() != info.size) return {};
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return bytes;
}

canvas::Image LoadBanner(const std::wstring& path) {
    plat::FileInfo info;
    if (!plat::GetFileInfo(path, &info) || info.size < 1 || info.size > 8388607) return nullptr;
    std::string bytes;
    if (!ReadFilePrefix(path, static_cast<size_t>(info.size), &bytes) || bytes.size() != info.size) return nullptr;
    return canvas::DecodeImage(bytes);
}

} // namespace

PatchNotes ParsePatchNotes(std::string_view bytes, std::wstring_view linkPrefix) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string_view line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(WideFromUtf8(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    PatchNotes notes;
    if (lines.size() <= 5) return notes;
    notes.identifier = lines[0];
    notes.tag = lines[1];
    notes.title = lines[2];
    notes.linkLabel = lines[3];
    if (lines[4].size() >= linkPrefix.size() && std::wstring_view(lines[4]).starts_with(linkPrefix))
        notes.linkTarget = lines[4];
    for (size_t i = 5; i < lines.size() && notes.items.size() < 4; ++i) {
        size_t bar = lines[i].find(L'|');
        if (lines[i].empty() || bar == std::wstring::npos) continue;
        notes.items.push_back({lines[i].substr(0, bar), lines[i].substr(bar + 1)});
    }
    return notes;
}

void LoadPatchNotes(const char* languageCode) {
    std::wstring folder = g_launcher.gameFolder + L"patchnotes\\";
    std::string text = ReadSmallText(folder + WideFromAscii(languageCode) + L".txt");
    if (text.empty()) text = ReadSmallText(folder + L"en.txt");
    PatchNotes notes = ParsePatchNotes(text, ARVENHAL_NOTES_LINK_PREFIX);
    if (!notes.title.empty()) notes.banner = LoadBanner(folder + L"banner.jpg");
    if (g_notes.banner) canvas::FreeImage(g_notes.banner);
    g_notes = notes;

    g_notes.hidden = false;
    std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    if (!userData.empty() && !g_notes.identifier.empty()) {
        std::string dismissed = ReadSmallText(userData + L"\\notes.cfg");
        while (!dismissed.empty() && (dismissed.back() == '\r' || dismissed.back() == '\n')) dismissed.pop_back();
        g_notes.hidden = WideFromUtf8(dismissed) == g_notes.identifier;
    }
}

void DismissPatchNotes() {
    g_notes.hidden = true;
    std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    if (userData.empty() || g_notes.identifier.empty()) return;
    WriteSmallFile(userData + L"\\notes.cfg", Utf8FromWide(g_notes.identifier) + "\r\n");
}

const PatchNotes& CurrentPatchNotes() { return g_notes; }
const std::wstring& PatchNotesLinkTarget() { return g_notes.linkTarget; }
bool PatchNotesShown() { return !g_notes.title.empty() && !g_notes.hidden; }

void DrawPatchNotesPanel() {
    const float shadow[6][5] = {{88, 72, 784, 306, 34}, {90, 74, 780, 302, 32}, {92, 76, 776, 298, 30},
                                {94, 78, 772, 294, 28}, {96, 80, 768, 290, 26}, {98, 82, 764, 286, 24}};
    for (const auto& s : shadow) canvas::FillRoundRect({s[0], s[1], s[2], s[3]}, s[4], 0x10000000);
    const canvas::RectF panel{100, 76, 760, 282};
    canvas::PushClipRoundRect(panel, 22);
    if (g_notes.banner) {
        canvas::DrawImageCover(g_notes.banner, panel);
    } else {
        canvas::FillRect(panel, 0xEB1A0E08);
    }
    const canvas::GradientStop shade[] = {{0, 0xEC0A0503}, {0.55f, 0xC40A0503}, {1, 0x000A0503}};
    // The gradient ends transparent at x = 723.2; filling beyond it would
    // start the tiled gradient over at full dark across the banner.
    canvas::FillRectLinear({panel.x, panel.y, 723.2f - panel.x, panel.height}, {99, 0}, {723.2f, 0}, shade, 3);
    canvas::PopClip();
    canvas::OutlineRoundRect(panel, 22, 0x73FECE58, 1);

    // Close button.
    bool closeHovered = g_ui.hovered == kNotesClose;
    g_hitRegions[kNotesClose] = {820, 88, 28, 28};
    canvas::FillEllipse({820, 88, 28, 28}, closeHovered ? 0xC80E0805 : 0x960E0805);
    canvas::OutlineEllipse({820, 88, 28, 28}, closeHovered ? 0xDCFECE58 : 0x78FECE58, 1);
    uint32_t cross = closeHovered ? 0xFFFFE6A0 : 0xE6F3E6C4;
    canvas::DrawLine({829.5f, 97.5f}, {838.5f, 106.5f}, cross, 1.4f);
    canvas::DrawLine({829.5f, 106.5f}, {838.5f, 97.5f}, cross, 1.4f);

    const wchar_t* sans = FontFamilyFor(kSans);
    float x = 130;
    for (wchar_t c : g_notes.tag) {
        std::wstring one(1, c);
        if (c == L' ') {
            x += 6.52f;
            continue;
        }
        canvas::DrawTextAt(one, sans, 11, true, 0xFFFFE6A0, {x, 102});
        x += canvas::MeasureText(one, sans, 11, true).width + 3;
    }
    canvas::DrawTextInBox(g_notes.title, FontFamilyFor(kSerif), 30, true, 0xFFFFF4DC, {130, 118, 520, 40},
                          canvas::Align::Near);

    for (size_t k = 0; k < g_notes.items.size(); ++k) {
        float y = 170 + 22.0f * static_cast<float>(k);
        const canvas::PointF diamond[] = {{133, y + 5}, {136, y + 8}, {133, y + 11}, {130, y + 8}};
        canvas::FillPolygon(diamond, 4, 0xFFFFE6A0);
        const PatchNoteItem& item = g_notes.items[k];
        float wh = canvas::MeasureText(item.head, sans, 13, true).width;
        canvas::DrawTextAt(item.head, sans, 13, true, 0xFFFFFFFF, {144, y});
        canvas::DrawTextInBox(L" · " + item.text, sans, 13, false, 0xFFE7D9B8, {144 + wh, y - 3, 470 - wh, 22},
                              canvas::Align::Near);
    }

    if (!g_notes.linkLabel.empty() && !g_notes.linkTarget.empty()) {
        float yl = 170 + 22.0f * static_cast<float>(g_notes.items.size()) + 8;
        float wl = canvas::MeasureText(g_notes.linkLabel, sans, 12, false).width;
        canvas::RectF pill{130, yl, wl + 30, 26};
        g_hitRegions[kNotesLink] = {pill.x, pill.y, pill.width, pill.height};
        if (g_ui.hovered == kNotesLink) canvas::FillRoundRect(pill, 13, 0x28FECE58);
        canvas::OutlineRoundRect(pill, 13, 0xFFFFE6A0, 1);
        canvas::DrawTextInBox(g_notes.linkLabel, sans, 12, false, 0xFFFFE6A0, pill, canvas::Align::Center);
    }
}
