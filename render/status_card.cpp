// Status card model and drawing; see status_card.h.
#include "render/status_card.h"

#include "core/localization.h"
#include "core/text.h"
#include "render/hit_regions.h"
#include "render/text_primitives.h"
#include "render/ui_state.h"

#include <cmath>

namespace {

// Limits the stage to 0..3 and adds it to StageStarting, so -1 reads as stage 0 and 7 as stage 3.
// This relies on the four stage captions standing next to each other in MainText, in stage order:
// an entry inserted between them would shift the captions.
const wchar_t* StageCaption(int stage) {
    const int s = stage < 0 ? 0 : (stage > 3 ? 3 : stage);
    return MainString(static_cast<MainText>(static_cast<int>(MainText::StageStarting) + s));
}

// Applied where a share becomes pixels. The model's fraction is not limited, so a `done` above
// `total` still fills no more than the 498 px of the track.
double Clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// "data\maps\field.dat" gives "field.dat". Without a backslash the whole text comes back, and a
// text ending in one gives an empty string. A forward slash does not count as a separator.
std::wstring AfterLastBackslash(const std::wstring& item) {
    size_t slash = item.rfind(L'\\');
    return slash == std::wstring::npos ? item : item.substr(slash + 1);
}

canvas::Image g_antiCheatIcon; // ic_epic.png, or none

// A sentence's first letter as the language writes it in capital: Turkish
// i takes its dot; a Greek capital keeps its accent at the start of a
// sentence, unlike in the all-capital headers.
std::wstring WithCapitalInitial(const std::wstring& text, int language) {
    // substr(1) on an empty string would throw std::out_of_range, so an empty reason has to leave
    // here.
    if (text.empty()) return text;
    UpperCaseRule rule = LanguageAt(language).upperCase;
    if (rule == UpperCaseRule::GreekNoAccents) rule = UpperCaseRule::Plain;
    // Only the first wchar_t goes through the language's rule and the rest is appended as it is:
    // "connection lost" becomes "Connection lost".
    return UpperCaseFor(rule, std::wstring_view(text).substr(0, 1)) + text.substr(1);
}

// The bar under the title, and the Pause button at its end.
constexpr float kBarLeft = 124, kBarWidth = 498;
constexpr float kPauseIcon = 8, kPauseIconGap = 5; // the two bars or the triangle before the text
// Only handed to NoteTextWidth beside the measured width. It does not shorten or wrap what is
// drawn.
constexpr float kPauseTextRoom = 130;              // the most the button's text may take
// Between two statistics, and between the last and the button: the line
// holds the longest figures beside the button in every language.
constexpr float kStatisticsGap = 12;

} // namespace

std::wstring ReasonText(const UpdateError& error, int language) {
    // Looks the text up in the language passed in, not the current one, and copies it to a wstring
    // so that a number can be appended to it.
    auto text = [&](MainText slot) { return std::wstring(MainStringIn(language, slot)); };
    switch (error.kind) {
    case UpdateErrorKind::None:
        return {};
    case UpdateErrorKind::InvalidAddress:
        return text(MainText::InvalidAddress);
    case UpdateErrorKind::ConnectionLost:
        return text(MainText::ConnectionLost);
    case UpdateErrorKind::CannotWrite:
        return text(MainText::CannotWrite);
    case UpdateErrorKind::Response:
        return text(MainText::ResponsePrefix) + std::to_wstring(error.httpStatus);
    case UpdateErrorKind::ServerUnreachable:
        return text(MainText::UpdateServerUnreachable);
    case UpdateErrorKind::GameFolderNotWritable:
        return text(MainText::GameFolderNotWritable);
    case UpdateErrorKind::DamagedFile:
        return text(MainText::DamagedFileReceived);
    case UpdateErrorKind::FileInUse:
        return text(MainText::FileInUse);
    case UpdateErrorKind::UnsignedList:
        return text(MainText::UnsignedFileList);
    case UpdateErrorKind::OlderList:
        return text(MainText::OlderFileList);
    case UpdateErrorKind::ExpiredList:
        return text(MainText::ExpiredFileList);
    case UpdateErrorKind::LinkInGameFolder:
        return text(MainText::LinkInGameFolder);
    case UpdateErrorKind::NotEnoughSpace:
        // The size is formatted first and inserted into the sentence. The temporary string behind
        // c_str() lives until the end of the full expression, so the pointer holds for the whole
        // call.
        return FormatShort(160, MainStringIn(language, MainText::NotEnoughDiskSpace),
                           ByteSizeText(static_cast<double>(error.bytes)).c_str());
    }
    // Reached only by a value outside the listed kinds, which then reads like None: an empty text.
    return {};
}

