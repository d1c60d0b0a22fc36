/*
 * Tests the status card in two steps: first the model as plain values, then the drawing through
 * the operations and hit regions it leaves behind. Most cases build an UpdateStatus with a helper,
 * pass it with a launch state to BuildStatusCardModel, and compare texts and numbers. The drawing
 * tests hand the same status and launch on to DrawStatusCard, then search the recorded operations
 * by text, colour or kind. Language, hover, recordings and hit regions are shared global state, so
 * a test that draws several frames clears the last two itself.
 */
#include "render/status_card.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/hit_regions.h"
#include "render/ui_state.h"

#include <gtest/gtest.h>

namespace {

// Takes the phase as a number so that a value outside the enum can be built as well. The tests
// rely on the order of UpdatePhase: 2 is Downloading, 3 UpToDate, 4 Unreachable and 5 Failed, so
// reordering the enum changes what they check.
UpdateStatus Status(int phase, double done = 0, double total = 0, double speed = 0, std::wstring item = L"",
                    UpdateError error = {}) {
    UpdateStatus s;
    s.phase = static_cast<UpdatePhase>(phase);
    s.done = done;
    s.total = total;
    s.speed = speed;
    s.item = item;
    s.error = error;
    return s;
}

// A window of a multi-window launch as the card reads it.
LaunchWindow Row(uint32_t pid, float progress, int stage, bool finished) {
    LaunchWindow w;
    w.gameProcessId = pid;
    w.progress = progress;
    w.stage = stage;
    w.finished = finished;
    return w;
}

// Leaves item, done and total empty or 0, so its case also covers a download whose total is not
// known yet.
UpdateStatus LauncherDownload() {
    UpdateStatus s = Status(2);
    s.itemIsLauncher = true;
    return s;
}

class StatusCardTest : public ::testing::Test {
  protected:
    // The model reads the current language from g_launcher, so a test that switches it must not
    // affect the next one. Language 0 is the English the expected texts are written in.
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        g_launcher = LauncherState{};
        g_launcher.language = 0;
    }
    // No launch under way: the model then shows the update alone.
    LaunchState idle;
};

} // namespace

// Phase 9 matches no case of the switch and shows the defaults: no title, no error and "0 %".
// Phase 0 is the one with an empty percentage, as its fraction is only a position.
TEST_F(StatusCardTest, ModelForEveryPhase) {
    struct Case {
        UpdateStatus status;
        const wchar_t* title;
        const wchar_t* detail;
        double fraction;
        bool error;
        const wchar_t* percent;
    } cases[] = {
        {Status(0), L"Checking for updates…", L"", 0.6, false, L""},
        {Status(1, 5, 500), L"Checking files", L"5 / 500 files", 0.01, false, L"1 %"},
        {Status(2, 500000, 2000000, 0, L"data\\maps\\field.dat"), L"Downloading updates", L"field.dat", 0.25,
         false, L"25 %"},
        {LauncherDownload(), L"Downloading updates", L"launcher", 0, false, L"0 %"},
        {Status(3), L"The game is up to date", L"", 1, false, L"100 %"},
        {Status(4, 0, 0, 0, L"", {UpdateErrorKind::ServerUnreachable}),
         L"Update failed: update server unreachable", L"You can still play.", 1, true, L"!"},
        {Status(5, 0, 0, 0, L"", {UpdateErrorKind::ConnectionLost}), L"Error: connection lost",
         L"Check your connection and try again.", 0, true, L"!"},
        // A list refused for its signature is not the connection's fault.
        {Status(5, 0, 0, 0, L"", {UpdateErrorKind::UnsignedList}),
         L"Error: unsigned file list: update refused",
         L"Nothing was changed. If this persists, contact support.", 0, true, L"!"},
        {Status(5, 0, 0, 0, L"", {UpdateErrorKind::NotEnoughSpace, 0, 3000000000}),
         L"Error: not enough free disk space: 3.00 GB needed", L"Free up disk space and try again.", 0, true,
         L"!"},
        {Status(6), L"New launcher: restarting…", L"", 1, false, L"100 %"},
        {Status(9), L"", L"", 0, false, L"0 %"},
    };
    for (const Case& c : cases) {
        // The time matters only to the first case: at 1 s the sliding segment stands at 0.6 * 1 =
        // 0.6.
        StatusCardModel m = BuildStatusCardModel(c.status, idle, false, 1.0f);
        EXPECT_EQ(m.title, c.title) << static_cast<int>(c.status.phase);
        EXPECT_EQ(m.detail, c.detail) << static_cast<int>(c.status.phase);
        EXPECT_NEAR(m.fraction, c.fraction, 1e-6) << static_cast<int>(c.status.phase);
        EXPECT_EQ(m.error, c.error) << static_cast<int>(c.status.phase);
        EXPECT_EQ(m.percentText, c.percent) << static_cast<int>(c.status.phase);
    }
}

