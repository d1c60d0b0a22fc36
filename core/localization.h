// The UI languages: one record each (LanguageDescriptor) with its code,
// name, rules and texts; the named texts of the window; the current
// language, how it is chosen at start and stored in lang.cfg. The log is not
// localised; it is always French.
//
// Adding a language: a Language below, and in resources/languages.cpp its
// texts and its record. Tests fail for a record that lacks a part and for a
// text that a language lacks.
#pragma once

#include "core/text.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The languages, in the order of the language list.
enum class Language : int {
    English,
    Turkish,
    German,
    Romanian,
    Polish,
    Spanish,
    Portuguese,
    Hungarian,
    Czech,
    Italian,
    Russian,
    French,
    Greek,
    Count
};
constexpr int kLanguageCount = static_cast<int>(Language::Count);
// The language of a missing text, of an unknown language and of a first start
// that finds no other choice.
constexpr int kFallbackLanguage = static_cast<int>(Language::French);

// The main texts (status card, buttons, menus, errors, launch overlay), in
// table order.
enum class MainText : int {
    Tagline, // "Forge your legend in Arvenhal"
    CheckingForUpdates,
    CheckingFiles,
    FilesSuffix, // " file| files", after "12 / 40": plural forms, see PluralForm
    DownloadingUpdates,
    SpeedLabel,    // "Speed "
    TimeLeftLabel, // "Left "
    UpToDate,
    VersionPrefix,      // "Version "
    UpdateFailedPrefix, // "Update failed: ", before the reason
    YouCanStillPlay,
    ErrorPrefix, // "Error: ", before the reason
    CheckConnectionAndRetry,
    NewLauncherRestarting,
    Retry,
    Play,
    VisitWebsite,
    JoinDiscord,
    ServerOnline,
    ServerOffline,
    GameStartFailed, // the warning box when the game cannot be started
    CheckAndRepairFiles,
    OpenGameFolder,
    Language,
    LauncherItem, // "launcher": the file downloading while the launcher replaces itself
    InvalidAddress,
    ConnectionLost,
    CannotWrite,
    ResponsePrefix, // "response ", before an HTTP status
    UpdateServerUnreachable,
    GameFolderNotWritable,
    DamagedFileReceived,
    FileInUse,
    UnsignedFileList,
    OlderFileList,
    ExpiredFileList,
    LinkInGameFolder,
    NotEnoughDiskSpace,       // holds one %ls: the size needed ("12.5 GB")
    NothingChangedAskSupport, // under a list refused for its signature or serial: not the connection's fault
    FreeSpaceAndRetry,        // under "not enough free disk space"
    Gigabytes,
    Megabytes,
    Kilobytes,
    DecimalSeparator, // "." or ","
    Launching,        // the busy PLAY button
    StartingTheGame,
    StageStarting, // the four loading stages a game reports, 0 to 3
    StageGraphics,
    StageGameData,
    StageOpening,
    ProtectedByAntiCheat,
    StartingAntiCheat,
    Windows,       // the window-count menu: "Windows : 2"
    WindowOfCount, // "Window %d / %d"
    OneAccountPerPc,
    PerSecond, // "/s" after a speed
    Seconds,   // "s", "min", "h": the units of a remaining time
    Minutes,
    Hours,
    PauseDownloads,  // the status card's button while downloading
    ResumeDownloads, // the same button while the downloads are paused
    DownloadPaused,  // the card's title while paused
    RetryingIn,      // "%ls: trying again in %u s": a passing failure's reason, then the wait in seconds
    Count
};
constexpr int kMainStringCount = static_cast<int>(MainText::Count);

// The texts of the game settings panel, in table order.
enum class SettingsText : int {
    Title,
    TabDisplay,
    TabGraphics,
    TabSound,
    Screen,
    Mode,
    Windowed,
    Borderless,
    Fullscreen,
    Resolution,
    Smoothness,
    VSync,
    Yes,
    No,
    MaxFps,
    View,
    FieldOfView,
    FovNormal,
    FovWide,
    FovVeryWide,
    Preset,
    Quality,
    QualityLow,
    QualityMedium,
    QualityHigh,
    QualityCustom,
    Shadows,
    ShadowsNone,
    ShadowsLow,
    ShadowsMedium,
    ShadowsHigh,
    AntiAliasing,
    ViewDistance,
    DistanceNear,
    DistanceMedium,
    DistanceFar,
    Effects,
    Fog,
    PostProcessing,
    PostProcessingOn,
    PostProcessingOff,
    AnimatedWater,
    WaterOn,
    WaterOff,
    WindInTrees,
    Portals,
    PortalsModern,
    PortalsOriginal,
    HoverOutline,
    Volume,
    Music,
    SoundEffects,
    Default,
    Cancel,
    Apply,
    AppliesNextStart, // "will apply the next time the game starts."
    FileNotRewritten, // in the footer instead, when karnis.cfg cannot be taken whole as text
    AdvancedEffects,
    ColourGrading,
    Discord,
    ShowMyActivity,
    Voice,
    VoiceMode,
    PushToTalk,
    ContinuousVoice,
    VoiceVolume,
    GameSettings, // the gear menu's first item
    Automatic,
    TabDownloads,
    Speed,         // the Downloads tab's section header
    DownloadSpeed, // the speed limit's row
    Unlimited,     // its pill for no limit
    AppliesAtOnce, // the footer of the Downloads tab: the limit acts on the running download too
    Count
};
constexpr int kSettingsStringCount = static_cast<int>(SettingsText::Count);

