// Windows-side tests of the Win32 backend and of the portable code running on
// it: real files, share modes, the log, the user data folder, the process
// list and the single-instance mutex. Run under Wine by the test command.
#include "core/log.h"
#include "core/user_data.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/win32/win_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// An existing file is emptied first, and the handle is closed before returning because kShareNone
// would refuse the next open. A failed ASSERT ends only this helper: the calling test carries on,
// already marked as failed.
void WriteAll(const std::wstring& path, const std::string& bytes) {
    plat::FileHandle f = plat::OpenFile(path, plat::FileOpen::CreateAlways, plat::kShareNone);
    ASSERT_TRUE(f);
    uint32_t written;
    ASSERT_TRUE(plat::WriteFile(f, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
    plat::CloseFile(f);
}

} // namespace

TEST(Win32Files, WriteReadMoveAndShareModes) {
    std::wstring dir = TempFolder(L"files");
    std::wstring a = dir + L"\\a.bin", b = dir + L"\\b.bin";
    WriteAll(a, "hello");
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo(a, &info));
    EXPECT_EQ(info.size, 5u);
    EXPECT_NE(info.lastWriteTime, 0u);
    EXPECT_FALSE(info.attributes & plat::kAttrDirectory);

    plat::FileHandle append = plat::OpenFile(a, plat::FileOpen::AppendAlways, plat::kShareRead);
    ASSERT_TRUE(append);
    uint32_t written;
    // The file holds 5 bytes and appending starts at its end, so these 6 bring it to the 11 of
    // "hello world".
    ASSERT_TRUE(plat::WriteFile(append, " world", 6, &written));
    EXPECT_TRUE(plat::FlushFile(append));
    // Shared for reading only: another writer is refused, a reader is not.
    EXPECT_FALSE(plat::OpenFile(a, plat::FileOpen::CreateAlways, plat::kShareRead | plat::kShareWrite));
    // The append handle is still open for writing, so this read works only if ReadAll's own open
    // shares write access.
    EXPECT_EQ(ReadAll(a), "hello world");
    plat::CloseFile(append);

    // A target held open without delete sharing cannot be replaced.
    WriteAll(b, "new");
    HANDLE held = ::CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(plat::MoveFileTo(b, a, plat::kMoveReplaceExisting | plat::kMoveWriteThrough));
    ::CloseHandle(held);
    // The identical move passes once the handle is closed, so that handle alone was in the way. It
    // also needs the refused attempt to have left b.bin in place.
    EXPECT_TRUE(plat::MoveFileTo(b, a, plat::kMoveReplaceExisting | plat::kMoveWriteThrough));
    EXPECT_EQ(ReadAll(a), "new");
    EXPECT_FALSE(plat::GetFileInfo(b, &info));

    // Read-only is cleared by setting normal attributes.
    ASSERT_TRUE(plat::SetFileAttributesTo(a, plat::kAttrReadOnly));
    EXPECT_FALSE(plat::DeleteFileAt(a));
    ASSERT_TRUE(plat::SetFileAttributesTo(a, plat::kAttrNormal));
    EXPECT_TRUE(plat::DeleteFileAt(a));
    EXPECT_FALSE(plat::CreateFolder(dir)); // exists
}

// A ".part" reopened by a later run: read, cut after what proved itself,
// written on from there.
TEST(Win32Files, UpdateInPlaceSeekAndTruncate) {
    std::wstring dir = TempFolder(L"part-in-place");
    std::wstring a = dir + L"\\a.part";
    EXPECT_FALSE(plat::OpenFile(a, plat::FileOpen::UpdateExisting, plat::kShareNone))
        << "only an existing file";
    WriteAll(a, "0123456789");
    plat::FileHandle f = plat::OpenFile(a, plat::FileOpen::UpdateExisting, plat::kShareNone);
    ASSERT_TRUE(f);
    char head[4] = {};
    uint32_t got = 0, written = 0;
    ASSERT_TRUE(plat::ReadFile(f, head, 4, &got));
    EXPECT_EQ(std::string(head, got), "0123");
    // Seeking is absolute: the read left the position at 4, and this moves it to 6. Cutting there
    // keeps "012345", and the write then starts at 6, giving the 8 bytes "012345xy".
    ASSERT_TRUE(plat::SeekFile(f, 6));
    ASSERT_TRUE(plat::TruncateFileHere(f));
    ASSERT_TRUE(plat::WriteFile(f, "xy", 2, &written));
    // The write left the position at the end, where a read would return nothing. From offset 1,
    // two bytes are "12", which also shows that one handle can read again after writing.
    ASSERT_TRUE(plat::SeekFile(f, 1));
    ASSERT_TRUE(plat::ReadFile(f, head, 2, &got));
    EXPECT_EQ(std::string(head, got), "12");
    plat::CloseFile(f);
    EXPECT_EQ(ReadAll(a), "012345xy");

    uint64_t free = 0;
    ASSERT_TRUE(plat::FreeDiskSpace(dir, &free));
    EXPECT_GT(free, 0u);
    EXPECT_FALSE(plat::FreeDiskSpace(dir + L"\\no such folder", &free));
}

