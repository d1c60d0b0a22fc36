/*
 * Checks how the launcher picks, saves and applies its language, which is held as an index (0
 * English, 2 German, 11 French). The tests that use lang.cfg call Arrange first for a fresh fake
 * system and launcher state; the lookup and plural tests use no files and skip it. Text lookup and
 * SaveLanguage both take the language from the global g_launcher, and the lookup test leaves it at
 * 99, so a test that depends on it must set its own.
 */
#include "core/localization.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

// Has no trailing backslash, as the tests append "\lang.cfg". It must equal the LOCALAPPDATA value
// in Arrange plus "\Arvenhal", where SaveLanguage is expected to write.
const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

void Arrange() {
    fake::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(kUser);
    g_launcher = LauncherState{};
    g_launcher.gameFolder = L"C:\\Games\\Arvenhal\\";
}

std::string ReadFile(const std::wstring& path) {
    std::string bytes;
    fake::GetFile(path, &bytes);
    return bytes;
}

} // namespace

// Matching is exact in case and length: "DE", a lone "e" and the longer "deu" all give -1.
TEST(Localization, LanguageIndexFromCode) {
    EXPECT_EQ(LanguageIndexFromCode("en"), 0);
    EXPECT_EQ(LanguageIndexFromCode("fr"), 11);
    EXPECT_EQ(LanguageIndexFromCode("el"), 12);
    EXPECT_EQ(LanguageIndexFromCode("DE"), -1);
    EXPECT_EQ(LanguageIndexFromCode("e"), -1);
    EXPECT_EQ(LanguageIndexFromCode("deu"), -1);
}

// A usable lang.cfg wins over the Windows language id, and French remains when neither matches.
// The low ten bits of an id hold the primary language, so 0x0809 reduces to 0x09, English,
// whatever the region. After an optional BOM the first two bytes decide: the long "pl" row gives
// 4, though LanguageIndexFromCode takes only whole two-letter codes.
TEST(Localization, ChoiceAtStart) {
    struct Case {
        const char* langCfg; // null: no file
        uint16_t windowsUi;
        int expected;
    } cases[] = {
        {"de\r\n", 0x0409, 2},
        {"\xEF\xBB\xBFit", 0x0409, 9},
        {"DE", 0x0409, 0},            // no match: English Windows
        {"e", 0x0c0c, 11},            // 1 byte: French (Canada) through 0x0c
        {nullptr, 0x0809, 0},         // English (United Kingdom)
        {nullptr, 0x0411, 11},        // Japanese: French as the last resort
        {"", 0x0419, 10},             // empty file: Russian Windows
        {"\xEF\xBB\xBF", 0x0408, 12}, // a BOM alone
        {"plxxxxxxxxxxxxxxxxxx", 0x0409, 4},
    };
    for (const Case& c : cases) {
        // Needed on each pass, or a row with a null langCfg would find the previous row's file.
        Arrange();
        if (c.langCfg) fake::PutFile(kUser + L"\\lang.cfg", c.langCfg);
        EXPECT_EQ(ChooseLanguageAtStart(kUser, c.windowsUi), c.expected)
            << (c.langCfg ? c.langCfg : "(none)");
    }
    Arrange();
    // A valid code, so a result of 2 would reveal that the file was read; 0 comes from the Windows
    // id.
    fake::PutFile(kUser + L"\\lang.cfg", "de");
    EXPECT_EQ(ChooseLanguageAtStart(L"", 0x0409), 0) << "no user data folder: lang.cfg is not read";
}

TEST(Localization, SaveWritesTheCurrentCodeAndNeverFails) {
    Arrange();
    g_launcher.language = 2;
    SaveLanguage();
    EXPECT_EQ(ReadFile(kUser + L"\\lang.cfg"), "de\r\n");
    // Sharing nothing makes the next open fail, so the unchanged "de" shows that the old content
    // survives a failed save.
    fake::HoldOpen(kUser + L"\\lang.cfg", false, plat::kShareNone);
    g_launcher.language = 5;
    SaveLanguage(); // held open elsewhere: silently not written
    EXPECT_EQ(ReadFile(kUser + L"\\lang.cfg"), "de\r\n");
}

