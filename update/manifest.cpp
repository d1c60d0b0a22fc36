// Parser of the file list; see manifest.h for the format.
#include "update/manifest.h"

#include "core/game_paths.h"
#include "core/launcher_config.h"
#include "core/text.h"

#include <unordered_set>

namespace {

// Every digest in the list is 64 hexadecimal characters.
constexpr size_t kHashLength = 64;

// Position of the space that ends a gz line's hash: "gz " is 3 bytes, then 64.
constexpr size_t kGzSpace = 3 + kHashLength;

std::wstring PathFromUtf8(std::string_view bytes) {
    std::wstring path = WideFromUtf8(bytes);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Splits "file <hash> <size> <path>" and "launcher <hash> <size>". The size
// runs to the third space, or to the end when there is none; the path (which
// may hold spaces) is everything after the third space.
bool ReadFileOrLauncherLine(std::string_view line, Manifest* manifest) {
    size_t first = line.find(' ');
    size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    size_t third = line.find(' ', second + 1);
    std::string_view hash = line.substr(first + 1, second - first - 1);
    if (hash.size() != kHashLength) return false;
    std::string_view sizeText = line.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
    uint64_t size = ParseUnsignedDecimal(sizeText);

    if (line[0] == 'l') {
        manifest->launcherHash = std::string(hash);
        manifest->launcherSize = size;
        return true;
    }
    if (third == std::string_view::npos) return false;
    std::wstring path = PathFromUtf8(line.substr(third + 1));
    if (!IsSafeManifestPath(path)) return false;
    manifest->files.push_back(ManifestEntry{std::string(hash), size, std::move(path)});
    return true;
}

// "chunks <64-character file hash> <64-character index hash> <index size>";
// any other shape is ignored: without its index a file is fetched whole.
void ReadChunksLine(std::string_view line, Manifest* manifest) {
    constexpr size_t kIndexAt = 7 + kHashLength + 1, kSizeAt = kIndexAt + kHashLength + 1;
    if (line.size() <= kSizeAt || line[kIndexAt - 1] != ' ' || line[kSizeAt - 1] != ' ') return;
    const std::string_view index = line.substr(kIndexAt, kHashLength);
    if (index.find(' ') != std::string_view::npos ||
        line.substr(7, kHashLength).find(' ') != std::string_view::npos)
        return;
    const uint64_t size = ParseUnsignedDecimal(line.substr(kSizeAt));
    if (size == 0) return;
    manifest->chunkIndexes[std::string(line.substr(7, kHashLength))] = {std::string(index), size};
}

// "gz <64-character hash> <size>"; any other shape is ignored, because the
// table only refines progress figures and never decides what is installed.
void ReadGzLine(std::string_view line, Manifest* manifest) {
    if (line.size() < 4 || line.find(' ', 3) != kGzSpace) return;
    manifest->gzSizes[std::string(line.substr(3, kHashLength))] =
        ParseUnsignedDecimal(line.substr(kGzSpace + 1));
}

// Returns false when the line refuses the whole list.
bool ReadLine(std::string_view line, Manifest* manifest) {
    if (line.starts_with("version ")) {
        manifest->version = WideFromUtf8(line.substr(8));
    } else if (line.starts_with("serial ")) {
        manifest->serial = ParseUnsignedDecimal(line.substr(7));
    } else if (line.starts_with("file ") || line.starts_with("launcher ")) {
        return ReadFileOrLauncherLine(line, manifest);
    } else if (line.starts_with("gz ")) {
        ReadGzLine(line, manifest);
    } else if (line.starts_with("chunks ")) {
        ReadChunksLine(line, manifest);
    } else if (line.starts_with("expires ")) {
        const std::string_view value = line.substr(8);
        uint64_t expires = value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos
                               ? 1
                               : ParseUnsignedDecimal(value);
        if (expires == 0) expires = 1;
        if (manifest->expires == 0 || expires < manifest->expires) manifest->expires = expires;
    } else if (line.starts_with("mirror ")) {
        // A mirror the list cannot use is passed over: the list stays good.
        std::wstring url;
        if (MirrorUrlFrom(line.substr(7), &url) && manifest->mirrors.size() < kMaxListedMirrors)
            manifest->mirrors.push_back(std::move(url));
    } else if (line.starts_with("remove ")) {
        // An unsafe removal is dropped rather than refusing the list: deleting
        // less than asked can never harm the player's machine.
        std::wstring path = PathFromUtf8(line.substr(7));
        if (IsSafeManifestPath(path)) manifest->removals.push_back(std::move(path));
    }
    return true;
}

} // namespace

bool IsSafeManifestPath(std::wstring_view path) {
    if (path.empty() || path.find(L"..") != std::wstring_view::npos ||
        path.find(L':') != std::wstring_view::npos || path[0] == L'\\')
        return false;
    // A NUL would end the name early on its way to Windows: "x\0.dll" plus
    // ".part" would reach it as "x" itself. No control character is allowed.
    for (wchar_t c : path)
        if (c < 0x20) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        // Characters Windows refuses in names are left to fail where the file
        // is placed, as they always have, rather than refusing the list.
        const NameFault fault = NameFaultOf(path.substr(start, end - start));
        if (fault != NameFault::None && fault != NameFault::ForbiddenCharacter) return false;
        start = end + 1;
    }
    return true;
}

bool ParseManifest(std::string_view bytes, Manifest* manifest) {
    *manifest = Manifest{};
    for (std::string_view raw : SplitLines(bytes)) {
        std::string_view line = WithoutCarriageReturn(raw);
        if (line.empty()) continue;
        if (!ReadLine(line, manifest)) return false;
    }
    return !manifest->version.empty() && manifest->serial != 0 && !manifest->files.empty();
}

bool KeepsLauncherFilesApart(Manifest* manifest, std::wstring_view launcherName) {
    std::unordered_set<std::wstring> listed;
    for (const ManifestEntry& entry : manifest->files) {
        if (IsLauncherOwnFile(entry.path, launcherName)) return false;
        listed.insert(FileNameKey(entry.path));
    }
    std::erase_if(manifest->removals, [&](const std::wstring& path) {
        return IsLauncherOwnFile(path, launcherName) || listed.contains(FileNameKey(path));
    });
    return true;
}