// Until this has run, g_antiCheatIcon is the default image. DrawStatusCard tests the icon before
// using it and moves the notice to the left edge when there is none.
void LoadStatusCardPictures() {
    g_antiCheatIcon = LoadPicture(L"ic_epic.png");
}

// The phase counts first, so a player's pause that outlives the download no longer shows in
// UpToDate. The launch state is not looked at: during a launch this can be true while the model's
// `paused` is false.
bool DownloadsShownPaused(const UpdateStatus& status, bool pausedByPlayer) {
    return status.phase == UpdatePhase::Downloading && (pausedByPlayer || status.paused);
}

// Works in layers: the update phase fills the model, a launch then overwrites what it needs, and
// percentText comes last because it depends on the final fraction and error. Fields a phase does
// not set keep their defaults, so an unknown phase gives an empty title and "0 %".
StatusCardModel BuildStatusCardModel(const UpdateStatus& status, const LaunchState& launch, bool antiCheat,
                                     float t, bool pausedByPlayer) {
    StatusCardModel m;
    // A total of 0, as before any size is known, counts as no progress. Dividing would give NaN
    // for 0 / 0.
    auto ratio = [&] { return status.total == 0 ? 0.0 : status.done / status.total; };
    switch (status.phase) {
    case UpdatePhase::CheckingForUpdates:
        m.title = MainString(MainText::CheckingForUpdates);
        // A position that runs from 0 towards 1 and starts over about every 1.67 s, not a measure
        // of progress. At t = 1 it is 0.6.
        m.fraction = std::fmod(0.6 * t, 1.0);
        break;
    case UpdatePhase::CheckingFiles:
        m.title = MainString(MainText::CheckingFiles);
        // The plural form follows the total, not the files done: 5 of 500 reads "5 / 500 files".
        // The counts are doubles in the status and lose any fraction in the cast.
        m.detail =
            WideFromAscii(DecimalFromUnsigned(static_cast<uint64_t>(status.done))) + L" / " +
            WideFromAscii(DecimalFromUnsigned(static_cast<uint64_t>(status.total))) +
            std::wstring(PluralForm(MainString(MainText::FilesSuffix), static_cast<uint64_t>(status.total),
                                    LanguageAt(CurrentLanguage()).plural));
        m.fraction = ratio();
        break;
    case UpdatePhase::Downloading:
        // Set before the rest, because the title, the button's text, the retry line and the
        // statistics below all read it.
        m.paused = DownloadsShownPaused(status, pausedByPlayer);
        m.title = MainString(m.paused ? MainText::DownloadPaused : MainText::DownloadingUpdates);
        m.pauseButton = MainString(m.paused ? MainText::ResumeDownloads : MainText::PauseDownloads);
        if (!m.paused && status.retryInSeconds > 0) {
            const std::wstring reason =
                WithCapitalInitial(ReasonText(status.retryReason, CurrentLanguage()), CurrentLanguage());
            // Gives for instance "Response 503: trying again in 120 s". `reason` is a named string
            // so that its c_str() stays valid during the call.
            m.detail = FormatShort(200, MainString(MainText::RetryingIn), reason.c_str(),
                                   static_cast<unsigned>(status.retryInSeconds));
        } else {
            m.detail =
                status.itemIsLauncher ? MainString(MainText::LauncherItem) : AfterLastBackslash(status.item);
        }
        m.fraction = ratio();
        // The empty label makes DrawStatusCard draw the bytes alone. This entry is present for
        // every download, so the list is empty only outside Downloading or once a launch has
        // cleared it.
        m.statistics.push_back({L"", ByteSizeText(status.done) + L" / " + ByteSizeText(status.total)});
        // Also guards the division by the speed below. With 12.4 MB of 1.25 GB done at 3.1 MB/s,
        // 1,237,600,000 / 3,100,000 is 399.2 s, cut to 399 and shown as "6 min 39".
        if (status.speed > 0 && !m.paused) {
            m.statistics.push_back({MainString(MainText::SpeedLabel),
                                    ByteSizeText(status.speed) + MainString(MainText::PerSecond)});
            m.statistics.push_back(
                {MainString(MainText::TimeLeftLabel),
                 DurationText(static_cast<int64_t>((status.total - status.done) / status.speed))});
        }
        break;
    case UpdatePhase::UpToDate:
        m.title = MainString(MainText::UpToDate);
        m.fraction = 1;
        break;
    case UpdatePhase::Unreachable:
        m.title = MainString(MainText::UpdateFailedPrefix) + ReasonText(status.error, CurrentLanguage());
        m.detail = MainString(MainText::YouCanStillPlay);
        // With `error` this makes a full red bar. Failed leaves the fraction at 0 and so shows an
        // empty track.
        m.fraction = 1;
        m.error = true;
        break;
    case UpdatePhase::Failed:
        m.title = MainString(MainText::ErrorPrefix) + ReasonText(status.error, CurrentLanguage());
        // What the player can do: not always the connection.
        switch (status.error.kind) {
        case UpdateErrorKind::UnsignedList:
        case UpdateErrorKind::OlderList:
        case UpdateErrorKind::LinkInGameFolder:
            m.detail = MainString(MainText::NothingChangedAskSupport);
            break;
        case UpdateErrorKind::NotEnoughSpace:
            m.detail = MainString(MainText::FreeSpaceAndRetry);
            break;
        case UpdateErrorKind::ExpiredList:
            m.detail = MainString(MainText::YouCanStillPlay);
            break;
        default:
            m.detail = MainString(MainText::CheckConnectionAndRetry);
            break;
        }
        m.error = true;
        break;
    case UpdatePhase::LauncherReplaced:
        m.title = MainString(MainText::NewLauncherRestarting);
        m.fraction = 1;
        break;
    }

    // Has to follow the switch, where Downloading may just have set both fields. The empty button
    // text also keeps DrawStatusCard from recording a hit region for it.
    if (LaunchBusy(launch)) { // the card shows the launch, which nothing pauses
        m.paused = false;
        m.pauseButton.clear();
    }
    // Tested before the single launch, so it wins if both are set. The detail goes because each
    // window gets its own row with its stage.
    if (launch.multiLaunchInProgress) {
        m.title = MainString(MainText::StartingTheGame);
        m.detail.clear();
        m.statistics.clear();
        m.error = false;
        double sum = 0;
        // A finished window counts as a full share whatever its own progress. Windows at 0.5,
        // finished, 0.3 and 0 give 1.8 / 4, shown as "45 %".
        for (const LaunchWindow& w : launch.windows)
            sum += w.finished ? 1.0 : w.progress;
        m.fraction = launch.windows.empty() ? 0 : sum / static_cast<double>(launch.windows.size());
    } else if (launch.singleLaunchInProgress || launch.playWaiting) {
        m.title = MainString(MainText::StartingTheGame);
        m.detail = StageCaption(launch.stage);
        m.statistics.clear();
        m.fraction = launch.progress;
        // Replaces the caption of stage 0 only; from stage 1 on the stage's own caption stays.
        if (launch.stage == 0 && antiCheat) m.detail = MainString(MainText::StartingAntiCheat);
        m.error = false;
    }

    // While checking for updates the fraction is the position of the sliding segment, and a
    // percentage made from it would mean nothing. The text then stays empty unless a launch is
    // busy.
    if (status.phase != UpdatePhase::CheckingForUpdates || LaunchBusy(launch))
        m.percentText = m.error ? L"!" : PercentText(m.fraction);
    return m;
}

