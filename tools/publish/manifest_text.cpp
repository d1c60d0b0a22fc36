// File-list writer; see manifest_text.h.
#include "tools/publish/manifest_text.h"

#include "core/text.h"

// Turns a Manifest into the text that PublishRelease signs and serves, one item per line. Paths
// swap the backslashes they have in memory for forward slashes on the way out. Nothing is escaped
// or checked here, so a line end inside a value would start a line of its own; PublishRelease
// parses the text again before it switches to it.
std::string ListedPathFromManifestPath(const std::wstring& path) {
    std::string listed = Utf8FromWide(path);
    // Going byte by byte is enough: in UTF-8 no byte of a longer character equals a backslash.
    for (char& c : listed)
        if (c == '\\') c = '/';
    return listed;
}

std::string ManifestTextFromManifest(const Manifest& manifest, const std::vector<std::string>& keyLines) {
    std::string text = "version " + Utf8FromWide(manifest.version) + "\n";
    text += "serial " + DecimalFromUnsigned(manifest.serial) + "\n";
    // 0 stands for no expiry.
    if (manifest.expires != 0) text += "expires " + DecimalFromUnsigned(manifest.expires) + "\n";
    for (const std::wstring& mirror : manifest.mirrors)
        text += "mirror " + Utf8FromWide(mirror) + "\n";
    for (const std::string& line : keyLines)
        text += line + "\n";
    if (!manifest.launcherHash.empty())
        text += "launcher " + manifest.launcherHash + " " + DecimalFromUnsigned(manifest.launcherSize) + "\n";
    for (const ManifestEntry& entry : manifest.files) {
        text += "file " + entry.hash + " " + DecimalFromUnsigned(entry.size) + " " +
                ListedPathFromManifestPath(entry.path) + "\n";
    }
    for (const auto& [hash, gzSize] : manifest.gzSizes)
        text += "gz " + hash + " " + DecimalFromUnsigned(gzSize) + "\n";
    for (const auto& [hash, index] : manifest.chunkIndexes)
        text += "chunks " + hash + " " + index.hash + " " + DecimalFromUnsigned(index.size) + "\n";
    for (const std::wstring& path : manifest.removals)
        text += "remove " + ListedPathFromManifestPath(path) + "\n";
    return text;
}
