/*
 * Checks the settings panel by drawing it on a recording canvas and reading back two things:
 * g_settingsRows for what can be clicked, and the recorded ops for what was drawn, where and in
 * which colour. The fixture puts shared globals into a known state; a test then changes the tab,
 * language, hover or edited settings and draws again. Expected row numbers and positions follow
 * from the drawing order and its arithmetic, so a new setting, tab or label text shifts them.
 */
#include "render/settings_panel_view.h"

#include "core/launcher_state.h"
#include "core/localization.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/hit_regions.h"
#include "render/ui_state.h"
#include "settings/display_modes.h"

#include <gtest/gtest.h>

// The recording canvas measures a character as half the font size wide, so
// a pill of n characters at 12 px is 6 n + 24 wide.
namespace {

using K = SettingsRowKind;
// The first row of a tab's content: after the close button and the tabs.
constexpr size_t kFirstRow = 1 + kSettingsTabCount;

class SettingsPanelViewTest : public ::testing::Test {
  protected:
    // The panel takes its input from globals that outlive a test, so these start afresh: language
    // 0, the Display tab and an open panel. The row list is not among them, because drawing the
    // panel empties it.
    void SetUp() override {
        fake::Reset();
        recording::Reset();
        g_launcher = LauncherState{};
        g_launcher.language = 0;
        g_ui = UiState{};
        g_settingsPanelOpen = true;
        g_settingsTab = SettingsTab::Display;
        g_editedSettings = GameSettings{};
        // Two modes give resolutionIndex 1 and 2 a size to show and leave 3 just out of range,
        // which ValueTexts relies on.
        g_displayModes = {{1024, 768}, {1920, 1080}};
    }
    static void Draw() {
        // Drops the previous frame's ops, so searches by text or rectangle see one frame only.
        recording::Reset();
        DrawSettingsPanel();
    }
    static std::vector<K> Kinds() {
        std::vector<K> kinds;
        for (const SettingsRow& row : g_settingsRows)
            kinds.push_back(row.kind);
        return kinds;
    }
    // The op that fills the row's rectangle (a pill or a button).
    static const recording::DrawOp* FillOf(const SettingsRow& row) {
        // Exact float comparison works because the view hands the same rectangle to the row and to
        // the fill; the height is not compared. The result points into the recording, so use it
        // before the next Draw.
        for (const recording::DrawOp& op : recording::Ops())
            if ((op.kind == recording::OpKind::FillRoundRect ||
                 op.kind == recording::OpKind::FillRoundRectLinear) &&
                op.rect.x == row.left && op.rect.y == row.top && op.rect.width == row.width)
                return &op;
        return nullptr;
    }
    static bool Selected(int row) {
        const recording::DrawOp* op = FillOf(g_settingsRows[row]);
        // Among pills only a selected one has a gradient fill, and the recorded colour is the
        // gradient's top one. The Default button is filled with the same gradient, so this check
        // means nothing for footer rows.
        return op && op->kind == recording::OpKind::FillRoundRectLinear && op->color == 0xFF8A1C12;
    }
    static std::vector<int> SelectedRows() {
        std::vector<int> rows;
        // Stops short of the three footer rows, where Default would pass for a selected pill.
        // Adding 3 to i avoids size() - 3, which would wrap round on a list shorter than that.
        for (size_t i = kFirstRow; i + 3 < g_settingsRows.size(); ++i)
            if (Selected(static_cast<int>(i))) rows.push_back(static_cast<int>(i));
        return rows;
    }
};

std::vector<K> Repeat(K kind, int n) {
    return std::vector<K>(n, kind);
}
// The left list is taken by value, so it can be extended and returned while constants such as
// kHead stay unchanged.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One close button and one entry per tab. The length has to agree with kFirstRow, 1 + 4 = 5.
const std::vector<K> kHead = {K::Close, K::SelectTab, K::SelectTab, K::SelectTab, K::SelectTab};
const std::vector<K> kFooter = {K::ResetDefaults, K::Cancel, K::Apply};

} // namespace

TEST_F(SettingsPanelViewTest, ClosedPanelDrawsNothingAndLeavesNoRows) {
    // The leftover row stands for an earlier frame. Without it the test could pass even if a
    // closed panel did not clear the list.
    g_settingsRows.push_back({});
    g_settingsPanelOpen = false;
    Draw();
    EXPECT_TRUE(g_settingsRows.empty());
    EXPECT_TRUE(recording::Ops().empty());
}

