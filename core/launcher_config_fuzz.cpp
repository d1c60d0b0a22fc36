// Fuzz target: launcher.cfg content. Whatever the bytes, an accepted URL
// ends with "/" and is https or plain http to an allowed local host.
#include "core/launcher_config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring url;
    if (ParseLauncherConfig(std::string_view(reinterpret_cast<const char*>(data), size), &url)) {
        if (url.empty() || url.back() != L'/') abort();
        if (!IsAcceptedUpdateUrl(url)) abort();
        if (url.find_first_of(L"\r\n") != std::wstring::npos) abort();
    }
    return 0;
}
