// Names of game folder files; see game_paths.h.
#include "core/game_paths.h"

#include "core/text.h"

#include <string>

namespace {

bool IsDeviceName(std::wstring_view component) {
    // The cut is at the first dot, so "nul.tar.gz" is tested as "nul"; a name without a dot is
    // taken whole.
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (EqualsIgnoreCaseAscii(stem, name)) return true;
    // Numbered ports have exactly four characters, which lets "com10" pass and makes the read of
    // stem[3] below valid.
    if (stem.size() != 4) return false;
    const std::wstring_view prefix = stem.substr(0, 3);
    if (!EqualsIgnoreCaseAscii(prefix, L"COM") && !EqualsIgnoreCaseAscii(prefix, L"LPT")) return false;
    // Digits 0 to 9, and the superscripts 1, 2 and 3 that Windows also takes.
    const wchar_t digit = stem[3];
    return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

} // namespace

NameFault NameFaultOf(std::wstring_view component) {
    // This test must stay first, since back() further down needs at least one character. The first
    // rule that matches decides the answer: "nul." is reported as TrailingDotOrSpace, not as
    // DeviceName.
    if (component.empty()) return NameFault::Empty;
    for (wchar_t c : component)
        if (c < 0x20) return NameFault::ControlCharacter;
    if (component.find_first_of(L"<>\"|?*") != std::wstring_view::npos) return NameFault::ForbiddenCharacter;
    if (component.back() == L'.' || component.back() == L' ') return NameFault::TrailingDotOrSpace;
    if (IsDeviceName(component)) return NameFault::DeviceName;
    return NameFault::None;
}

bool IsLauncherOwnFile(std::wstring_view path, std::wstring_view launcherName) {
    // The comparisons below are exact, so their literals must stay in upper case, the form the key
    // takes.
    const std::wstring key = FileNameKey(path);
    // This suffix counts in any subfolder, while the names below must equal the whole path.
    if (key.ends_with(L".PART")) return true;
    for (const wchar_t* name : {L"LAUNCHER.SERIAL", L"LAUNCHER.SERIAL.TMP", L"LAUNCHER.STATE",
                                L"LAUNCHER.STATE.TMP", L"LAUNCHER.LIST", L"LAUNCHER.LIST.TMP"})
        if (key == name) return true;
    if (launcherName.empty()) return false;
    const std::wstring launcher = FileNameKey(launcherName);
    return key == launcher || key == launcher + L".NEW" || key == launcher + L".OLD" ||
           key == launcher + L".TMP";
}
