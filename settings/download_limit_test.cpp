/*
 * Checks the download speed limit at three levels: bytes to limit and back, reading from a user
 * data folder, and saving into one. The file cases run against the fake platform, whose files,
 * folders and failures are state shared by the whole process. Each case therefore resets it, then
 * creates its folders and files, and arms a failure last, just before the call under test.
 */
#include "settings/download_limit.h"

#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kUser = L"C:\\Users\\p\\AppData\\Local\\Arvenhal";
const std::wstring kFile = kUser + L"\\downloads.cfg";

std::string File(const std::wstring& path) {
    std::string bytes;
    fake::GetFile(path, &bytes);
    return bytes;
}

} // namespace

// Only a step of the row, as digits with at most a line end after them,
// gives a limit; anything else reads as no limit.
TEST(DownloadLimit, ReadFromItsBytes) {
    // `bytes` is a std::string so that a case can hold a zero byte: "5\0" is built with its
    // length, 2, as a plain literal would end at the 5.
    struct Case {
        std::string bytes;
        int32_t limit;
    } cases[] = {
        {"5\r\n", 5},
        {"50\r\n", 50},
        {"1", 1},
        {"20\n", 20},
        {"\xEF\xBB\xBF"
         "2\r\n",
         2}, // Notepad's byte-order mark
        {"0005\r\n", 5},
        {"0\r\n", 0},
        {"7", 0}, // not a step
        {"100\r\n", 0},
        {"abc", 0},
        {"", 0},
        {"\r\n", 0},
        {" 5\r\n", 0},
        {"5 \r\n", 0},
        {"+5", 0},
        {"-5", 0},
        {"5\r\n5\r\n", 0},
        {"5\r", 0},
        {std::string("5\0", 2), 0},
        {"9999999999999999999995", 0}, // no wrap to a step
        {"5.0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadSpeedLimitFromBytes(c.bytes), c.limit) << c.bytes;
    // These repeat the row's steps by hand. A value dropped from the row fails here, as it would
    // read back as 0; a new one is not covered until it is added.
    for (int32_t step : {0, 1, 2, 5, 10, 20, 50})
        EXPECT_EQ(DownloadSpeedLimitFromBytes(FormatDownloadSpeedLimit(step)), step) << "read back";
    EXPECT_EQ(FormatDownloadSpeedLimit(5), "5\r\n");
    EXPECT_EQ(FormatDownloadSpeedLimit(0), "0\r\n");
    EXPECT_EQ(BytesPerSecondFromLimit(5), 5'000'000u);
    EXPECT_EQ(BytesPerSecondFromLimit(50), 50'000'000u);
    EXPECT_EQ(BytesPerSecondFromLimit(0), 0u);
    EXPECT_EQ(BytesPerSecondFromLimit(-3), 0u);
}

// The file as the user data folder holds it, or does not.
TEST(DownloadLimit, ReadFromTheUserDataFolder) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing: kFile and kUser are
        // at namespace scope.
        void (*arrange)();
        int32_t limit;
    } cases[] = {
        {"missing", [] {}, 0},
        {"5 and CR LF", [] { fake::PutFile(kFile, "5\r\n"); }, 5},
        {"7, not a step", [] { fake::PutFile(kFile, "7"); }, 0},
        {"not a number", [] { fake::PutFile(kFile, "abc"); }, 0},
        {"empty", [] { fake::PutFile(kFile, ""); }, 0},
        {"a folder in its place", [] { fake::PutFolder(kFile); }, 0},
        {"too large to be one", [] { fake::PutFile(kFile, "5\r\n" + std::string(100, '\n')); }, 0},
        {"a read that fails",
         [] {
             fake::PutFile(kFile, "5\r\n");
             fake::FailEvery(fake::FakeOp::Read, 5);
         },
         0},
    };
    for (const Case& c : cases) {
        // Without this, a file or an armed failure from one case would reach the next and could
        // give 0 for the wrong reason.
        fake::Reset();
        fake::PutFolder(kUser);
        c.arrange();
        EXPECT_EQ(ReadDownloadSpeedLimit(kUser), c.limit) << c.what;
    }
    // The empty path returns before any file is touched, so the read failure still armed by the
    // last case plays no part.
    EXPECT_EQ(ReadDownloadSpeedLimit(L""), 0) << "no user data folder";
}

TEST(DownloadLimit, SavedWholeOrNotAtAll) {
    fake::Reset();
    fake::PutFolder(kUser);
    EXPECT_TRUE(SaveDownloadSpeedLimit(kUser, 10));
    EXPECT_EQ(File(kFile), "10\r\n");
    // ASSERT rather than EXPECT: back() on an empty list is undefined, so the test must stop here.
    ASSERT_FALSE(fake::Moves().empty());
    EXPECT_EQ(fake::Moves().back().from, kFile + L".tmp") << "through the safe replacement";
    EXPECT_TRUE(SaveDownloadSpeedLimit(kUser, 0));
    EXPECT_EQ(File(kFile), "0\r\n");

    // The steps of the replacement, failed one at a time. Whichever fails, the save reports it,
    // the old file keeps its bytes and no ".tmp" file is left.
    for (fake::FakeOp op : {fake::FakeOp::Write, fake::FakeOp::Flush, fake::FakeOp::Move}) {
        fake::Reset();
        fake::PutFolder(kUser);
        // The old limit, 2, differs from the 50 being saved, so a partial or finished overwrite
        // would show.
        fake::PutFile(kFile, "2\r\n");
        fake::FailNth(op, 1, 112);
        EXPECT_FALSE(SaveDownloadSpeedLimit(kUser, 50)) << static_cast<int>(op);
        EXPECT_EQ(File(kFile), "2\r\n") << static_cast<int>(op);
        EXPECT_FALSE(fake::Exists(kFile + L".tmp")) << static_cast<int>(op);
    }
    fake::Reset();
    fake::PutFolder(kFile);
    EXPECT_FALSE(SaveDownloadSpeedLimit(kUser, 5));
    EXPECT_TRUE(fake::IsFolder(kFile)) << "a folder in its place stays";
    EXPECT_FALSE(SaveDownloadSpeedLimit(L"", 5)) << "no user data folder";
}
