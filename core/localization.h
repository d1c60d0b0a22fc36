// The thirteen UI languages: their table, the named text slots of the two
// string tables, the current language, how it is chosen at start and stored
// in lang.cfg. The log is not localised; it is always French.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kLanguageCount = 13;
constexpr int kMainStringCount = 54;
constexpr int kSettingsStringCount = 67;
constexpr int kFrenchLanguage = 11;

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
    Count
};
static_assert(static_cast<int>(MainText::Count) == kMainStringCount);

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
    Count
};
static_assert(static_cast<int>(SettingsText::Count) == kSettingsStringCount);

// The text tables (resources/strings.cpp). Every entry is filled.
extern const wchar_t* const kMainStrings[kLanguageCount][kMainStringCount];          // [language][slot]
extern const wchar_t* const kSettingsStrings[kLanguageCount * kSettingsStringCount]; // language * 67 + slot

struct LanguageDescriptor {
    const char* code;          // two lower-case ASCII letters
    const wchar_t* name;       // the language's name in itself, for the language list
    uint16_t windowsPrimaryId; // PRIMARYLANGID of the Windows UI language that maps to it
};
extern const LanguageDescriptor
    kLanguages[kLanguageCount]; // en, tr, de, ro, pl, es, pt, hu, cs, it, ru, fr, el

// Index of an exactly two-byte, case-sensitive code; -1 for anything else.
int LanguageIndexFromCode(std::string_view code);
// The current language (g_launcher.language), French when out of range.
int CurrentLanguage();
const char* CurrentLanguageCode();

// A text in the current language (French when an entry is missing). UI
// thread only: the current language belongs to it.
const wchar_t* MainString(MainText slot);
const wchar_t* SettingsString(SettingsText slot);
// A text in a given language, for a thread that took the language with its
// inputs.
const wchar_t* MainStringIn(int language, MainText slot);

// The form for the count `n` of a text holding a word's plural forms
// separated by "|", in the order of the language's plural rule:
//   pl, ru, cs: one | few (2-4, and 22-24... in pl and ru) | many
//   ro: one | few (0, and 2-19 after whole hundreds) | many ("de ...")
//   fr: 0 or 1 | more;   every other language: 1 | more.
// A text without "|" serves every count; a missing form falls back to the last.
std::wstring_view PluralForm(std::wstring_view forms, uint64_t n, std::string_view languageCode);

// The language to start with: lang.cfg in the user data folder (a UTF-8 BOM
// is skipped, 2 bytes are looked up), else the Windows UI language's primary
// id, else French.
int ChooseLanguageAtStart(const std::wstring& userDataFolder, uint16_t windowsUiLanguage);

// Writes the current language's code and CR LF to lang.cfg in the user data
// folder; does nothing when there is none, ignores failures.
void SaveLanguage();