TEST_F(SettingsPanelViewTest, RowsOfEachTabInDrawingOrder) {
    Draw();
    // Five fixed rows, three window mode pills, two resolution arrows, five more pills and the
    // three buttons make 18. That puts the resolution arrows at rows 8 and 9.
    EXPECT_EQ(Kinds(),
              kHead + Repeat(K::SetValue, 3) + Repeat(K::Step, 2) + Repeat(K::SetValue, 5) + kFooter);
    EXPECT_EQ(g_settingsRows.size(), 18u) << "600 to 617";
    EXPECT_EQ(g_settingsRows[8].target, &GameSettings::resolutionIndex);
    EXPECT_EQ(g_settingsRows[8].value, -1);
    EXPECT_EQ(g_settingsRows[9].value, +1);
    EXPECT_EQ(g_settingsRows[11].value, 120);
    for (int tab = 0; tab < kSettingsTabCount; ++tab)
        EXPECT_EQ(g_settingsRows[1 + tab].value, tab) << "the tabs in their order";

    g_settingsTab = SettingsTab::Graphics;
    Draw();
    // The 27 are four shadow, four anti-aliasing and three distance pills, then two for each of
    // eight switches. So the switches start at row 20, and row 35 is the off pill of the last one.
    EXPECT_EQ(Kinds(), kHead + Repeat(K::ApplyPreset, 4) + Repeat(K::SetValue, 27) + kFooter);
    EXPECT_EQ(g_settingsRows.size(), 39u) << "600 to 638";
    EXPECT_EQ(g_settingsRows[20].target, &GameSettings::fog);
    EXPECT_EQ(g_settingsRows[35].target, &GameSettings::colorGrading);
    EXPECT_EQ(g_settingsRows[35].value, 0);
    EXPECT_EQ(g_settingsRows[16].value, 4) << "the anti-aliasing pills 0, 1, 2, 4";

    g_settingsTab = SettingsTab::Sound;
    Draw();
    // Music has rows 5 and 6, effects 7 and 8, two pairs of pills 9 to 12, and voice 13 and 14.
    // The rows checked below are thus a next arrow, another next arrow and a previous one.
    EXPECT_EQ(Kinds(), kHead + Repeat(K::Step, 4) + Repeat(K::SetValue, 4) + Repeat(K::Step, 2) + kFooter);
    EXPECT_EQ(g_settingsRows[6].target, &GameSettings::musicVolume);
    EXPECT_EQ(g_settingsRows[8].target, &GameSettings::effectsVolume);
    EXPECT_EQ(g_settingsRows[13].target, &GameSettings::voiceVolume);

    g_settingsTab = SettingsTab::Downloads;
    Draw();
    EXPECT_EQ(Kinds(), kHead + Repeat(K::SetValue, 7) + kFooter);
    std::vector<int32_t> values;
    // The seven pills share one field and differ only in the value they carry.
    for (size_t i = kFirstRow; i < kFirstRow + 7; ++i) {
        EXPECT_EQ(g_settingsRows[i].target, &GameSettings::downloadSpeedLimit) << i;
        values.push_back(g_settingsRows[i].value);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 2, 5, 10, 20, 50}));
}

