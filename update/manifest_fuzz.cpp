// libFuzzer target of the file-list parser. Besides not crashing, an
// accepted list must hold what the rest of the update engine relies on
// without checking again: a version, a serial, files, 64-character digests
// and only paths that stay inside the game folder; and a list with an
// expiry line never reads as one that does not expire; mirrors are only
// URLs the launcher would take.
#include "core/launcher_config.h"
#include "update/manifest.h"

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Manifest manifest;
    if (!ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size), &manifest)) return 0;

    bool sound = !manifest.version.empty() && manifest.serial != 0 && !manifest.files.empty();
    sound = sound && (manifest.launcherHash.empty() || manifest.launcherHash.size() == 64);
    for (const ManifestEntry& entry : manifest.files) {
        sound = sound && entry.hash.size() == 64 && IsSafeManifestPath(entry.path) &&
                entry.path.find(L'/') == std::wstring::npos;
    }
    for (const std::wstring& path : manifest.removals)
        sound = sound && IsSafeManifestPath(path) && path.find(L'/') == std::wstring::npos;
    for (const auto& [hash, gzSize] : manifest.gzSizes)
        sound = sound && hash.size() == 64;
    // Any line that starts with "expires " (after a line feed or at the
    // start) makes the list expire at some time.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool expiryLine = false;
    for (size_t at = 0; at < text.size() && !expiryLine;) {
        expiryLine = text.substr(at).starts_with("expires ");
        const size_t end = text.find('\n', at);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    sound = sound && expiryLine == (manifest.expires != 0);
    // Mirrors are URLs the launcher would take in launcher.cfg, each ending
    // with "/", with nothing that could change what they name.
    sound = sound && manifest.mirrors.size() <= kMaxListedMirrors;
    for (const std::wstring& url : manifest.mirrors)
        sound =
            sound && IsAcceptedUpdateUrl(url) && url.back() == L'/' &&
            std::all_of(url.begin(), url.end(), [](wchar_t c) { return c > L' ' && c < 0x7F && c != L'?'; });
    if (!sound) abort();
    return 0;
}
