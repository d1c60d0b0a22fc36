// Win32 backend: detached threads.
#include "platform/threads.h"

#include <windows.h>

namespace {

DWORD WINAPI ThreadTrampoline(void* parameter) {
    reinterpret_cast<void (*)()>(parameter)();
    return 0;
}

} // namespace

namespace plat {

bool StartDetachedThread(void (*entry)()) {
    HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, reinterpret_cast<void*>(entry), 0, nullptr);
    if (!thread) return false;
    ::CloseHandle(thread);
    return true;
}

} // namespace plat
