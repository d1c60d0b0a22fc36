// Shared set-up of the update-engine tests: a fresh fake system and the run
// the tests hand to the engine, pointed at one game folder and server.
#pragma once

#include "core/launcher_state.h"
#include "core/text.h"
#include "platform/fake/fake_platform.h"
#include "update/download_controls.h"
#include "update/downloads.h"
#include "update/http_client.h"
#include "update/update_run.h"
#include "update/update_status.h"

#include <gtest/gtest.h>

#include <string>

// The run the engine works on in a test; its window is none unless the test
// creates one.
inline UpdateRun g_testRun;

inline void ResetUpdateEngineForTest(const std::wstring& gameFolder, const std::wstring& baseUrl) {
    // The session a test left open closes before the fake forgets it, so
    // that the next test counts only its own.
    ResetHttpClientForTest();
    fake::Reset();
    g_launcher = LauncherState{};
    g_launcher.language = 0;
    g_testRun = UpdateRun{gameFolder, baseUrl, {}};
    g_shutdownRequested = false;
    g_workerRunning = false;
    g_fullCheckRequested = false;
    g_statusNoticePending = false;
    g_status = UpdateStatus{};
    g_downloadTransfers = kDefaultDownloadTransfers;
    SetDownloadsPaused(false);
    SetDownloadSpeedLimit(0);
}

// The engine tests' game folder and update server, set up fresh for each
// test, with what they read back from the fake files.
class UpdateEngineTest : public ::testing::Test {
  protected:
    const std::wstring kGame = L"C:\\Games\\Arvenhal\\";
    const std::wstring kBase = L"https://updates.example/live/";
    void SetUp() override {
        ResetUpdateEngineForTest(kGame, kBase);
        fake::PutFolder(L"C:\\Games\\Arvenhal");
    }
    void TearDown() override { g_shutdownRequested = false; }
    std::string Content(const std::wstring& relative) {
        std::string bytes = "<missing>";
        fake::GetFile(kGame + relative, &bytes);
        return bytes;
    }
    bool NoPartLeft() {
        for (const std::wstring& f : fake::ListFiles())
            if (f.size() > 5 && f.substr(f.size() - 5) == L".part") return false;
        return true;
    }
    std::wstring BlobUrl(const std::string& content) {
        return kBase + L"blobs/" + WideFromUtf8(fake::Sha256Hex(content));
    }
};

inline ManifestEntry EntryOf(const std::wstring& path, const std::string& content) {
    return ManifestEntry{fake::Sha256Hex(content), content.size(), path};
}

// Every file of `m` queued, in list order.
inline DownloadList ListOf(const Manifest& m) {
    DownloadList list;
    for (const ManifestEntry& e : m.files) {
        list.entries.push_back(&e);
        list.totalTransfer += e.size;
    }
    return list;
}