TEST(Localization, LookupFollowsTheCurrentLanguage) {
    g_launcher.language = 0;
    EXPECT_STREQ(MainString(MainText::UpToDate), L"The game is up to date");
    EXPECT_STREQ(SettingsString(SettingsText::GameSettings), L"Game settings");
    g_launcher.language = 11;
    EXPECT_STREQ(MainString(MainText::CheckAndRepairFiles), L"Vérifier et réparer les fichiers");
    EXPECT_STREQ(SettingsString(SettingsText::GameSettings), L"Paramètres du jeu");
    wchar_t buffer[64];
    g_launcher.language = 0;
    // The format is itself a translated text, so each language's version must accept these two
    // integers in this order.
    std::swprintf(buffer, 64, MainString(MainText::WindowOfCount), 2, 4);
    EXPECT_STREQ(buffer, L"Window 2 / 4");
    g_launcher.language = 11;
    std::swprintf(buffer, 64, MainString(MainText::WindowOfCount), 2, 4);
    EXPECT_STREQ(buffer, L"Fenêtre 2 / 4");
    // A worker's language, whatever the current one; out of range is French.
    EXPECT_STREQ(MainStringIn(2, MainText::Play), L"SPIELEN");
    EXPECT_STREQ(MainStringIn(-1, MainText::Retry),
                 kLanguages[kFallbackLanguage].texts->main[MainText::Retry]);
    g_launcher.language = 99;
    EXPECT_STREQ(CurrentLanguageCode(), "fr");
}

// Forms are separated by "|" and carry their own leading space. The rows sit on the edges of the
// rules: 21 takes the first form in Russian but the third in Polish; 104 ends in 4 but not in 12
// to 14, so Russian takes the second; in Romanian the last two digits of 101 fall within 1 to 19,
// giving the second form, while 20 takes the third.
TEST(Localization, PluralFormByCount) {
    struct Case {
        const char* code;
        const wchar_t* forms;
        uint64_t n;
        const wchar_t* want;
    } const cases[] = {
        {"pl", L" plik| pliki| plików", 1, L" plik"},
        {"pl", L" plik| pliki| plików", 3, L" pliki"},
        {"pl", L" plik| pliki| plików", 5, L" plików"},
        {"pl", L" plik| pliki| plików", 12, L" plików"},
        {"pl", L" plik| pliki| plików", 22, L" pliki"},
        {"pl", L" plik| pliki| plików", 21, L" plików"},
        {"ru", L" файл| файла| файлов", 21, L" файл"},
        {"ru", L" файл| файла| файлов", 11, L" файлов"},
        {"ru", L" файл| файла| файлов", 104, L" файла"},
        {"ru", L" файл| файла| файлов", 0, L" файлов"},
        {"cs", L" soubor| soubory| souborů", 4, L" soubory"},
        {"cs", L" soubor| soubory| souborů", 22, L" souborů"},
        {"ro", L" fișier| fișiere| de fișiere", 1, L" fișier"},
        {"ro", L" fișier| fișiere| de fișiere", 19, L" fișiere"},
        {"ro", L" fișier| fișiere| de fișiere", 20, L" de fișiere"},
        {"ro", L" fișier| fișiere| de fișiere", 101, L" fișiere"},
        {"fr", L" fichier| fichiers", 0, L" fichier"},
        {"fr", L" fichier| fichiers", 2, L" fichiers"},
        {"en", L" file| files", 1, L" file"},
        {"en", L" file| files", 0, L" files"},
        {"hu", L" fájl", 40, L" fájl"},        // one form for every count
        {"pl", L" plik| pliki", 5, L" pliki"}, // a missing form: the last there is
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluralForm(c.forms, c.n, LanguageAt(LanguageIndexFromCode(c.code)).plural),
                  std::wstring_view(c.want))
            << c.code << " " << c.n;
}
