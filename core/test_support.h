// What the tests of every room start from: a fresh fake system with a
// player's local application data folder (where the launcher log goes), the
// launcher's own state at its start values, and the launcher log read back
// as its messages.
#pragma once

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"

#include <string>
#include <vector>

inline const std::wstring kTestLocalAppData = L"C:\\Users\\p\\AppData\\Local";
inline const std::wstring kTestLog = kTestLocalAppData + L"\\Arvenhal\\launcher.log";

// A fresh fake system with LOCALAPPDATA and its Arvenhal folder, and the
// launcher's state with `gameFolder` and English as the window's language.
inline void ResetLauncherForTest(const std::wstring& gameFolder) {
    fake::Reset();
    fake::SetEnvironment(L"LOCALAPPDATA", kTestLocalAppData);
    fake::PutFolder(kTestLocalAppData + L"\\Arvenhal");
    g_launcher = LauncherState{};
    g_launcher.gameFolder = gameFolder;
    g_launcher.language = 0;
}

// The messages of log lines as written, "YYYY-MM-DD hh:mm:ss [pid] message\r\n"
// each, without their time and process prefix.
inline std::vector<std::string> LogMessagesOf(const std::string& log) {
    std::vector<std::string> messages;
    for (size_t start = 0; start < log.size();) {
        size_t end = log.find("\r\n", start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        const size_t prefixEnd = line.find("] ");
        messages.push_back(prefixEnd == std::string::npos ? line : line.substr(prefixEnd + 2));
        start = end + 2;
    }
    return messages;
}

// The messages of the launcher log in the fake file system.
inline std::vector<std::string> LogMessages() {
    std::string log;
    fake::GetFile(kTestLog, &log);
    return LogMessagesOf(log);
}