TEST_F(SettingsPanelViewTest, PlacesOfTheFixedParts) {
    Draw();
    auto rect = [](int i) {
        const SettingsRow& r = g_settingsRows[i];
        return std::vector<float>{r.left, r.top, r.width, r.height};
    };
    EXPECT_EQ(rect(0), (std::vector<float>{740, 32, 26, 26})) << "the close button";
    // The left is 180 + 18 and the top 22 + 56. The width is 7 x 6 + 24 for a pill plus 8 for a
    // tab, so the next tab starts at 198 + 74 + 6 = 278.
    EXPECT_EQ(rect(1), (std::vector<float>{198, 78, 74, 26})) << "Display: 7 characters";
    EXPECT_EQ(rect(2), (std::vector<float>{278, 78, 80, 26}));
    EXPECT_EQ(rect(3), (std::vector<float>{364, 78, 62, 26}));
    EXPECT_EQ(rect(4), (std::vector<float>{432, 78, 86, 26})) << "Downloads: 9 characters";
    // Content begins at x 180 + 22 = 202, so pills begin at 372. The cursor starts at 114 and the
    // section header moves it to 138.
    EXPECT_EQ(rect(5), (std::vector<float>{372, 139, 72, 22})) << "first pill: x + 170, cursor + 1";
    EXPECT_EQ(rect(6), (std::vector<float>{450, 139, 84, 22}));
    EXPECT_EQ(rect(8), (std::vector<float>{372, 165, 26, 22})) << "previous arrow";
    EXPECT_EQ(rect(9), (std::vector<float>{594, 165, 26, 22})) << "next arrow";
    // The resolution row leaves the cursor at 190, and a new section header adds 24 before this
    // pill.
    EXPECT_EQ(rect(10), (std::vector<float>{372, 215, 36, 22}));
    EXPECT_EQ(rect(15), (std::vector<float>{198, 494, 76, 32})) << "Default";
    EXPECT_EQ(rect(16), (std::vector<float>{610, 494, 70, 32})) << "Cancel";
    EXPECT_EQ(rect(17), (std::vector<float>{688, 494, 74, 32})) << "Apply";
    const recording::DrawOp* title = recording::FindText(L"Game settings");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->family, L"Quattrocento");
    EXPECT_EQ(title->size, 17);
    EXPECT_EQ(title->color, 0xFFF2C14Eu);
    const recording::DrawOp* note = recording::FindText(L"will apply the next time the game starts.");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->rect.y, 456);
    EXPECT_EQ(recording::Ops()[0].kind, recording::OpKind::FillRect) << "the window is dimmed first";
    EXPECT_EQ(recording::Ops()[0].color, 0xAA000000u);
}

TEST_F(SettingsPanelViewTest, TheGraphicsTabIsTighter) {
    // Collects the top of each line of controls. Comparing with the last entry is enough, since
    // rows are recorded from top to bottom and the controls of a line share one top. The close
    // button, tabs and footer are left out by kind.
    auto pillTops = [] {
        std::vector<float> tops;
        for (const SettingsRow& r : g_settingsRows)
            if (r.kind == K::SetValue || r.kind == K::ApplyPreset || r.kind == K::Step)
                if (tops.empty() || tops.back() != r.top) tops.push_back(r.top);
        return tops;
    };
    g_settingsTab = SettingsTab::Graphics;
    Draw();
    // Lines are 24 apart, except for 48 between 211 and 259, where a section header adds its own
    // 24. On the other tabs the same steps are 26 and 50.
    EXPECT_EQ(pillTops(), (std::vector<float>{139, 163, 187, 211, 259, 283, 307, 331, 355, 379, 403, 427}));
    g_settingsTab = SettingsTab::Display;
    Draw();
    EXPECT_EQ(pillTops(), (std::vector<float>{139, 165, 215, 265}));
    g_settingsTab = SettingsTab::Sound;
    Draw();
    EXPECT_EQ(pillTops(), (std::vector<float>{139, 165, 215, 265, 291}));
    g_settingsTab = SettingsTab::Downloads;
    Draw();
    // Pills may reach x 202 + 556 = 758. Unlimited and the speeds 1, 2, 5 and 10 end at 720; the
    // pill for 20 would run from 726 to 792, so it starts the second line.
    EXPECT_EQ(pillTops(), (std::vector<float>{139, 165})) << "the seven pills on two lines";
}

TEST_F(SettingsPanelViewTest, APillThatWouldCrossTheEdgeStartsANewLine) {
    SettingsLayout layout{100, 26};
    // The widgets are called directly here, so nothing else empties the list, and rows from an
    // earlier test would shift the indexes.
    g_settingsRows.clear();
    recording::Reset();
    g_editedSettings.windowMode = 2;
    // From x + 170 = 170 to x + width = 300: the second and third pills wrap.
    DrawChoiceRow(&layout, 0, 300, L"Mode", &GameSettings::windowMode,
                  {{0, L"Windowed"}, {1, L"Borderless"}, {2, L"Fullscreen"}}, K::SetValue, -1);
    DrawStepperRow(&layout, 0, L"Next", &GameSettings::musicVolume, L"50 %");
    ASSERT_EQ(g_settingsRows.size(), 5u) << "wrapping changes positions, not numbering";
    EXPECT_EQ(g_settingsRows[0].left, 170);
    EXPECT_EQ(g_settingsRows[0].top, 101);
    // Windowed is 72 wide and ends at 242. Borderless would run from 248 to 332, past the edge at
    // 300, so it goes back to x 170 on a new line.
    EXPECT_EQ(g_settingsRows[1].left, 170);
    EXPECT_EQ(g_settingsRows[1].top, 127);
    EXPECT_EQ(g_settingsRows[2].top, 153);
    EXPECT_EQ(g_settingsRows[3].top, 179) << "the next row moves down as far";
    // Three lines of pills and one stepper row: 100 + 4 x 26 = 204.
    EXPECT_EQ(layout.cursor, 204);
    EXPECT_TRUE(Selected(2));
    for (const recording::DrawOp& op : recording::Ops())
        EXPECT_NE(op.kind, recording::OpKind::PushClip) << "nothing is clipped";

    layout = {100, 26};
    DrawChoiceRow(&layout, 0, 800, L"Mode", &GameSettings::windowMode, {{0, L"Windowed"}, {1, L"Borderless"}},
                  K::SetValue, -1);
    // Both pills end at 332, well within 800, so the cursor moves by a single pitch.
    EXPECT_EQ(layout.cursor, 126) << "one line when it fits";
}