// The bottom edge stays at 482 and the card grows upwards, 26 px for each window on top of 76
// fixed ones. Four windows give a height of 180 and a top of 302; without a multi-window launch
// the defaults 100 and 382 hold.
CardGeometry CardGeometryFor(const LaunchState& launch) {
    CardGeometry g;
    if (launch.multiLaunchInProgress) g.height = 26.0f * static_cast<float>(launch.windows.size()) + 76;
    g.top = 482 - g.height;
    return g;
}

// Draws either one row per window or the single bar with its line below. The status and the launch
// are read again here for the layout, so they should be the ones the model was built from.
void DrawStatusCard(const StatusCardModel& m, const UpdateStatus& status, const LaunchState& launch,
                    bool antiCheat, float t) {
    const CardGeometry g = CardGeometryFor(launch);
    const float top = g.top, h = g.height;
    const wchar_t* sans = FontFamilyFor(kSans);
    // A soft shadow from six faint layers, each inset 2 px more than the one before. They overlap
    // most near the card, which makes the edge fade out. It reaches 6 px above the card but 18 px
    // below it.
    for (int i = 0; i < 6; ++i) {
        float d = 2.0f * static_cast<float>(i);
        canvas::FillRoundRect({88 + d, top - 6 + d, 784 - 2 * d, h + 24 - 2 * d}, 34 - d, 0x0E000000);
    }
    canvas::FillRoundRect({100, top, 760, h}, 22, 0xB3140D09);
    canvas::OutlineRoundRect({100, top, 760, h}, 22, 0x1CFFFFFF, 1);

    // Without a detail line, the title and percentage move down 8 px and the bar and its line move
    // up 8 px, which closes the gap.
    const float v = m.detail.empty() ? 8 : 0;
    canvas::DrawTextInBox(m.title, sans, 15, true, 0xFFFFFFFF, {124, top + 14 + v, 418, 20},
                          canvas::Align::Near);
    canvas::DrawTextInBox(m.detail, sans, 12, false, 0xFFBFB7A4, {124, top + 34, 418, 16},
                          canvas::Align::Near);
    canvas::DrawTextInBox(m.percentText, FontFamilyFor(kSerif, m.percentText), 23, true,
                          m.error ? 0xFFFF8B80 : 0xFFFFE6A0, {532, top + 12 + v, 90, 30}, canvas::Align::Far);

    if (launch.multiLaunchInProgress) {
        const int count = static_cast<int>(launch.windows.size());
        for (int k = 0; k < count; ++k) {
            const LaunchWindow& w = launch.windows[static_cast<size_t>(k)];
            // Rows are 26 px apart, the same step as in CardGeometryFor: 16 px of text, then a 5
            // px bar from 17 px down. Changing one step without the other would push rows out of
            // the card.
            float yk = top + 46 + 26.0f * static_cast<float>(k);
            std::wstring state = w.finished                         ? L"—"
                                 : (!w.processKnown() && antiCheat) ? MainString(MainText::StartingAntiCheat)
                                                                    : StageCaption(w.stage);
            canvas::DrawTextInBox(FormatShort(96, MainString(MainText::WindowOfCount), k + 1, count) +
                                      L" · " + state,
                                  sans, 12, false, 0xFFBFB7A4, {124, yk, 438, 16}, canvas::Align::Near);
            canvas::DrawTextInBox(w.finished ? L"!" : PercentText(w.progress), sans, 12, true,
                                  w.finished ? 0xFFFF8B80 : 0xFFFFE6A0, {562, yk, 60, 16},
                                  canvas::Align::Far);
            canvas::FillRoundRect({124, yk + 17, 498, 5}, 2.5f, 0x82000000);
            float wk = static_cast<float>(Clamp01(w.progress)) * 498;
            // A finished window keeps an empty track and shows "!", although it counts as complete
            // in the overall percentage. Fills of 4 px or less are left out, which is a progress
            // up to about 0.8 %.
            if (wk > 4 && !w.finished) {
                const canvas::GradientStop stops[] = {{0, 0xFFB8862A}, {1, 0xFFFFE6A0}};
                canvas::FillRoundRectLinear({124, yk + 17, wk, 5}, 2.5f, {123, 0}, {wk + 125, 0}, stops, 2);
            }
        }
        if (antiCheat) {
            float yb = top + 50 + 26.0f * static_cast<float>(count);
            const canvas::Image icon = g_antiCheatIcon;
            // With the icon the text starts at 144 and has 478 px, without it at 124 and 498 px;
            // both end at 622.
            if (icon) canvas::DrawImage(icon, {124, yb - 2, 14, 16});
            canvas::DrawTextInBox(MainString(MainText::ProtectedByAntiCheat), sans, 12, true, 0xFF9FD3FF,
                                  {icon ? 144.0f : 124.0f, yb, icon ? 478.0f : 498.0f, 16},
                                  canvas::Align::Near);
        }
    } else {
        const float by = top + 56 - v;
        canvas::FillRoundRect({kBarLeft, by, kBarWidth, 8}, 4, 0x82000000);
        canvas::OutlineRoundRect({kBarLeft, by, kBarWidth, 8}, 4, 0x14FFFFFF, 1);
        float x = 124, width;
        if (status.phase == UpdatePhase::CheckingForUpdates) {
            // The 120 px segment travels over the remaining 378 px, so even at fraction 1 it would
            // end exactly at the bar's end.
            x = 124 + 378 * static_cast<float>(m.fraction);
            width = 120;
        } else {
            width = static_cast<float>(Clamp01(m.fraction)) * 498;
        }
        if (width > 6) {
            uint32_t glow = m.error ? 0x16E0453A : 0x16F2C14E;
            // Three faint layers reaching 6, 4 and 2 px beyond the fill add up towards it and make
            // the glow.
            canvas::FillRoundRect({x - 6, by - 6, width + 12, 20}, 10, glow);
            canvas::FillRoundRect({x - 4, by - 4, width + 8, 16}, 8, glow);
            canvas::FillRoundRect({x - 2, by - 2, width + 4, 12}, 6, glow);
            if (m.error) {
                canvas::FillRoundRect({x, by, width, 8}, 4, 0xFFE0453A);
            } else {
                const canvas::GradientStop stops[] = {{0, 0xFFB8862A}, {0.6f, 0xFFF2C14E}, {1, 0xFFFFE6A0}};
                canvas::FillRoundRectLinear({x, by, width, 8}, 4, {x - 1, 0}, {x + width + 1, 0}, stops, 3);
                // The shimmer stands for work going on, so it stays off while paused, on an error,
                // and when up to date with no launch under way.
                if (!m.paused && (status.phase != UpdatePhase::UpToDate || launch.singleLaunchInProgress ||
                                  launch.playWaiting)) {
                    canvas::PushClipRoundRect({x, by, width, 8}, 4);
                    float p = std::fmod(t / 1.6f, 1.0f);
                    // One pass takes 1.6 s. The centre goes from 60 px before the fill to 60 px
                    // after it while the band reaches only 40 px to each side, so the jump back
                    // happens out of sight. The clip keeps the band within the rounded fill and
                    // must be popped before anything else is drawn.
                    float c = (width + 120) * p + x - 60;
                    const canvas::GradientStop shimmer[] = {
                        {0, 0x00FFFFFF}, {0.5f, 0x96FFFFFF}, {1, 0x00FFFFFF}};
                    canvas::FillRectLinear({c - 40, by, 80, 8}, {c - 40, 0}, {c + 40, 0}, shimmer, 3);
                    canvas::PopClip();
                }
            }
        }

        // The Pause button first: the statistics keep clear of it.
        float statisticsRoom = kBarWidth;
        if (!m.pauseButton.empty()) {
            const float textWidth = canvas::MeasureText(m.pauseButton, sans, 12, true).width;
            // Laid out backwards from the bar's end, so a longer translation grows to the left. A
            // text 30 px wide puts the icon at 622 - 30 - 5 - 8 = 579.
            const float x0 = kBarLeft + kBarWidth - textWidth - kPauseIconGap - kPauseIcon;
            const float y = top + 72 - v;
            // The clickable area reaches 6 px beyond the icon and the text on either side.
            SetHitRegion(ControlId::PauseDownloads,
                         {x0 - 6, top + 68 - v, textWidth + kPauseIconGap + kPauseIcon + 12, 22});
            const uint32_t ink = g_ui.hovered == ControlId::PauseDownloads ? 0xFFFFFFFF : 0xFFF2C14E;
            if (m.paused) { // resume: a triangle pointing on
                const canvas::PointF play[] = {{x0, y + 3}, {x0 + kPauseIcon, y + 7.5f}, {x0, y + 12}};
                canvas::FillPolygon(play, 3, ink);
            } else { // pause: two bars
                canvas::FillRect({x0, y + 3, 3, 9}, ink);
                canvas::FillRect({x0 + kPauseIcon - 3, y + 3, 3, 9}, ink);
            }
            canvas::DrawTextAt(m.pauseButton, sans, 12, true, ink, {x0 + kPauseIcon + kPauseIconGap, y});
            canvas::NoteTextWidth(m.pauseButton, textWidth, kPauseTextRoom);
            // What is left for the statistics, up to 12 px before the icon: 579 - 12 - 124 = 443
            // px for a 30 px text. It is used for the fit report below and does not shorten the
            // drawing.
            statisticsRoom = x0 - kStatisticsGap - kBarLeft;
        }

        float sx = kBarLeft;
        for (const auto& [label, value] : m.statistics) {
            if (!label.empty()) {
                canvas::DrawTextAt(label, sans, 12, false, 0xFFBFB7A4, {sx, top + 72 - v});
                // No gap is added between a label and its value: the label's text brings its own
                // space, as in "Speed ".
                sx += canvas::MeasureText(label, sans, 12, false).width;
            }
            canvas::DrawTextAt(value, sans, 12, true, 0xFFE9E4D8, {sx, top + 72 - v});
            sx += canvas::MeasureText(value, sans, 12, true).width + kStatisticsGap;
        }
        // Under the bar, up to its end or the button.
        if (!m.statistics.empty() && canvas::CheckingTextFit()) {
            std::wstring line;
            for (const auto& [label, value] : m.statistics)
                line += label + value + L"  ";
            // `sx` has moved one gap past the last value, and that gap is taken off again to get
            // the width really used.
            canvas::NoteTextWidth(line, sx - kStatisticsGap - kBarLeft, statisticsRoom);
        }
        // The notice shares the line of the statistics, so it appears only when there are none.
        if (m.statistics.empty() && antiCheat &&
            (launch.playWaiting || launch.singleLaunchInProgress || status.phase == UpdatePhase::UpToDate)) {
            const canvas::Image icon = g_antiCheatIcon;
            if (icon) canvas::DrawImage(icon, {124, top + 70 - v, 14, 16});
            const std::wstring notice = MainString(MainText::ProtectedByAntiCheat);
            canvas::DrawTextAt(notice, sans, 12, true, 0xFF9FD3FF, {icon ? 144.0f : 124.0f, top + 72 - v});
            if (canvas::CheckingTextFit())
                canvas::NoteTextWidth(notice, canvas::MeasureText(notice, sans, 12, true).width,
                                      icon ? 478.0f : 498.0f);
        }
    }

    if (status.phase == UpdatePhase::Failed) {
        // Starts 4 px left of the text so that a click just beside it still counts. It sits on the
        // line under the bar, which is free because Failed brings no statistics.
        SetHitRegion(ControlId::Retry, {120, top + 68, 96, 22});
        canvas::DrawTextInBox(MainString(MainText::Retry), sans, 12, true,
                              g_ui.hovered == ControlId::Retry ? 0xFFFFFFFF : 0xFFFF8B80,
                              {124, top + 68, 96, 22}, canvas::Align::Near);
    }
}
