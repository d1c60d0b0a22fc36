/*
 * Runs WriteLog against a fake file system, clock and process id, then reads the log's bytes back
 * to check line format, size limit, silent failure and locking between threads.
 */
#include "core/log.h"

#include "core/test_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const std::wstring kLog = L"C:\\Users\\p\\AppData\\Local\\Arvenhal\\launcher.log";

class LogTest : public ::testing::Test {
  protected:
    // The Arvenhal folder is left out on purpose, so WriteLog has to create it.
    void SetUp() override {
        fake::Reset();
        fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
        fake::PutFolder(L"C:\\Users\\p\\AppData\\Local");
    }
    std::string Log() {
        std::string bytes;
        fake::GetFile(kLog, &bytes);
        return bytes;
    }
};

} // namespace

TEST_F(LogTest, LineHasPrefixUtf8AndCrLf) {
    fake::SetLocalTime({2024, 3, 7, 18, 4, 9});
    fake::SetProcessId(5120);
    WriteLog(L"copie cachée du jeu fermée (pid 42)");
    // The literal is split after \xA9 because the "e" that follows would otherwise be read as
    // another hex digit of the escape.
    EXPECT_EQ(Log(), "2024-03-07 18:04:09 [5120] copie cach\xC3\xA9"
                     "e du jeu ferm\xC3\xA9"
                     "e (pid 42)\r\n");
    WriteLog(L"second");
    EXPECT_EQ(Log().substr(Log().size() - 8), "second\r\n");
    EXPECT_NE(Log().substr(0, 3), "\xEF\xBB\xBF");
}

// The limit is inclusive: at 262144 bytes the line is appended, at 262145 the old content goes
// first.
TEST_F(LogTest, EmptiedOnlyWhenLargerThanTheLimit) {
    fake::PutFile(kLog, std::string(kLogSizeLimit, 'x'));
    WriteLog(L"appended");
    EXPECT_EQ(Log().size(), kLogSizeLimit + FormatLogLine(plat::LocalTimeNow(), 5120, L"appended").size());

    fake::PutFile(kLog, std::string(kLogSizeLimit + 1, 'x'));
    WriteLog(L"fresh");
    // The expected line is built after the write, so this relies on the fake clock giving the same
    // time twice.
    EXPECT_EQ(Log(), FormatLogLine(plat::LocalTimeNow(), 5120, L"fresh"));
}

TEST_F(LogTest, FailuresAreSilent) {
    fake::UnsetEnvironment(L"LOCALAPPDATA");
    WriteLog(L"lost");
    EXPECT_TRUE(fake::ListFiles().empty());
    EXPECT_FALSE(fake::Exists(L"C:\\Users\\p\\AppData\\Local\\Arvenhal"));

    fake::SetEnvironment(L"LOCALAPPDATA", L"C:\\Users\\p\\AppData\\Local");
    // Only one open fails, so the third message also shows that a failure does not block later
    // lines.
    fake::FailNth(fake::FakeOp::Open, 1, 5);
    WriteLog(L"lost too");
    EXPECT_EQ(Log(), "");
    WriteLog(L"kept");
    EXPECT_NE(Log().find("kept\r\n"), std::string::npos);
}

// Both threads together write about 32 KB, well under kLogSizeLimit; many more lines would empty
// the log midway and break the count of 400.
TEST_F(LogTest, ConcurrentLinesNeverInterleave) {
    auto writer = [](wchar_t c) {
        for (int i = 0; i < 200; ++i)
            WriteLog(std::wstring(50, c));
    };
    std::thread a(writer, L'a'), b(writer, L'b');
    a.join();
    b.join();
    const std::string log = Log();
    // Checked separately because LogMessagesOf also accepts a last line without CR LF.
    ASSERT_TRUE(log.ends_with("\r\n"));
    const std::vector<std::string> messages = LogMessagesOf(log);
    for (const std::string& message : messages)
        EXPECT_TRUE(message == std::string(50, 'a') || message == std::string(50, 'b')) << message;
    EXPECT_EQ(messages.size(), 400u);
}
