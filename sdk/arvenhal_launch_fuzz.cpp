// Fuzz target: the game client's reading of its command line. Whatever the
// text, the arguments it reports are within their ranges: a language of two
// lower-case letters or none, a cascade of 0 to 3; and the launcher's own
// command lines read back as written.
#include "sdk/arvenhal_launch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes a character, so the whole range of UTF-16 code units comes up.
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    ArvLaunchArgs args{};
    ArvParseCommandLineN(text.data(), text.size(), &args);
    const bool langOk =
        (args.lang[0] == 0) || (args.lang[0] >= 'a' && args.lang[0] <= 'z' && args.lang[1] >= 'a' &&
                                args.lang[1] <= 'z' && args.lang[2] == 0);
    if (!langOk || args.cascade < 0 || args.cascade > 3) abort();

    // A line as the launcher writes it, around the fuzzed pid.
    const uint32_t pid =
        size >= 4 ? static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24) : 1;
    if (pid == 0) return 0;
    const std::wstring line =
        L"\"C:\\Games\\Arvenhal\\Arvenhal.exe\" --lang=fr --cascade=2 --prelaunch=" + std::to_wstring(pid);
    ArvLaunchArgs back{};
    ArvParseCommandLine(line.c_str(), &back);
    if (std::string(back.lang) != "fr" || back.cascade != 2 || back.launcherPid != pid) abort();
    return 0;
}