TEST(Win32Log, SizeRuleAndUtf8OnRealFiles) {
    std::wstring local = TempFolder(L"log");
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
    std::wstring log = local + L"\\Arvenhal\\launcher.log";
    WriteLog(L"copie cachée du jeu fermée (pid 7)");
    std::string first = ReadAll(log);
    // This must stop the test on a short log: below two bytes, size() - 2 would wrap around and
    // substr would throw.
    ASSERT_GE(first.size(), 29u);
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    // The é must arrive as the UTF-8 bytes C3 A9. The literal is split after each \xA9 because a
    // hex escape takes every hex digit that follows, and the next letter, "e", is one.
    EXPECT_NE(first.find("copie cach\xC3\xA9"
                         "e du jeu ferm\xC3\xA9"
                         "e (pid 7)"),
              std::string::npos);
    EXPECT_EQ(first.find("\xEF\xBB\xBF"), std::string::npos);
    EXPECT_NE(first.find(" [" + std::to_string(::GetCurrentProcessId()) + "] "), std::string::npos);

    // The two sizes pin the boundary. A log of exactly kLogSizeLimit bytes is still appended to
    // and may grow past the limit; one byte more and the next write starts the log over.
    WriteAll(log, std::string(kLogSizeLimit, 'x'));
    WriteLog(L"appended");
    EXPECT_GT(ReadAll(log).size(), kLogSizeLimit);
    WriteAll(log, std::string(kLogSizeLimit + 1, 'x'));
    WriteLog(L"alone");
    std::string alone = ReadAll(log);
    // Under 100 bytes means that none of the long run of x survived beside the new line.
    EXPECT_LT(alone.size(), 100u);
    EXPECT_NE(alone.find("alone\r\n"), std::string::npos);

    ::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    std::wstring none;
    // Setting a variable to null removes it, so the lookup must report failure rather than an
    // empty value.
    EXPECT_FALSE(plat::GetEnvironment(L"LOCALAPPDATA", &none));
    WriteLog(L"lost"); // nothing to write to, and no error
}

TEST(Win32UserData, LocalFolderAndOwnerOnlyFallback) {
    std::wstring local = TempFolder(L"user");
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
    std::wstring game = TempFolder(L"game") + L"\\";
    // The game folder is passed with its trailing backslash, here and when "userdata" is joined to
    // it below. LOCALAPPDATA wins while it is set, and the call must leave the Arvenhal folder
    // existing.
    EXPECT_EQ(ResolveUserDataFolder(game), local + L"\\Arvenhal");
    plat::FileInfo info;
    EXPECT_TRUE(plat::GetFileInfo(local + L"\\Arvenhal", &info) && (info.attributes & plat::kAttrDirectory));

    std::wstring shortForm;
    uint32_t n = plat::ShortPathName(local + L"\\Arvenhal", &shortForm);
    EXPECT_GT(n, 0u);
    EXPECT_TRUE(plat::FitsAnsiCodePage(L"C:\\Users\\anna"));
    // This holds only where the ANSI code page lacks these two Chinese characters; under UTF-8,
    // for example, the path would fit.
    EXPECT_FALSE(plat::FitsAnsiCodePage(L"C:\\Users\\\u4E2D\u6587"));

    std::wstring userdata = game + L"userdata";
    ::RemoveDirectoryW(userdata.c_str()); // left by an earlier run in the same prefix
    ASSERT_TRUE(plat::CreateOwnerOnlyFolder(userdata));
    EXPECT_TRUE(plat::GetFileInfo(userdata, &info) && (info.attributes & plat::kAttrDirectory));
    EXPECT_TRUE(plat::OwnedByCurrentUser(userdata));
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    // With LOCALAPPDATA gone the answer is empty, even though the userdata folder just made still
    // stands in the game folder.
    EXPECT_EQ(ResolveUserDataFolder(game), L"");
}

TEST(Win32Processes, ListOpenAndQueryOurselves) {
    uint32_t self = plat::CurrentProcessId();
    bool listed = false;
    // Only the entry with our own pid can set the flag, and the name must match exactly, so
    // renaming the test program breaks this check.
    for (const plat::ProcessEntry& p : plat::ListProcesses())
        if (p.pid == self) listed = p.exeName == L"win_tests.exe";
    EXPECT_TRUE(listed);
    plat::ProcessHandle process = plat::OpenProcessForClose(self);
    ASSERT_TRUE(process);
    std::wstring image;
    ASSERT_TRUE(plat::ProcessImagePath(process, &image));
    // The two paths come from different calls, so letter case is ignored.
    EXPECT_EQ(::lstrcmpiW(image.c_str(), plat::ModulePath().c_str()), 0);
    uint64_t created = 0;
    ASSERT_TRUE(plat::ProcessCreationTime(process, &created));
    EXPECT_GT(created, 0u);
    EXPECT_LE(created, plat::SystemTimeNow());
    // A process handle is signalled only when the process ends, so a zero timeout polls and
    // returns false at once.
    EXPECT_FALSE(plat::WaitForProcess(process, 0)); // still running
    plat::CloseProcess(process);
}

TEST(Win32NamedObjects, SecondCreateSeesTheMutex) {
    // Starts as true so that the first create has to write false itself; the second must then turn
    // it back to true.
    bool existed = true;
    plat::MutexHandle first = plat::CreateNamedMutex(L"Arvenhal.Launcher.Test", &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    // This returns another handle to the same mutex. The first create already made this thread the
    // owner, which is why the wait below succeeds at once.
    plat::MutexHandle second = plat::CreateNamedMutex(L"Arvenhal.Launcher.Test", &existed);
    EXPECT_TRUE(existed);
    // The owning thread may wait on its own mutex again.
    EXPECT_EQ(plat::WaitForMutex(second, 0), plat::WaitResult::Acquired);
    ::CloseHandle(second.raw);
    ::CloseHandle(first.raw);
}