TEST_F(SettingsPanelViewTest, SelectedPillsFollowTheEditedCopy) {
    g_editedSettings.windowMode = 1;
    g_editedSettings.fpsLimit = 60;
    g_editedSettings.fieldOfView = 7; // no such option
    Draw();
    // Row 6 is window mode 1 and row 10 is the limit of 60. The resolution arrows are drawn as
    // unselected pills, and a field of view of 7 matches no option, so neither adds a row.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{6, 10}));

    g_settingsTab = SettingsTab::Graphics;
    g_editedSettings = GameSettings{};
    Draw();
    // High preset (6), high shadows (11), TAA (13), far (18), then the first
    // pill (on) of each of the eight switches.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{7, 12, 14, 19, 20, 22, 24, 26, 28, 30, 32, 34}));
    g_editedSettings.shadowLevel = 2;
    g_editedSettings.antiAliasing = 3;
    Draw();
    // The changed values no longer fit the High preset, so the highlight moves from row 7 to row
    // 8. No pill carries shadow level 2 or anti-aliasing 3, so rows 9 to 16 have no selection.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{8, 19, 20, 22, 24, 26, 28, 30, 32, 34}))
        << "Custom; no shadow or anti-aliasing pill";

    g_settingsTab = SettingsTab::Display;
    g_editedSettings = GameSettings{};
    Draw();
    const std::vector<int> tabs = {1};
    // Tabs come before kFirstRow, where SelectedRows does not look, so they are checked by row
    // number.
    EXPECT_TRUE(Selected(1));
    EXPECT_FALSE(Selected(2));

    g_settingsTab = SettingsTab::Downloads;
    g_editedSettings.downloadSpeedLimit = 10;
    Draw();
    // Rows 5 to 11 carry 0, 1, 2, 5, 10, 20 and 50, so the limit of 10 is row 9.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{9})) << "10 MB/s";
    EXPECT_TRUE(Selected(4)) << "the Downloads tab";
    g_editedSettings.downloadSpeedLimit = 0;
    Draw();
    EXPECT_EQ(SelectedRows(), (std::vector<int>{5})) << "Unlimited";
}

TEST_F(SettingsPanelViewTest, ValueTexts) {
    struct Case {
        SettingsTab tab;
        int32_t GameSettings::*field;
        int32_t value;
        const wchar_t* text;
    } cases[] = {
        {SettingsTab::Display, &GameSettings::resolutionIndex, 0, L"Automatic"},
        {SettingsTab::Display, &GameSettings::resolutionIndex, 2, L"1920 × 1080"},
        {SettingsTab::Display, &GameSettings::resolutionIndex, 3, L"Automatic"},
        {SettingsTab::Sound, &GameSettings::musicVolume, 7, L"70 %"},
        {SettingsTab::Sound, &GameSettings::effectsVolume, 3, L"60 %"},
        {SettingsTab::Sound, &GameSettings::voiceVolume, 10, L"100 %"},
    };
    for (const Case& c : cases) {
        g_settingsTab = c.tab;
        g_editedSettings = GameSettings{};
        // Each case starts from default settings and writes one field through its member pointer,
        // so an earlier case cannot influence the text.
        g_editedSettings.*c.field = c.value;
        Draw();
        const recording::DrawOp* op = recording::FindText(c.text);
        ASSERT_NE(op, nullptr) << c.value;
        EXPECT_EQ(op->color, 0xFFFFFFFFu);
        EXPECT_EQ(op->size, 13);
        // The width identifies the box between the arrows: 222 less the 32 where it starts.
        EXPECT_EQ(op->rect.width, 190) << "in the value box";
    }
}

