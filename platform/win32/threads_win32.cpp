// Win32 backend: detached threads.
#include "platform/threads.h"

#include <windows.h>

#include <memory>

namespace {

DWORD WINAPI ThreadTrampoline(void* parameter) {
    // Takes the heap copy back, so the body and its captures are destroyed on this thread once it
    // returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

} // namespace

namespace plat {

bool StartDetachedThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, owned.get(), 0, nullptr);
    // No thread took the pointer in this case, so `owned` still frees the body.
    if (!thread) return false;
    owned.release(); // the thread owns it now
    ::CloseHandle(thread);
    return true;
}

} // namespace plat
