// The protocol with the game client; see game_protocol.h.
#include "launch/game_protocol.h"

#include "core/log.h"
#include "core/text.h"

#include <cmath>
#include <cstring>

std::wstring ShowEventName(uint32_t pid) {
    return L"Local\\ArvenhalPlay_" + std::to_wstring(pid);
}
std::wstring LaunchMappingName(uint32_t pid) {
    return L"Local\\ArvenhalLaunch_" + std::to_wstring(pid);
}

// A zero leaves its option out: "de" with cascade 2 and pid 0 ends in "--lang=de --cascade=2".
std::wstring GameCommandLine(const std::wstring& application, const char* languageCode, int cascade,
                             uint32_t prelaunchPid) {
    std::wstring line = L"\"" + application + L"\" --lang=" + WideFromAscii(languageCode);
    if (cascade >= 1) line += L" --cascade=" + std::to_wstring(cascade);
    if (prelaunchPid != 0) line += L" --prelaunch=" + std::to_wstring(prelaunchPid);
    return line;
}

// The fields come in as raw 32-bit words, so the rules below can be tested without a mapping.
LaunchReport ReportFromFields(uint32_t magic, uint32_t progressBits, uint32_t stageBits) {
    LaunchReport report;
    if (magic != kLaunchMagic) return report;
    report.valid = true;
    float progress;
    // Copies the bit pattern; a plain conversion would turn the integer's value into a float
    // instead.
    std::memcpy(&progress, &progressBits, 4);
    // A game that writes garbage must not leave the bar at "not a number"
    // for the rest of the launch.
    if (std::isnan(progress)) progress = 0;
    // Taken before the clamp, so 1.7 stays 1.7 here while progress becomes 1.
    report.rawProgress = progress;
    report.progress = progress < 0 ? 0 : (progress > 1 ? 1 : progress);
    // The signed cast has to precede the clamp: 0xFFFFFFFC is -4 and gives stage 0, where an
    // unsigned compare would give 3.
    const auto stage = static_cast<int32_t>(stageBits);
    report.stage = stage < 0 ? 0 : (stage > 3 ? 3 : stage);
    return report;
}

// A null view yields the same invalid report as a wrong magic, so callers need only test `valid`.
LaunchReport ReadLaunchReport(plat::MappingView view) {
    if (!view) return {};
    return ReportFromFields(plat::ReadViewField(view, kMagicOffset),
                            plat::ReadViewField(view, kProgressOffset),
                            plat::ReadViewField(view, kStageOffset));
}

plat::MappingView OpenLaunchView(uint32_t pid) {
    // A close request is retried on every tick while it fails, which would otherwise repeat the
    // line each time.
    static uint32_t refusedPid = 0; // the last game whose mapping was refused: said once
    bool foreign = false;
    plat::MappingView view = plat::OpenMappingView(LaunchMappingName(pid), kLaunchMappingSize, &foreign);
    if (foreign && refusedPid != pid) {
        refusedPid = pid;
        WriteLog(L"mapping de lancement refus\u00E9 : " + LaunchMappingName(pid));
    }
    return view;
}

plat::EventHandle CreateShowEvent(uint32_t pid) {
    bool foreign = false;
    plat::EventHandle event = plat::CreateNamedEvent(ShowEventName(pid), &foreign);
    if (foreign) WriteLog(L"\u00E9v\u00E9nement d'affichage refus\u00E9 : " + ShowEventName(pid));
    return event;
}

bool SendCloseRequest(uint32_t pid, const wchar_t* logLine) {
    if (pid == 0) return false;
    // The view lives only for this one write. True comes back after the command is in place, and
    // the watcher in game_ownership.cpp then stops asking, so logLine appears once per stop.
    plat::MappingView view = OpenLaunchView(pid);
    if (!view) return false;
    plat::WriteViewField(view, kCommandOffset, kCloseCommand);
    plat::CloseMappingView(view);
    WriteLog(logLine);
    return true;
}