// One language's texts of one kind, keyed by their names:
//   MainTexts{{MainText::Play, L"PLAY"}, {MainText::Retry, L"Retry ›"}, ...}
// A text left out stays null, which the tests catch; a name given twice
// does not compile.
template <class Slot, int N> struct TextTable {
    const wchar_t* texts[N] = {};
    consteval TextTable(std::initializer_list<std::pair<Slot, const wchar_t*>> entries) {
        for (const auto& [slot, text] : entries) {
            if (texts[static_cast<int>(slot)] != nullptr) throw "a text is given twice";
            texts[static_cast<int>(slot)] = text;
        }
    }
    const wchar_t* operator[](Slot slot) const { return texts[static_cast<int>(slot)]; }
};
using MainTexts = TextTable<MainText, kMainStringCount>;
using SettingsTexts = TextTable<SettingsText, kSettingsStringCount>;

struct LanguageTexts {
    MainTexts main;
    SettingsTexts settings;
};

// How a count picks among the plural forms of a text ("|"-separated, see
// PluralForm).
enum class PluralRule : uint8_t {
    Unset,       // a record without a rule: the tests refuse it
    OneOther,    // 1 | more
    ZeroOneMore, // 0 or 1 | more (French)
    Polish,      // one | few (2-4, 22-24... but not 12-14) | many
    Russian,     // one (1, 21, 31... not 11) | few (2-4, 22-24... not 12-14) | many
    Czech,       // one | few (2-4) | many
    Romanian,    // one | few (0, and 2-19 after whole hundreds) | many ("de ...")
};

// Which fonts draw the language. The bundled fonts lack Greek, and the
// serif lacks Cyrillic.
enum class FontRule : uint8_t {
    Unset,
    Bundled,      // the bundled sans and serif as asked
    SansForSerif, // the bundled sans for both
    SystemFont,   // a font of the system for everything
};

// A flag as the language toggle and list draw it: bands of colour across or
// down, then one emblem over them.
enum class FlagEmblem : uint8_t {
    None,
    UnionJack,       // the crosses of the United Kingdom over the first band
    CrescentAndStar, // white, towards the hoist
    Disc,            // a gold disc on the line between the first two bands
    HoistTriangle,   // a triangle of `emblemColour` from the hoist to the centre
    CantonCross,     // a white cross on a square of the first band's colour
};
struct FlagPattern {
    bool across = true;       // bands run across (stacked top to bottom), else down
    int bands = 0;            // 1 to 9; 0 only in a record that lacks its flag
    uint32_t colours[9] = {}; // 0xAARRGGBB, from the top or the hoist
    uint8_t weights[9] = {};  // relative thickness of each band
    FlagEmblem emblem = FlagEmblem::None;
    uint32_t emblemColour = 0;
};

struct LanguageDescriptor {
    Language language;         // its own place in kLanguages
    const char* code;          // two lower-case ASCII letters
    const wchar_t* name;       // the language's name in itself, for the language list
    uint16_t windowsPrimaryId; // PRIMARYLANGID of the Windows UI language that maps to it
    PluralRule plural;
    UpperCaseRule upperCase;
    FontRule fonts;
    FlagPattern flag;
    const LanguageTexts* texts;
};
// Every language, in the order of Language (resources/languages.cpp).
extern const LanguageDescriptor kLanguages[kLanguageCount];

// Index of an exactly two-byte, case-sensitive code; -1 for anything else.
int LanguageIndexFromCode(std::string_view code);
// The current language (g_launcher.language), French when out of range.
int CurrentLanguage();
const char* CurrentLanguageCode();
// The record of a language index, French when out of range.
const LanguageDescriptor& LanguageAt(int language);

// A text in the current language (French when an entry is missing). UI
// thread only: the current language belongs to it.
const wchar_t* MainString(MainText slot);
const wchar_t* SettingsString(SettingsText slot);
// A text in a given language, for a thread that took the language with its
// inputs.
const wchar_t* MainStringIn(int language, MainText slot);

// The form for the count `n` of a text holding a word's plural forms
// separated by "|", in the order of the rule's forms (see PluralRule). A
// text without "|" serves every count; a missing form falls back to the last.
std::wstring_view PluralForm(std::wstring_view forms, uint64_t n, PluralRule rule);

// The language to start with: lang.cfg in the user data folder (a UTF-8 BOM
// is skipped, 2 bytes are looked up), else the Windows UI language's primary
// id, else French.
int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage);

// Writes the current language's code and CR LF to lang.cfg in the user data
// folder; does nothing when there is none, ignores failures.
void SaveLanguage();
