// The settings panel's state and actions; see settings_panel.h.
#include "settings/settings_panel.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "core/user_data.h"
#include "platform/files.h"
#include "platform/window.h"
#include "settings/discord_voice.h"
#include "settings/display_modes.h"
#include "settings/download_limit.h"
#include "settings/game_config.h"

#include <algorithm>

bool g_settingsPanelOpen = false;
SettingsTab g_settingsTab = SettingsTab::Display;
bool g_settingsFileNotRewritten = false;

void OpenGameSettings() {
    EnumerateDisplayModes();
    const GameConfigText file = ReadGameConfigText();
    g_settingsFileNotRewritten = file.problem != ConfigProblem::None;
    GameSettings settings = GameSettingsFromConfig(ParseGameConfig(file.text), &g_displayModes);
    const std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    LoadDiscordAndVoice(userData, &settings);
    settings.downloadSpeedLimit = ReadDownloadSpeedLimit(userData);
    g_savedSettings = settings;
    g_editedSettings = settings;
    g_settingsTab = SettingsTab::Display;
    g_settingsPanelOpen = true;
}

// A problem with the content is reported before the attributes are looked at. When GetFileInfo
// fails, as for a path with no file yet, nothing is refused, so a first karnis.cfg can be created.
// The caller tests the first character, so the result must not be null.
const wchar_t* GameConfigRefusal(const GameConfigText& previous, const std::wstring& path) {
    switch (previous.problem) {
    case ConfigProblem::None:
        break;
    case ConfigProblem::Unreadable:
        return L"karnis.cfg illisible : rien n'est écrit";
    case ConfigProblem::TooLarge:
        return L"karnis.cfg trop grand (plus de 16 Mio) : rien n'est écrit";
    case ConfigProblem::NotText:
        return L"karnis.cfg n'est pas du texte d'un octet par caractère : rien n'est écrit";
    }
    plat::FileInfo info;
    if (plat::GetFileInfo(path, &info) && (info.attributes & plat::kAttrReadOnly) != 0)
        return L"karnis.cfg en lecture seule : rien n'est écrit";
    return L"";
}

bool ApplyGameSettings() {
    const GameConfigText previous = ReadGameConfigText();
    const std::wstring path = GameConfigPath();
    const wchar_t* refusal = GameConfigRefusal(previous, path);
    if (*refusal) WriteLog(refusal);
    if (previous.problem != ConfigProblem::None) g_settingsFileNotRewritten = true;
    const bool written =
        !*refusal && ReplaceFileSafely(path, GameConfigBytes(previous, g_editedSettings, g_displayModes));
    // The download limit is the launcher's, not the game's: a karnis.cfg the
    // launcher may not rewrite (which the player may not be able to mend from
    // here) must not keep it from being changed.
    const std::wstring userData = ResolveUserDataFolder(g_launcher.gameFolder);
    SaveDownloadSpeedLimit(userData, g_editedSettings.downloadSpeedLimit);
    if (!written) {
        const wchar_t* text = MainString(MainText::CannotWrite);
        plat::ShowWarning(g_launcher.mainWindow, *text ? text : L"écriture impossible", L"Arvenhal");
        return false;
    }
    SaveDiscordAndVoice(userData, g_editedSettings);
    WriteLog(L"paramètres du jeu enregistrés");
    return true;
}

void RevertGameSettings() {
    g_editedSettings = g_savedSettings;
    g_settingsPanelOpen = false;
}

namespace {

// Moves a stepper's field by `delta` within its bounds: at most the
// maximum, then at least the minimum (with no display modes, a size steps to
// automatic).
void Step(int32_t GameSettings::*target, int32_t delta) {
    const SettingDescriptor* setting = SettingFor(target);
    if (setting == nullptr || setting->control != SettingControl::Stepper) return;
    int32_t& v = g_editedSettings.*target;
    // Worked out in 64 bits so that the sum cannot overflow before it is clamped. With three
    // display modes, a size of 9 stepped by -1 gives 8, which the maximum brings down to 3.
    const int64_t max =
        setting->max == kModeCountBound ? static_cast<int64_t>(g_displayModes.size()) : setting->max;
    const int64_t stepped = std::min<int64_t>(int64_t{v} + delta, max);
    v = static_cast<int32_t>(std::max<int64_t>(stepped, setting->min));
}

} // namespace

SettingsClick ClickSettingsRow(SettingsAction row) {
    switch (row.kind) {
    case SettingsRowKind::SelectTab:
        g_settingsTab = static_cast<SettingsTab>(row.value);
        break;
    case SettingsRowKind::Close:
    case SettingsRowKind::Cancel:
        RevertGameSettings();
        break;
    case SettingsRowKind::ResetDefaults:
        g_editedSettings = kResetSettings;
        break;
    case SettingsRowKind::Apply: {
        const bool applied = ApplyGameSettings();
        // The download limit is in force from now on either way (app/ hands
        // it to the downloads from the saved copy): Cancel keeps it.
        g_savedSettings.downloadSpeedLimit = g_editedSettings.downloadSpeedLimit;
        if (!applied) break; // the warning was shown; the other edits stay
        g_savedSettings = g_editedSettings;
        g_settingsPanelOpen = false;
        return SettingsClick::Applied;
    }
    case SettingsRowKind::SetValue:
        if (row.target) g_editedSettings.*row.target = row.value;
        break;
    case SettingsRowKind::Step:
        if (row.target) Step(row.target, row.value);
        break;
    case SettingsRowKind::ApplyPreset:
        if (row.value >= 0 && row.value <= 2)
            ApplyQualityPreset(static_cast<QualityPreset>(row.value), &g_editedSettings);
        break;
    }
    return SettingsClick::Handled;
}
