/*
 * Checks how patch notes are parsed, loaded, dismissed and drawn, using in-memory files and a
 * canvas that records its calls. The parsing test passes strings straight to ParsePatchNotes. The
 * others call Arrange, put files in place and then load, because the loaded notes are global and
 * Arrange does not clear them.
 */
#include "render/patch_notes.h"
#include "render/patch_notes_panel.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_canvas.h"
#include "platform/fake/fake_platform.h"
#include "render/hit_regions.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kPrefix = L"https://www.arvenhal.example/";
// Ends in a backslash because LoadPatchNotes appends "patchnotes\" directly; kUser has none
// because "\notes.cfg" brings its own.
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";

std::string Notes(const std::string& id, const std::string& link, const std::string& items) {
    return id + "\nPATCH 1.4\nThe Ember Tide\nRead more\n" + link + "\n" + items;
}

void Arrange() {
    fake::Reset();
    recording::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    fake::PutFolder(kUser);
    g_launcher = LauncherState{};
    g_launcher.gameFolder = kGame;
}

} // namespace

TEST(PatchNotesParse, FormatRules) {
    // "plain" and the empty line are skipped. The items starting with A, the empty head, B and C
    // fill the four places, so D and E are dropped.
    PatchNotes n = ParsePatchNotes(Notes("id-1", "https://www.arvenhal.example/n/1",
                                         "A|one\r\n|no head\nB|two|bars\nplain\n\nC|\nD|four\nE|five"),
                                   kPrefix);
    EXPECT_EQ(n.identifier, L"id-1");
    EXPECT_EQ(n.title, L"The Ember Tide");
    EXPECT_EQ(n.linkTarget, L"https://www.arvenhal.example/n/1");
    ASSERT_EQ(n.items.size(), 4u);
    EXPECT_EQ(n.items[0].text, L"one"); // the CR is removed
    EXPECT_EQ(n.items[1].head, L"");
    EXPECT_EQ(n.items[2].text, L"two|bars");
    EXPECT_EQ(n.items[3].head, L"C");
    EXPECT_EQ(n.items[3].text, L"");

    // Wrong scheme, wrong letter case and a link shorter than the prefix must each leave the
    // target empty.
    for (const char* link :
         {"http://www.arvenhal.example/n", "HTTPS://www.arvenhal.example/n", "https://www.arvenhal.exampl"})
        EXPECT_EQ(ParsePatchNotes(Notes("i", link, "A|b"), kPrefix).linkTarget, L"") << link;
    EXPECT_EQ(ParsePatchNotes("a\nb\nc\nd\ne\n", kPrefix).title, L"") << "five lines are no notes";
    // The extra empty line counts as the sixth, whereas the newline ending the fifth line above
    // did not.
    PatchNotes six = ParsePatchNotes("a\nb\nTitle\nd\ne\n\n", kPrefix);
    EXPECT_EQ(six.title, L"Title");
    EXPECT_TRUE(six.items.empty());
}

TEST(PatchNotesLoad, FallbackDismissalAndReappearance) {
    Arrange();
    fake::PutFile(kGame + L"patchnotes\\en.txt", Notes("en-1", "https://www.arvenhal.example/x", "A|b"));
    LoadPatchNotes("fr"); // no fr.txt: English
    EXPECT_EQ(CurrentPatchNotes().identifier, L"en-1");
    EXPECT_TRUE(PatchNotesShown());

    DismissPatchNotes();
    EXPECT_FALSE(PatchNotesShown());
    std::string cfg;
    ASSERT_TRUE(fake::GetFile(kUser + L"\\notes.cfg", &cfg));
    EXPECT_EQ(cfg, "en-1\r\n");
    // Loading works out the hidden flag again, so this proves the dismissal was read back from
    // notes.cfg.
    LoadPatchNotes("fr"); // a restart
    EXPECT_FALSE(PatchNotesShown());

    // notes.cfg still holds "en-1", so notes with another identifier show again.
    fake::PutFile(kGame + L"patchnotes\\fr.txt", Notes("fr-1", "", "A|b"));
    LoadPatchNotes("fr");
    EXPECT_TRUE(PatchNotesShown());
    EXPECT_EQ(CurrentPatchNotes().linkTarget, L"");

    // One byte over the 65,535 limit.
    fake::PutFile(kGame + L"patchnotes\\de.txt", std::string(65536, 'x'));
    LoadPatchNotes("de"); // over-large: English again, still dismissed
    EXPECT_EQ(CurrentPatchNotes().identifier, L"en-1");
    EXPECT_FALSE(PatchNotesShown());
}

TEST(PatchNotesLoad, BannerLimits) {
    Arrange();
    fake::PutFile(kGame + L"patchnotes\\en.txt", Notes("en-1", "", "A|b"));
    fake::PutFile(kGame + L"patchnotes\\banner.jpg", "IMG 1520 564");
    LoadPatchNotes("en");
    EXPECT_TRUE(CurrentPatchNotes().banner);
    // The seven leading characters bring the file to 8,388,614 bytes, over the limit of 8,388,607.
    // The earlier banner must not survive the reload.
    fake::PutFile(kGame + L"patchnotes\\banner.jpg", "IMG 1 1" + std::string(8388607, ' '));
    LoadPatchNotes("en");
    EXPECT_FALSE(CurrentPatchNotes().banner);
}

TEST(PatchNotesPanel, LinkAndCloseRegions) {
    Arrange();
    fake::PutFile(kGame + L"patchnotes\\en.txt",
                  Notes("en-1", "https://www.arvenhal.example/x", "A|one\nB|two\nC|three"));
    LoadPatchNotes("en");
    DrawPatchNotesPanel();
    EXPECT_EQ(HitRegionOf(ControlId::NotesClose).x, 820);
    EXPECT_EQ(HitRegionOf(ControlId::NotesLink).y, 170 + 22 * 3 + 8);
    // "Read more": 9 characters of 6 px in the recording measurer, plus 30.
    EXPECT_FLOAT_EQ(HitRegionOf(ControlId::NotesLink).width, 9 * 6 + 30);
    EXPECT_NE(recording::FindText(L" · two"), nullptr);
}
