// Fuzz target: launcher.cfg content. Whatever the bytes, an accepted URL
// ends with "/" and is https or plain http to an allowed local host, and so
// is every mirror, which holds nothing but visible ASCII without a query.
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
    for (const std::wstring& mirror :
         ParseMirrorUrls(std::string_view(reinterpret_cast<const char*>(data), size))) {
        if (mirror.empty() || mirror.back() != L'/' || !IsAcceptedUpdateUrl(mirror)) abort();
        for (wchar_t c : mirror)
            if (c <= L' ' || c >= 0x7F || c == L'?' || c == L'#') abort();
    }
    return 0;
}
