// The launcher log; see log.h. Every line opens and closes the file, so the
// log is complete even when the process ends abruptly and stays readable by
// other programs at all times.
#include "core/log.h"

#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"

#include <mutex>

namespace {
std::mutex g_logLock; // serialises whole lines, size test and emptying included
}

std::string FormatLogLine(const plat::LocalTime& time, uint32_t pid, std::wstring_view message) {
    std::wstring prefix =
        FormatShort(64, L"%04d-%02d-%02d %02d:%02d:%02d [%lu] ", time.year, time.month, time.day, time.hour,
                    time.minute, time.second, static_cast<unsigned long>(pid));
    std::wstring line = prefix;
    line.append(message);
    line.append(L"\r\n");
    return Utf8FromWide(line);
}

std::wstring LocalArvenhalFile(const wchar_t* name) {
    std::wstring localAppData;
    if (!plat::GetEnvironment(L"LOCALAPPDATA", &localAppData)) return {};
    std::wstring folder = localAppData + L"\\Arvenhal";
    plat::CreateFolder(folder);
    return folder + L"\\" + name;
}

void WriteLog(std::wstring_view message) {
    std::lock_guard guard(g_logLock);
    std::wstring path = LocalArvenhalFile(L"launcher.log");
    if (path.empty()) return;

    plat::FileInfo info;
    bool append = !plat::GetFileInfo(path, &info) || static_cast<uint32_t>(info.size) <= kLogSizeLimit;
    plat::FileHandle file = plat::OpenFile(
        path, append ? plat::FileOpen::AppendAlways : plat::FileOpen::CreateAlways, plat::kShareRead);
    if (!file) return;
    std::string bytes = FormatLogLine(plat::LocalTimeNow(), plat::CurrentProcessId(), message);
    uint32_t written;
    plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    plat::CloseFile(file);
}
