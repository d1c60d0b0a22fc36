// Language table, lookup and choice; see localization.h.
#include "core/localization.h"

#include "core/file_util.h"
#include "core/launcher_state.h"
#include "core/user_data.h"

int LanguageIndexFromCode(std::string_view code) {
    if (code.size() != 2) return -1;
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == kLanguages[i].code) return i;
    return -1;
}

namespace {
// Each lookup by language index goes through this check, so a bad g_launcher.language shows French
// instead of reading outside kLanguages.
int ValidLanguage(int language) {
    return (language >= 0 && language < kLanguageCount) ? language : kFallbackLanguage;
}
} // namespace

int CurrentLanguage() {
    return ValidLanguage(g_launcher.language);
}
const char* CurrentLanguageCode() {
    return kLanguages[CurrentLanguage()].code;
}
const LanguageDescriptor& LanguageAt(int language) {
    return kLanguages[ValidLanguage(language)];
}

const wchar_t* MainStringIn(int language, MainText slot) {
    const int s = static_cast<int>(slot);
    // The table's operator[] does not check its index, so a slot out of range has to be stopped
    // here.
    if (s < 0 || s >= kMainStringCount) return L"";
    const wchar_t* text = LanguageAt(language).texts->main[slot];
    // The French entry is returned without a further test, so the French table must be complete.
    return text ? text : kLanguages[kFallbackLanguage].texts->main[slot];
}

const wchar_t* MainString(MainText slot) {
    return MainStringIn(CurrentLanguage(), slot);
}

const wchar_t* SettingsString(SettingsText slot) {
    const int s = static_cast<int>(slot);
    if (s < 0 || s >= kSettingsStringCount) return L"";
    const wchar_t* text = LanguageAt(CurrentLanguage()).texts->settings[slot];
    return text ? text : kLanguages[kFallbackLanguage].texts->settings[slot];
}

namespace {

// The index of the plural form for `n` by the rule.
size_t PluralCategory(uint64_t n, PluralRule rule) {
    const uint64_t ten = n % 10, hundred = n % 100;
    // These numbers end in 2 to 4 but take the last form: in Polish 22 gives form 1, while 112 has
    // hundred = 12 and gives form 2.
    const bool teen = hundred >= 12 && hundred <= 14;
    switch (rule) {
    case PluralRule::Polish:
        return n == 1 ? 0 : (ten >= 2 && ten <= 4 && !teen) ? 1 : 2;
    case PluralRule::Russian:
        // 21 gives form 0, but 111 has hundred = 11 and falls through to form 2.
        return (ten == 1 && hundred != 11) ? 0 : (ten >= 2 && ten <= 4 && !teen) ? 1 : 2;
    case PluralRule::Czech:
        return n == 1 ? 0 : (n >= 2 && n <= 4) ? 1 : 2;
    case PluralRule::Romanian:
        // 101 gives form 1 because its last two digits are 01, and 120 gives form 2.
        return n == 1 ? 0 : (n == 0 || (hundred >= 1 && hundred <= 19)) ? 1 : 2;
    case PluralRule::ZeroOneMore:
        return n <= 1 ? 0 : 1;
    case PluralRule::Unset:
    case PluralRule::OneOther:
        break;
    }
    return n == 1 ? 0 : 1;
}

} // namespace

std::wstring_view PluralForm(std::wstring_view forms, uint64_t n, PluralRule rule) {
    size_t wanted = PluralCategory(n, rule);
    size_t start = 0;
    for (;;) {
        const size_t bar = forms.find(L'|', start);
        // Without a further bar the count is npos minus start, which substr cuts at the end of the
        // text. For "a|b|c" and category 2 two bars are skipped and "c" is returned; "a|b" stops
        // at "b".
        if (wanted == 0 || bar == std::wstring_view::npos) return forms.substr(start, bar - start);
        start = bar + 1;
        --wanted;
    }
}

int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage) {
    std::string content;
    // The result can be ignored: a failed read leaves content empty, the lookup then gives -1 and
    // the Windows language decides. The 15 bytes leave room for a BOM and the code.
    if (!userDataFolder.empty()) ReadFilePrefix(userDataFolder + L"\\lang.cfg", 15, &content);
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    int index = LanguageIndexFromCode(std::string_view(content).substr(0, 2));
    if (index >= 0) return index;
    // The low ten bits of a Windows language id hold the primary language, so 0x040C and 0x0C0C
    // both give 0x0C whatever the region.
    uint16_t primary = windowsUiLanguage & 0x3FF;
    for (const LanguageDescriptor& lang : kLanguages)
        if (lang.windowsPrimaryId == primary) return static_cast<int>(lang.language);
    return kFallbackLanguage;
}

void SaveLanguage() {
    std::wstring folder = ResolveUserDataFolder(g_launcher.gameFolder);
    if (folder.empty()) return;
    // The code is stored, not the index, so a saved choice survives a change in the order of
    // Language.
    WriteSmallFile(folder + L"\\lang.cfg", std::string(CurrentLanguageCode()) + "\r\n");
}