TEST_F(SettingsPanelViewTest, HoverChangesUnselectedPillsButtonsAndTheCloseButton) {
    Draw();
    EXPECT_EQ(FillOf(g_settingsRows[5])->color, 0x800E0604u);
    // The hover is set before drawing, because the colours are chosen during the pass. The index
    // still fits, as the tab records the same rows each time.
    g_ui.hovered = SettingsRowControl(5); // Windowed, not selected
    Draw();
    EXPECT_EQ(FillOf(g_settingsRows[5])->color, 0x28F2C14Eu);
    g_ui.hovered = SettingsRowControl(7); // Fullscreen, selected
    Draw();
    EXPECT_EQ(FillOf(g_settingsRows[7])->color, 0xFF8A1C12u);
    // Finds a row's outline by its corner, as a rounded rectangle or as the close button's
    // ellipse. It gives 0 when there is none, which matches none of the expected colours.
    auto outline = [](const SettingsRow& r) {
        for (const recording::DrawOp& op : recording::Ops())
            if ((op.kind == recording::OpKind::OutlineRoundRect ||
                 op.kind == recording::OpKind::OutlineEllipse) &&
                op.rect.x == r.left && op.rect.y == r.top)
                return op.color;
        return 0u;
    };
    EXPECT_EQ(outline(g_settingsRows[7]), 0xFFF2C14Eu) << "a selected pill ignores hovering";
    // Row 7 is still the hovered one, so this and the next check show Apply and the close button
    // at rest.
    EXPECT_EQ(outline(g_settingsRows[17]), 0xFF6B4A17u);
    EXPECT_EQ(outline(g_settingsRows[0]), 0xFFC8973Cu);
    // One row of each sort: the close button, a stepper arrow and an action button. The arrow is
    // drawn as a pill, so its hover outline differs from the gold of the other two.
    for (int row : {0, 8, 17}) {
        g_ui.hovered = SettingsRowControl(row);
        Draw();
        EXPECT_EQ(outline(g_settingsRows[row]), row == 8 ? 0xC8F2C14Eu : 0xFFFFE6A0u) << row;
    }
}

TEST_F(SettingsPanelViewTest, SectionHeadersInCapitalsOfTheLanguage) {
    struct Case {
        int language;
        SettingsTab tab;
        const wchar_t* header;
        const wchar_t* family;
    } cases[] = {
        {0, SettingsTab::Display, L"SCREEN", L"PT Sans"},
        {1, SettingsTab::Sound, L"SES DÜZEY\u0130", L"PT Sans"},
        {12, SettingsTab::Sound, L"ΕΝΤΑΣΗ", L"Segoe UI"},
        {12, SettingsTab::Display, L"ΟΜΑΛΟΤΗΤΑ", L"Segoe UI"},
        {10, SettingsTab::Graphics, L"КАЧЕСТВО", L"PT Sans"},
    };
    // The cases include Turkish, where i becomes the dotted capital U+0130, and Greek, where
    // capitals lose their accents and the font changes to Segoe UI.
    for (const Case& c : cases) {
        g_launcher.language = c.language;
        g_settingsTab = c.tab;
        Draw();
        const recording::DrawOp* op = recording::FindText(c.header);
        ASSERT_NE(op, nullptr) << c.language;
        // Headers are placed at a point, while labels, pills and values are drawn in a box, so the
        // kind confirms that the header was found.
        EXPECT_EQ(op->kind, recording::OpKind::TextAt);
        EXPECT_EQ(op->family, c.family);
        EXPECT_EQ(op->size, 11);
        EXPECT_EQ(op->color, 0xFFB8863Au);
    }
    g_launcher.language = 12;
    Draw();
    // The title asks for the serif family, unlike the headers, so its change of font for Greek and
    // Cyrillic is checked separately.
    EXPECT_EQ(recording::FindText(L"Ρυθμίσεις παιχνιδιού")->family, L"Segoe UI") << "the title";
    g_launcher.language = 10;
    Draw();
    EXPECT_EQ(recording::FindText(L"Настройки игры")->family, L"PT Sans");
}

