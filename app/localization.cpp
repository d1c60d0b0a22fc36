// Language table, lookup and choice; see localization.h.
#include "app/localization.h"

#include "app/file_util.h"
#include "app/launcher_state.h"
#include "app/log.h"
#include "app/text.h"
#include "app/user_data.h"
#include "render/patch_notes.h"

// A language's position here is its index everywhere: in g_launcher.language, in the rows of both
// text tables and in kFrenchLanguage, so "fr" must stay at 11.
const LanguageDescriptor kLanguages[kLanguageCount] = {
    {"en", L"English", 0x09},   {"tr", L"Türkçe", 0x1f},   {"de", L"Deutsch", 0x07},    {"ro", L"Română", 0x18},
    {"pl", L"Polski", 0x15},    {"es", L"Español", 0x0a},  {"pt", L"Português", 0x16},  {"hu", L"Magyar", 0x0e},
    {"cs", L"Čeština", 0x05},   {"it", L"Italiano", 0x10}, {"ru", L"Русский", 0x19},    {"fr", L"Français", 0x0c},
    {"el", L"Ελληνικά", 0x08},
};

int LanguageIndexFromCode(std::string_view code) {
    if (code.size() != 2) return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == kLanguages[i].code) return i;
    return -1;
}

namespace {
// An index outside the table reads as French, so the lookups below cannot leave their tables.
int CurrentLanguage() {
    int l = g_launcher.language;
    return (l >= 0 && l < kLanguageCount) ? l : kFrenchLanguage;
}
} // namespace

const wchar_t* MainString(int slot) {
    if (slot < 0 || slot >= kMainStringCount) return L"";
    const wchar_t* text = kMainStrings[CurrentLanguage()][slot];
    return text ? text : kMainStrings[kFrenchLanguage][slot];
}

const wchar_t* SettingsString(int slot) {
    if (slot < 0 || slot >= kSettingsStringCount) return L"";
    // This table is flat: slot 5 in German (index 2) is entry 2 * 67 + 5 = 139.
    const wchar_t* text = kSettingsStrings[CurrentLanguage() * kSettingsStringCount + slot];
    return text ? text : kSettingsStrings[kFrenchLanguage * kSettingsStringCount + slot];
}

int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage) {
    std::string content;
    // The result can be ignored: with no folder or a failed read, content is empty, no code
    // matches, and the Windows language decides.
    if (!userDataFolder.empty()) ReadFilePrefix(userDataFolder + L"\\lang.cfg", 15, &content);
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    // The cut drops the line end, so "de\r\n" gives "de" and index 2.
    int index = LanguageIndexFromCode(std::string_view(content).substr(0, 2));
    if (index >= 0) return index;
    // The low 10 bits hold the primary language and the rest the regional variant: 0x0407 and
    // 0x0C07 both give 0x07, German.
    uint16_t primary = windowsUiLanguage & 0x3FF;
    for (const LanguageDescriptor& lang : kLanguages)
        if (lang.windowsPrimaryId == primary) return LanguageIndexFromCode(lang.code);
    return kFrenchLanguage;
}

void SaveLanguage() {
    std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    if (folder.empty()) return;
    std::string content = std::string(kLanguages[CurrentLanguage()].code) + "\r\n";
    WriteSmallFile(folder + L"\\lang.cfg", content);
}

void ChangeLanguage(int index) {
    if (index < 0 || index >= kLanguageCount || index == g_launcher.language) return;
    // Must come before SaveLanguage, which reads the code to store through CurrentLanguage.
    g_launcher.language = index;
    SaveLanguage();
    WriteLog(L"langue : " + WideFromAscii(kLanguages[index].code));
    LoadPatchNotes(kLanguages[index].code);
}
