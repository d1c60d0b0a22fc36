// libFuzzer target of the file-list parser. Besides not crashing, an
// accepted list must hold what the rest of the update engine relies on
// without checking again: a version, a serial, files, 64-character digests
// and only paths that stay inside the game folder.
#include "update/manifest.h"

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
    if (!sound) abort();
    return 0;
}
