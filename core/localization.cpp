// Language table, lookup and choice; see localization.h.
#include "core/localization.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/user_data.h"

const LanguageDescriptor kLanguages[kLanguageCount] = {
    {"en", L"English", 0x09},   {"tr", L"Türkçe", 0x1f},  {"de", L"Deutsch", 0x07},
    {"ro", L"Română", 0x18},    {"pl", L"Polski", 0x15},  {"es", L"Español", 0x0a},
    {"pt", L"Português", 0x16}, {"hu", L"Magyar", 0x0e},  {"cs", L"Čeština", 0x05},
    {"it", L"Italiano", 0x10},  {"ru", L"Русский", 0x19}, {"fr", L"Français", 0x0c},
    {"el", L"Ελληνικά", 0x08},
};

int LanguageIndexFromCode(std::string_view code) {
    if (code.size() != 2) return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == kLanguages[i].code) return i;
    return -1;
}

namespace {
int ValidLanguage(int language) {
    return (language >= 0 && language < kLanguageCount) ? language : kFrenchLanguage;
}
} // namespace

int CurrentLanguage() {
    return ValidLanguage(g_launcher.language);
}
const char* CurrentLanguageCode() {
    return kLanguages[CurrentLanguage()].code;
}

const wchar_t* MainStringIn(int language, MainText slot) {
    const int s = static_cast<int>(slot);
    if (s < 0 || s >= kMainStringCount) return L"";
    const wchar_t* text = kMainStrings[ValidLanguage(language)][s];
    return text ? text : kMainStrings[kFrenchLanguage][s];
}

const wchar_t* MainString(MainText slot) {
    return MainStringIn(CurrentLanguage(), slot);
}

const wchar_t* SettingsString(SettingsText slot) {
    const int s = static_cast<int>(slot);
    if (s < 0 || s >= kSettingsStringCount) return L"";
    const wchar_t* text = kSettingsStrings[CurrentLanguage() * kSettingsStringCount + s];
    return text ? text : kSettingsStrings[kFrenchLanguage * kSettingsStringCount + s];
}

namespace {

// The index of the plural form for `n` in the language.
size_t PluralCategory(uint64_t n, std::string_view code) {
    const uint64_t ten = n % 10, hundred = n % 100;
    const bool teen = hundred >= 12 && hundred <= 14;
    if (code == "pl") return n == 1 ? 0 : (ten >= 2 && ten <= 4 && !teen) ? 1 : 2;
    if (code == "ru") return (ten == 1 && hundred != 11) ? 0 : (ten >= 2 && ten <= 4 && !teen) ? 1 : 2;
    if (code == "cs") return n == 1 ? 0 : (n >= 2 && n <= 4) ? 1 : 2;
    if (code == "ro") return n == 1 ? 0 : (n == 0 || (hundred >= 1 && hundred <= 19)) ? 1 : 2;
    if (code == "fr") return n <= 1 ? 0 : 1;
    return n == 1 ? 0 : 1;
}

} // namespace

std::wstring_view PluralForm(std::wstring_view forms, uint64_t n, std::string_view languageCode) {
    size_t wanted = PluralCategory(n, languageCode);
    size_t start = 0;
    for (;;) {
        const size_t bar = forms.find(L'|', start);
        if (wanted == 0 || bar == std::wstring_view::npos) return forms.substr(start, bar - start);
        start = bar + 1;
        --wanted;
    }
}

int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage) {
    std::string content;
    if (!userDataFolder.empty()) ReadFilePrefix(userDataFolder + L"\\lang.cfg", 15, &content);
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    int index = LanguageIndexFromCode(std::string_view(content).substr(0, 2));
    if (index >= 0) return index;
    uint16_t primary = windowsUiLanguage & 0x3FF;
    for (const LanguageDescriptor& lang : kLanguages)
        if (lang.windowsPrimaryId == primary) return LanguageIndexFromCode(lang.code);
    return kFrenchLanguage;
}

void SaveLanguage() {
    std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    if (folder.empty()) return;
    WriteSmallFile(folder + L"\\lang.cfg", std::string(CurrentLanguageCode()) + "\r\n");
}
