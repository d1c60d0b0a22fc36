// Patch notes: finding, reading and parsing them, and their dismissal; see
// patch_notes.h. The panel that shows them is patch_notes_panel.cpp.
#include "render/patch_notes.h"

#include "build_config.h"
#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/text.h"
#include "core/user_data.h"
#include "platform/files.h"

namespace {

// Holds the one loaded set of notes and owns its banner, so LoadPatchNotes must free the old image
// before it overwrites this.
PatchNotes g_notes;

// A small text file read whole: missing, empty or over 65,535 bytes gives
// nothing; a UTF-8 BOM is dropped.
std::string ReadSmallText(const std::wstring& path) {
    std::string bytes;
    if (!ReadWholeFile(path, 65535, &bytes)) return {};
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return bytes;
}

canvas::Image LoadBanner(const std::wstring& path) {
    std::string bytes;
    // A missing, empty or over-large banner gives an empty image, and the panel then paints a
    // plain fill instead.
    if (!ReadWholeFile(path, 8388607, &bytes) || bytes.empty()) return {};
    return canvas::DecodeImage(bytes);
}

} // namespace

PatchNotes ParsePatchNotes(std::string_view bytes, std::wstring_view linkPrefix) {
    std::vector<std::wstring> lines;
    for (std::string_view line : SplitLines(bytes))
        lines.push_back(WideFromUtf8(WithoutCarriageReturn(line)));
    PatchNotes notes;
    // Guards the fixed indices 0 to 4 below. The sixth line may be empty: such a file keeps its
    // title and has no items.
    if (lines.size() <= 5) return notes;
    notes.identifier = lines[0];
    notes.tag = lines[1];
    notes.title = lines[2];
    notes.linkLabel = lines[3];
    if (lines[4].size() >= linkPrefix.size() && std::wstring_view(lines[4]).starts_with(linkPrefix))
        notes.linkTarget = lines[4];
    // The cap counts accepted items, not lines, so a skipped line takes up no place.
    for (size_t i = 5; i < lines.size() && notes.items.size() < 4; ++i) {
        // Only the first bar splits, so "B|two|bars" gives head "B" and text "two|bars". A line
        // without a bar is skipped, while "|text" is kept with an empty head.
        size_t bar = lines[i].find(L'|');
        if (lines[i].empty() || bar == std::wstring::npos) continue;
        notes.items.push_back({lines[i].substr(0, bar), lines[i].substr(bar + 1)});
    }
    return notes;
}

void LoadPatchNotes(const char* languageCode) {
    // The game folder must already end in a backslash, as none is added here.
    std::wstring folder = g_launcher.gameFolder + L"patchnotes\\";
    std::string text = ReadSmallText(folder + WideFromAscii(languageCode) + L".txt");
    // The fallback looks only at whether text was read. A language file with too few lines does
    // not lead to English; it gives no notes.
    if (text.empty()) text = ReadSmallText(folder + L"en.txt");
    PatchNotes notes = ParsePatchNotes(text, ARVENHAL_NOTES_LINK_PREFIX);
    if (!notes.title.empty()) notes.banner = LoadBanner(folder + L"banner.jpg");
    if (g_notes.banner) canvas::FreeImage(g_notes.banner);
    g_notes = notes;

    g_notes.hidden = false;
    std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    if (!userData.empty() && !g_notes.identifier.empty()) {
        std::string dismissed = ReadSmallText(userData + L"\\notes.cfg");
        // DismissPatchNotes ends the file with CR LF, so "en-1\r\n" must be cut to "en-1" before
        // the comparison.
        while (!dismissed.empty() && (dismissed.back() == '\r' || dismissed.back() == '\n'))
            dismissed.pop_back();
        g_notes.hidden = WideFromUtf8(dismissed) == g_notes.identifier;
    }
}

void DismissPatchNotes() {
    // Set before the early return, so the panel also goes away when there is no folder or
    // identifier to remember it by.
    g_notes.hidden = true;
    std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    if (userData.empty() || g_notes.identifier.empty()) return;
    WriteSmallFile(userData + L"\\notes.cfg", Utf8FromWide(g_notes.identifier) + "\r\n");
}

const PatchNotes& CurrentPatchNotes() {
    return g_notes;
}
const std::wstring& PatchNotesLinkTarget() {
    return g_notes.linkTarget;
}
bool PatchNotesShown() {
    return !g_notes.title.empty() && !g_notes.hidden;
}
