// The developer's trace; see trace.h. Lines are appended whole under one
// lock, opening and closing the file each time like the log, so a process
// that ends abruptly still leaves every line it wrote.
#include "core/trace.h"

#include "core/log.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/system.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {
std::atomic<bool> g_tracing{false}; // set once at start-up, before any thread
std::mutex g_traceLock;
} // namespace

void StartTrace() {
    std::wstring value;
    g_tracing = plat::GetEnvironment(L"ARVENHAL_TRACE", &value) && !value.empty() && value != L"0";
}

bool Tracing() {
    return g_tracing;
}

void Trace(std::wstring_view event) {
    if (!g_tracing) return;
    std::lock_guard guard(g_traceLock);
    std::wstring path = LocalArvenhalFile(L"launcher.trace");
    if (path.empty()) return;
    plat::FileHandle file =
        plat::OpenFile(path, plat::FileOpen::AppendAlways, plat::kShareRead | plat::kShareWrite);
    if (!file) return;
    std::wstring line =
        std::to_wstring(plat::TickCount()) + L" [" + std::to_wstring(plat::CurrentProcessId()) + L"] ";
    line.append(event);
    line.append(L"\r\n");
    std::string bytes = Utf8FromWide(line);
    uint32_t written;
    plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    plat::CloseFile(file);
}
