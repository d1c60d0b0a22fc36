/*
 * Runs the folder resolution against the fake platform, where environment, folders, short names,
 * owners and failures are set by hand. A test first resets the fake and arranges one situation,
 * then compares the returned path and, where it matters, what was created on the way.
 */
#include "core/user_data.h"

#include "platform/fake/fake_platform.h"
#include "platform/files.h"

#include <gtest/gtest.h>

namespace {

// Ends in a backslash because the resolver appends "userdata" directly; kUserdata below is the
// result of that joining.
const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
const std::wstring kUserdata = L"C:\\Games\\Arvenhal\\userdata";

// Resets the fake first, so anything else a test arranges has to come after this call.
void SetLocal(const std::wstring& localAppData) {
    fake::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", localAppData);
    fake::PutFolder(localAppData);
    fake::PutFolder(L"C:\\Games\\Arvenhal");
}

} // namespace

TEST(UserData, OrdinaryAccountGetsLocalFolderCreated) {
    SetLocal(L"C:\\Users\\anna\\AppData\\Local");
    EXPECT_EQ(ResolveUserDataFolder(kGame), L"C:\\Users\\anna\\AppData\\Local\\Arvenhal");
    EXPECT_TRUE(fake::IsFolder(L"C:\\Users\\anna\\AppData\\Local\\Arvenhal"));
    EXPECT_FALSE(fake::Exists(kUserdata));
}

// Only the short form has to fit the ANSI code page. The returned path is still the long one.
TEST(UserData, NonAnsiNameWithAsciiShortNameStaysLocalInLongForm) {
    const std::wstring local = L"C:\\Users\\Дмитрий\\AppData\\Local";
    SetLocal(local);
    fake::SetShortPathName(local + L"\\Arvenhal", L"C:\\Users\\D04F~1\\AppData\\Local\\Arvenhal");
    EXPECT_EQ(ResolveUserDataFolder(kGame), local + L"\\Arvenhal");
}

TEST(UserData, NoShortNamesMovesToOwnerOnlyUserdata) {
    const std::wstring local = L"C:\\Users\\Дмитрий\\AppData\\Local";
    SetLocal(local);
    // Without a short form the long Cyrillic path itself is tested, and it does not fit.
    fake::SetShortPathName(local + L"\\Arvenhal", L"", false);
    EXPECT_EQ(ResolveUserDataFolder(kGame), kUserdata);
    EXPECT_TRUE(fake::CreatedOwnerOnly(kUserdata));
    // Resolved again: the existing folder is reused.
    EXPECT_EQ(ResolveUserDataFolder(kGame), kUserdata);
}

// Each row spoils the fallback folder in one way, and the local path must come back although it
// does not fit the code page. In the last row the second folder creation fails: the first is the
// local folder, the second "userdata".
TEST(UserData, UnsuitableUserdataFallsBackToLocal) {
    const std::wstring local = L"C:\\Users\\Дмитрий\\AppData\\Local";
    struct Case {
        const char* what;
        void (*arrange)();
    } cases[] = {
        {"a plain file", [] { fake::PutFile(kUserdata, "x"); }},
        {"a junction",
         [] {
             fake::PutFolder(kUserdata);
             fake::SetAttributes(kUserdata, plat::kAttrDirectory | plat::kAttrReparsePoint);
         }},
        {"another owner",
         [] {
             fake::PutFolder(kUserdata);
             fake::SetOwnedByCurrentUser(kUserdata, false);
         }},
        {"creation fails", [] { fake::FailNth(fake::FakeOp::CreateFolder, 2, 5); }},
    };
    for (const Case& c : cases) {
        SetLocal(local);
        fake::SetShortPathName(local + L"\\Arvenhal", L"", false);
        // Has to follow SetLocal, whose reset would wipe the arrangement.
        c.arrange();
        EXPECT_EQ(ResolveUserDataFolder(kGame), local + L"\\Arvenhal") << c.what;
    }
}

TEST(UserData, NoLocalAppDataMeansNone) {
    // The reset leaves LOCALAPPDATA unset, and the resolver returns before it creates anything.
    fake::Reset();
    EXPECT_EQ(ResolveUserDataFolder(kGame), L"");
    EXPECT_TRUE(fake::ListFiles().empty());
}