// The note above the footer starts at y 456: no row of any tab may reach it,
// in any language (the longest texts wrap pills onto new lines).
TEST_F(SettingsPanelViewTest, EveryTabsRowsStayAboveTheFooterInEveryLanguage) {
    // Repeats the footer's sum, 456, because kPanel is private to the view. Change the two
    // together.
    constexpr float kFooterNoteTop = 22 + 516 - 82;
    for (int language = 0; language < kLanguageCount; ++language) {
        g_launcher.language = language;
        for (SettingsTab tab :
             {SettingsTab::Display, SettingsTab::Graphics, SettingsTab::Sound, SettingsTab::Downloads}) {
            g_settingsTab = tab;
            Draw();
            // More rows than the fixed head and footer means the loop below has something to
            // check. An empty tab would otherwise pass unnoticed.
            ASSERT_GT(g_settingsRows.size(), kFirstRow + 3);
            // The footer buttons are left out because they lie below the note. Wrapping depends on
            // the recording canvas's character widths, so the result holds for those and not for a
            // real font's.
            for (size_t i = kFirstRow; i + 3 < g_settingsRows.size(); ++i)
                EXPECT_LE(g_settingsRows[i].top + g_settingsRows[i].height, kFooterNoteTop)
                    << kLanguages[language].code << " tab " << static_cast<int>(tab) << " row " << i;
        }
    }
}

// The Downloads tab: the speed pills in each language's units, and a footer
// that says the limit acts at once, whatever karnis.cfg allows.
TEST_F(SettingsPanelViewTest, TheDownloadsTabInTheLanguagesUnits) {
    struct Case {
        int language;
        const wchar_t* header;
        const wchar_t* label;
        std::vector<std::wstring> pills;
    } cases[] = {
        {0,
         L"SPEED",
         L"Download speed",
         {L"Unlimited", L"1 MB/s", L"2 MB/s", L"5 MB/s", L"10 MB/s", L"20 MB/s", L"50 MB/s"}},
        {11,
         L"VITESSE",
         L"Vitesse de téléchargement",
         {L"Illimitée", L"1 Mo/s", L"2 Mo/s", L"5 Mo/s", L"10 Mo/s", L"20 Mo/s", L"50 Mo/s"}},
        {10,
         L"СКОРОСТЬ",
         L"Скорость загрузки",
         {L"Без ограничений", L"1 МБ/с", L"2 МБ/с", L"5 МБ/с", L"10 МБ/с", L"20 МБ/с", L"50 МБ/с"}},
    };
    g_settingsTab = SettingsTab::Downloads;
    for (const Case& c : cases) {
        SCOPED_TRACE(kLanguages[c.language].code);
        g_launcher.language = c.language;
        Draw();
        ASSERT_NE(recording::FindText(c.header), nullptr);
        ASSERT_NE(recording::FindText(c.label), nullptr);
        // The pill texts are listed in row order, so entry i belongs to row kFirstRow + i.
        // Comparing corners ties each text to the rectangle that will be clicked.
        for (size_t i = 0; i < c.pills.size(); ++i) {
            const recording::DrawOp* pill = recording::FindText(c.pills[i]);
            ASSERT_NE(pill, nullptr) << i;
            const SettingsRow& row = g_settingsRows[kFirstRow + i];
            EXPECT_EQ(pill->rect.x, row.left) << "drawn in its own pill " << i;
            EXPECT_EQ(pill->rect.y, row.top) << i;
        }
    }
    g_launcher.language = 0;
    // The order matters: the flag is still true when the Sound tab is drawn after the loop, and
    // the warning expected there depends on it.
    for (bool notRewritten : {false, true}) {
        g_settingsFileNotRewritten = notRewritten;
        Draw();
        const recording::DrawOp* note =
            recording::FindText(L"The limit takes effect at once, even on a download in progress.");
        ASSERT_NE(note, nullptr) << notRewritten;
        EXPECT_EQ(note->color, 0xFFA89A82u) << "not the warning's amber";
        EXPECT_EQ(note->rect.y, 456);
        // Both notes use the same place, so the usual one has to be absent, not merely joined by
        // the other.
        EXPECT_EQ(recording::FindText(L"will apply the next time the game starts."), nullptr);
    }
    g_settingsTab = SettingsTab::Sound;
    Draw();
    EXPECT_NE(
        recording::FindText(L"Your settings file could not be read whole: Apply will leave it as it is."),
        nullptr)
        << "the game's tabs keep the warning";
    // SetUp does not assign this flag, so it is put back here; left true, it would replace the
    // footer note that PlacesOfTheFixedParts looks for.
    g_settingsFileNotRewritten = false;
}