TEST_F(StatusCardTest, ReasonsReadInTheGivenLanguage) {
    const UpdateError notFound{UpdateErrorKind::Response, 404};
    EXPECT_EQ(ReasonText(notFound, 0), L"response 404");
    EXPECT_EQ(ReasonText(notFound, 11), L"r\u00E9ponse 404");
    // Only the first seven letters are compared, enough to show that the German text was chosen.
    EXPECT_EQ(ReasonText(notFound, 2).substr(0, 7), L"Antwort");
    EXPECT_EQ(ReasonText({UpdateErrorKind::FileInUse}, 0), L"file in use: close the game and try again");
    // A default UpdateError has the kind None and gives no text.
    EXPECT_EQ(ReasonText({}, 0), L"");
    UpdateError full{UpdateErrorKind::NotEnoughSpace};
    // Sizes count in powers of ten: 12,500,000,000 bytes read "12.50 GB".
    full.bytes = 12'500'000'000;
    EXPECT_EQ(ReasonText(full, 0), L"not enough free disk space: 12.50 GB needed");
}

TEST_F(StatusCardTest, DownloadStatistics) {
    // At speed 0 there is neither a speed nor a time left, which would need a division by it; only
    // the bytes remain.
    StatusCardModel slow = BuildStatusCardModel(Status(2, 12'400'000, 1'250'000'000, 0), idle, false, 0);
    ASSERT_EQ(slow.statistics.size(), 1u);
    EXPECT_EQ(slow.statistics[0].second, L"12.4 MB / 1.25 GB");

    StatusCardModel fast =
        BuildStatusCardModel(Status(2, 12'400'000, 1'250'000'000, 3'100'000), idle, false, 0);
    ASSERT_EQ(fast.statistics.size(), 3u);
    EXPECT_EQ(fast.statistics[1], (std::pair<std::wstring, std::wstring>{L"Speed ", L"3.1 MB/s"}));
    EXPECT_EQ(fast.statistics[2], (std::pair<std::wstring, std::wstring>{L"Left ", L"6 min 39"}));

    // The language change reaches the figures as well as the words: a decimal comma and "Mo"
    // instead of "MB".
    g_launcher.language = 11;
    StatusCardModel french =
        BuildStatusCardModel(Status(2, 12'400'000, 1'250'000'000, 3'100'000), idle, false, 0);
    EXPECT_EQ(french.statistics[0].second, L"12,4 Mo / 1,25 Go");
}

// A download as the card shows it: running, paused by the player or seen
// paused by the worker (the bar keeps its fill, the bytes stay, the speed
// and the time left go), waiting to try again, and what a launch or another
// phase leaves of it.
TEST_F(StatusCardTest, ModelOfADownloadPausedOrRetrying) {
    // A quarter done (312.5 MB of 1.25 GB) and with a speed above 0. When the speed and the time
    // left are missing from a case, the pause or the launch is the reason and not a speed of 0.
    auto download = [](bool workerPaused, uint32_t retryIn, UpdateError reason = {}) {
        UpdateStatus s = Status(2, 312'500'000, 1'250'000'000, 3'100'000, L"data\\maps\\field.dat");
        s.paused = workerPaused;
        s.retryInSeconds = retryIn;
        s.retryReason = reason;
        return s;
    };
    UpdateStatus launcher = download(true, 0);
    launcher.itemIsLauncher = true;
    LaunchState single;
    single.singleLaunchInProgress = true;
    struct Case {
        const char* what;
        UpdateStatus status;
        bool pausedByPlayer;
        // A pointer, so that the checks below can tell the idle cases from the launch by comparing
        // addresses.
        const LaunchState* launch;
        const wchar_t* title;
        const wchar_t* detail;
        size_t statistics;
        bool paused;
        const wchar_t* button;
    } cases[] = {
        {"running", download(false, 0), false, &idle, L"Downloading updates", L"field.dat", 3, false,
         L"Pause"},
        {"paused by the player", download(false, 0), true, &idle, L"Download paused", L"field.dat", 1, true,
         L"Resume"},
        {"paused, as the worker says", download(true, 0), false, &idle, L"Download paused", L"field.dat", 1,
         true, L"Resume"},
        {"the launcher paused", launcher, true, &idle, L"Download paused", L"launcher", 1, true, L"Resume"},
        {"waiting after a lost connection", download(false, 8, {UpdateErrorKind::ConnectionLost}), false,
         &idle, L"Downloading updates", L"Connection lost: trying again in 8 s", 3, false, L"Pause"},
        {"waiting for a busy server", download(false, 120, {UpdateErrorKind::Response, 503}), false, &idle,
         L"Downloading updates", L"Response 503: trying again in 120 s", 3, false, L"Pause"},
        {"paused while a retry waits", download(false, 8, {UpdateErrorKind::ConnectionLost}), true, &idle,
         L"Download paused", L"field.dat", 1, true, L"Resume"},
        {"a launch over the download", download(false, 0), true, &single, L"Starting the game", L"Starting…",
         0, false, L""},
        {"up to date, the pause still asked", Status(3), true, &idle, L"The game is up to date", L"", 0,
         false, L""},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure message, since all cases share the same checks.
        SCOPED_TRACE(c.what);
        const StatusCardModel m = BuildStatusCardModel(c.status, *c.launch, false, 0, c.pausedByPlayer);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.detail, c.detail);
        EXPECT_EQ(m.statistics.size(), c.statistics);
        EXPECT_EQ(m.paused, c.paused);
        EXPECT_EQ(m.pauseButton, c.button);
        // The function does not know about launches. In the case with a launch over a paused
        // download it still answers true, while the model's `paused` is false; the second half of
        // the expected value allows for that.
        EXPECT_EQ(DownloadsShownPaused(c.status, c.pausedByPlayer), c.paused || c.launch != &idle);
        // The other cases have no statistics, so reading the first entry there would be out of
        // bounds. Their fraction is not that of the download either.
        if (c.launch == &idle && c.status.phase == UpdatePhase::Downloading) {
            EXPECT_NEAR(m.fraction, 0.25, 1e-9) << "the bar keeps its fill";
            EXPECT_EQ(m.percentText, L"25 %");
            EXPECT_EQ(m.statistics[0].second, L"312.5 MB / 1.25 GB");
        }
    }
    // The reason reads as the start of a sentence in the language.
    const struct {
        int language;
        UpdateError reason;
        const wchar_t* detail;
    } languages[] = {
        {11, {UpdateErrorKind::ConnectionLost}, L"Connexion coupée : nouvel essai dans 8 s"},
        {12, {UpdateErrorKind::ConnectionLost}, L"Η σύνδεση διακόπηκε: νέα προσπάθεια σε 8 δευτ."},
        {10, {UpdateErrorKind::ServerUnreachable}, L"Сервер обновлений недоступен: повтор через 8 с"},
    };
    for (const auto& l : languages) {
        g_launcher.language = l.language;
        // The reason, the sentence around it and the rule for its first letter all follow the
        // current language, so setting g_launcher.language is enough.
        EXPECT_EQ(BuildStatusCardModel(download(false, 8, l.reason), idle, false, 0).detail, l.detail);
    }
}

TEST_F(StatusCardTest, LaunchOverrides) {
    LaunchState single;
    single.singleLaunchInProgress = true;
    single.stage = 2;
    single.progress = 0.37;
    // UpToDate alone would show "100 %", so "37 %" proves that the launch's progress has replaced
    // the update's.
    StatusCardModel m = BuildStatusCardModel(Status(3), single, false, 0);
    EXPECT_EQ(m.title, L"Starting the game");
    EXPECT_EQ(m.detail, L"Loading game data…");
    EXPECT_EQ(m.percentText, L"37 %");

    // Stage 0 together with anti-cheat is the one pair that replaces the stage's own caption.
    single.stage = 0;
    EXPECT_EQ(
        BuildStatusCardModel(Status(4, 0, 0, 0, L"", {UpdateErrorKind::DamagedFile}), single, true, 0).detail,
        L"Starting Easy Anti-Cheat protection…");
    // Unreachable sets the error flag first and the launch has to clear it, or the card would show
    // "!" instead of the launch's percentage.
    EXPECT_FALSE(
        BuildStatusCardModel(Status(4, 0, 0, 0, L"", {UpdateErrorKind::DamagedFile}), single, true, 0).error);

    LaunchState multi;
    multi.multiLaunchInProgress = true;
    // The finished window has a progress of only 0.1 but is expected to count as 1. The sum is
    // then 1.8 over four windows; with 0.1 it would be 0.9.
    multi.windows = {Row(1, 0.5f, 2, false), Row(0, 0.1f, 0, true), Row(3, 0.3f, 1, false),
                     Row(4, 0.0f, 0, false)};
    StatusCardModel mm = BuildStatusCardModel(Status(3), multi, false, 0);
    EXPECT_NEAR(mm.fraction, (0.5 + 1 + 0.3 + 0) / 4, 1e-6); // progress is a float
    EXPECT_EQ(mm.percentText, L"45 %");
    CardGeometry g = CardGeometryFor(multi);
    // 26 * 4 + 76 = 180, and 482 - 180 = 302 keeps the bottom edge in place.
    EXPECT_EQ(g.height, 180);
    EXPECT_EQ(g.top, 302);
}

TEST_F(StatusCardTest, DrawingFailedShowsRetryAndEmptyTrack) {
    UpdateStatus failed = Status(5, 0, 0, 0, L"", {UpdateErrorKind::ConnectionLost});
    // Failed leaves the fraction at 0, so the fill's width of 0 is not above the 6 px limit and
    // nothing red is drawn in the bar.
    DrawStatusCard(BuildStatusCardModel(failed, idle, false, 0), failed, idle, false, 0);
    EXPECT_EQ(HitRegionOf(ControlId::Retry).x, 120);
    // The card's top of 382 plus 68 gives the 450 checked next.
    EXPECT_EQ(HitRegionOf(ControlId::Retry).y, 450);
    const recording::DrawOp* retry = recording::FindText(L"Retry ›");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->color, 0xFFFF8B80u);
    for (const auto& op : recording::Ops())
        EXPECT_NE(op.color, 0xFFE0453Au) << "no red fill at fraction 0";

    // Both have to be cleared: the Retry region of the failed frame would otherwise still be there
    // and hide whether the second frame records one.
    recording::Reset();
    ResetHitRegions(); // a new frame
    UpdateStatus unreachable = Status(4, 0, 0, 0, L"", {UpdateErrorKind::DamagedFile});
    DrawStatusCard(BuildStatusCardModel(unreachable, idle, false, 0), unreachable, idle, false, 0);
    // A width of 0 stands for a region that was not recorded in this frame.
    EXPECT_EQ(HitRegionOf(ControlId::Retry).width, 0);
    bool redBar = false;
    // The colour and the full width of 498 together pick out the fill itself. The glow layers
    // around it are wider and have another colour.
    for (const auto& op : recording::Ops())
        redBar |=
            op.kind == recording::OpKind::FillRoundRect && op.color == 0xFFE0453A && op.rect.width == 498;
    EXPECT_TRUE(redBar);
}

TEST_F(StatusCardTest, FewFilesShowOnlyTheTrack) {
    // 5 of 500 files: 4.98 px is not above 6, so no fill is drawn.
    UpdateStatus s = Status(1, 5, 500);
    DrawStatusCard(BuildStatusCardModel(s, idle, false, 0), s, idle, false, 0);
    // The track is a plain rounded rectangle, while the fill of a bar without an error is the one
    // with a gradient, so its absence means an empty bar.
    for (const auto& op : recording::Ops())
        EXPECT_NE(op.kind, recording::OpKind::FillRoundRectLinear);
}

// The Pause button sits at the bar's end on the statistics' line, clear of
// them; paused, it says Resume and the bar stops shimmering.
TEST_F(StatusCardTest, DrawingThePauseButton) {
    // The 937,500,000 bytes left at 3,100,000 per second take 302.4 s, which is the "5 min 02"
    // looked for below.
    UpdateStatus s = Status(2, 312'500'000, 1'250'000'000, 3'100'000, L"data\\field.dat");
    // Draws one complete frame from a clean recording. It captures `s` by reference, so the phase
    // changed at the end of the test takes effect in the next call.
    auto draw = [&](bool pausedByPlayer) {
        recording::Reset();
        ResetHitRegions();
        DrawStatusCard(BuildStatusCardModel(s, idle, false, 0, pausedByPlayer), s, idle, false, 0);
    };
    auto count = [](recording::OpKind kind) {
        int n = 0;
        for (const recording::DrawOp& op : recording::Ops())
            n += op.kind == kind ? 1 : 0;
        return n;
    };
    draw(false);
    const recording::DrawOp* pause = recording::FindText(L"Pause");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->kind, recording::OpKind::TextAt);
    EXPECT_EQ(pause->color, 0xFFF2C14Eu);
    EXPECT_TRUE(pause->bold);
    // The fake canvas measures 6 px for a character at this size, so "Pause" is 30 px wide and
    // starts at 592.
    EXPECT_EQ(pause->rect.x + 5 * 6, 622) << "its end at the bar's end: 5 characters of 6 px";
    const recording::DrawOp* left = recording::FindText(L"5 min 02");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(pause->rect.y, left->rect.y) << "on the statistics' line";
    // The icon and its gap take 8 + 5 = 13 px before the text, so the eight characters of the time
    // must end left of that point.
    EXPECT_LT(left->rect.x + 8 * 6, pause->rect.x - 13) << "the statistics end before its icon";
    const HitRegion region = HitRegionOf(ControlId::PauseDownloads);
    // 573: the icon's left edge at 579 less the 6 px margin. The same margin on the right gives
    // the 628 checked next.
    EXPECT_EQ(region.x, 622 - 30 - 13 - 6);
    EXPECT_EQ(region.x + region.width, 628);
    EXPECT_EQ(region.y, 450);
    EXPECT_EQ(region.height, 22);
    // The count is exact because the shimmer uses a gradient fill, which is a different kind of
    // operation.
    EXPECT_EQ(count(recording::OpKind::FillRect), 2) << "the two bars of its icon";
    // With a single bar the only clip pushed is the one around the shimmer, so counting clips
    // tells whether it was drawn.
    EXPECT_EQ(count(recording::OpKind::PushClip), 1) << "the shimmer";

    g_ui.hovered = ControlId::PauseDownloads;
    draw(false);
    EXPECT_EQ(recording::FindText(L"Pause")->color, 0xFFFFFFFFu);
    // The hover is global; put back here, it no longer colours the frames that follow.
    g_ui.hovered = ControlId::None;

    draw(true);
    EXPECT_EQ(recording::FindText(L"Pause"), nullptr);
    const recording::DrawOp* resume = recording::FindText(L"Resume");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->rect.x + 6 * 6, 622);
    EXPECT_EQ(recording::FindText(L"Download paused")->size, 15);
    EXPECT_EQ(count(recording::OpKind::Polygon), 1) << "the resume triangle";
    EXPECT_EQ(count(recording::OpKind::FillRect), 0);
    EXPECT_EQ(count(recording::OpKind::PushClip), 0) << "no shimmer while paused";
    bool fill = false;
    for (const recording::DrawOp& op : recording::Ops())
        fill |= op.kind == recording::OpKind::FillRoundRectLinear && op.rect.width == 498 * 0.25f;
    EXPECT_TRUE(fill) << "the bar keeps its fill";
    EXPECT_EQ(recording::FindText(L"Speed "), nullptr);

    // The player's pause is still passed as true, so only the change of phase can remove the
    // button and its region.
    s.phase = UpdatePhase::CheckingFiles;
    draw(true);
    EXPECT_EQ(HitRegionOf(ControlId::PauseDownloads).width, 0) << "only while downloading";
    EXPECT_EQ(recording::FindText(L"Resume"), nullptr);
}
