// Helpers shared by the Windows-side tests: a scratch folder of the test
// process and whole-file reads through the platform seam.
#pragma once

#include "platform/files.h"

#include <windows.h>

#include <string>

// A folder under the temporary folder, named after the process and `name`,
// made if missing; without a trailing backslash.
inline std::wstring TempFolder(const wchar_t* name) {
    wchar_t base[MAX_PATH];
    ::GetTempPathW(MAX_PATH, base);
    // Wine hands out the same few process ids run after run: the start time
    // keeps a later run from finding an earlier one's files.
    static const std::wstring run =
        std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    std::wstring folder = std::wstring(base) + L"arvenhal-test-" + run + L"-" + name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The whole file, read while others may hold it open for reading or
// writing; empty when it cannot be opened.
inline std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    plat::FileHandle f =
        plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead | plat::kShareWrite);
    if (!f) return bytes;
    char buffer[65536];
    uint32_t got = 0;
    while (plat::ReadFile(f, buffer, sizeof buffer, &got) && got)
        bytes.append(buffer, got);
    plat::CloseFile(f);
    return bytes;
}
