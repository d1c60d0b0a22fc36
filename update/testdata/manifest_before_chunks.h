// The file list parser as launchers released before "chunks" lines read
// lists, kept word for word as a test fixture: those launchers ignore every
// line they do not know, so a list that names chunk indexes must still give
// them exactly the files, removals and sizes it gives a launcher that reads
// the new lines. manifest_test.cpp compares the two.
#pragma once

#include "core/text.h"
#include "update/manifest.h"

namespace before_chunks {

namespace detail {

// Every digest in the list is 64 hexadecimal characters.
constexpr size_t kHashLength = 64;

// Position of the space that ends a gz line's hash: "gz " is 3 bytes, then 64.
constexpr size_t kGzSpace = 3 + kHashLength;

inline std::wstring PathFromUtf8(std::string_view bytes) {
    std::wstring path = WideFromUtf8(bytes);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Splits "file <hash> <size> <path>" and "launcher <hash> <size>". The size
// runs to the third space, or to the end when there is none; the path (which
// may hold spaces) is everything after the third space.
inline bool ReadFileOrLauncherLine(std::string_view line, Manifest* manifest) {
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

// "gz <64-character hash> <size>"; any other shape is ignored, because the
// table only refines progress figures and never decides what is installed.
inline void ReadGzLine(std::string_view line, Manifest* manifest) {
    if (line.size() < 4 || line.find(' ', 3) != kGzSpace) return;
    manifest->gzSizes[std::string(line.substr(3, kHashLength))] =
        ParseUnsignedDecimal(line.substr(kGzSpace + 1));
}

// Returns false when the line refuses the whole list.
inline bool ReadLine(std::string_view line, Manifest* manifest) {
    if (line.starts_with("version ")) {
        manifest->version = WideFromUtf8(line.substr(8));
    } else if (line.starts_with("serial ")) {
        manifest->serial = ParseUnsignedDecimal(line.substr(7));
    } else if (line.starts_with("file ") || line.starts_with("launcher ")) {
        return ReadFileOrLauncherLine(line, manifest);
    } else if (line.starts_with("gz ")) {
        ReadGzLine(line, manifest);
    } else if (line.starts_with("remove ")) {
        // An unsafe removal is dropped rather than refusing the list: deleting
        // less than asked can never harm the player's machine.
        std::wstring path = PathFromUtf8(line.substr(7));
        if (IsSafeManifestPath(path)) manifest->removals.push_back(std::move(path));
    }
    return true;
}

} // namespace detail

using namespace detail;

inline bool ParseManifest(std::string_view bytes, Manifest* manifest) {
    *manifest = Manifest{};
    for (std::string_view raw : SplitLines(bytes)) {
        std::string_view line = WithoutCarriageReturn(raw);
        if (line.empty()) continue;
        if (!ReadLine(line, manifest)) return false;
    }
    return !manifest->version.empty() && manifest->serial != 0 && !manifest->files.empty();
}

} // namespace before_chunks
