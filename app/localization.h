// The thirteen UI languages: their table, the text slots, the current
// language, how it is chosen at start and stored in lang.cfg. The log is not
// localised; it is always French.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kLanguageCount = 13;
constexpr int kMainStringCount = 50;
constexpr int kSettingsStringCount = 67;
constexpr int kFrenchLanguage = 11;

// The text tables (resources/strings.cpp). Every entry is filled.
extern const wchar_t* const kMainStrings[kLanguageCount][kMainStringCount];           // [language][slot]
extern const wchar_t* const kSettingsStrings[kLanguageCount * kSettingsStringCount];  // language * 67 + slot

struct LanguageDescriptor {
    const char* code;                // two lower-case ASCII letters
    const wchar_t* name;             // the language's name in itself, for the language list
    uint16_t windowsPrimaryId;       // PRIMARYLANGID of the Windows UI language that maps to it
};
extern const LanguageDescriptor kLanguages[kLanguageCount];  // en, tr, de, ro, pl, es, pt, hu, cs, it, ru, fr, el

// Index of an exactly two-byte, case-sensitive code; -1 for anything else.
int LanguageIndexFromCode(std::string_view code);

// The current language's text of a slot (French when an entry is missing).
const wchar_t* MainString(int slot);
const wchar_t* SettingsString(int slot);

// The language to start with: lang.cfg in the user data folder (a UTF-8 BOM
// is skipped, 2 bytes are looked up), else the Windows UI language's primary
// id, else French.
int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage);

// Writes the current language's code and CR LF to lang.cfg in the user data
// folder; does nothing when there is none, ignores failures.
void SaveLanguage();

// The player picked a language in the list: a new one is made current, saved,
// logged ("langue : de") and its patch notes are loaded. The caller closes the
// list and repaints.
void ChangeLanguage(int index);
