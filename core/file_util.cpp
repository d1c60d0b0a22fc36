// Whole-file helpers; see file_util.h.
#include "core/file_util.h"

#include "platform/files.h"

#include <algorithm>

namespace {
// Caps one read request, so narrowing the remaining count to uint32_t loses nothing even when
// size_t is wider. A 2,500,000-byte file takes at least three reads, of up to 1,048,576, 1,048,576
// and 402,848 bytes.
constexpr size_t kReadBlock = 1048576;
} // namespace

bool ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string* bytes) {
    bytes->clear();
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead);
    if (!file) return false;
    plat::FileInfo info;
    // The size test runs before the resize below, so maxBytes limits the memory taken as well as
    // the result.
    bool ok = plat::GetFileInfo(path, &info) && info.size <= maxBytes;
    if (ok) {
        bytes->resize(static_cast<size_t>(info.size));
        // A read may deliver less than was asked, so each turn continues at `have`. An empty file
        // skips the loop and succeeds.
        for (size_t have = 0; ok && have < bytes->size();) {
            uint32_t got = 0;
            const auto want = static_cast<uint32_t>(std::min(bytes->size() - have, kReadBlock));
            // Without the test on got, a file that ends before its reported size would loop
            // forever, because `have` would stop growing.
            ok = plat::ReadFile(file, bytes->data() + have, want, &got) && got > 0; // 0: cut short
            have += got;
        }
    }
    plat::CloseFile(file);
    if (!ok) bytes->clear();
    return ok;
}

bool ReadFilePrefix(const std::wstring& path, size_t maxBytes, std::string* bytes) {
    bytes->clear();
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead);
    if (!file) return false;
    // The buffer takes the full maxBytes before the read and is cut to the count received
    // afterwards.
    bytes->resize(maxBytes);
    uint32_t got = 0;
    bool ok = plat::ReadFile(file, bytes->data(), static_cast<uint32_t>(maxBytes), &got);
    plat::CloseFile(file);
    bytes->resize(ok ? got : 0);
    return ok;
}

bool WriteSmallFile(const std::wstring& path, std::string_view bytes) {
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::CreateAlways, plat::kShareNone);
    if (!file) return false;
    uint32_t written = 0;
    bool ok = plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
              written == bytes.size();
    plat::CloseFile(file);
    return ok;
}

bool ReplaceFileSafely(const std::wstring& path, std::string_view bytes) {
    const std::wstring tmpPath = path + L".tmp";
    plat::FileHandle file = plat::OpenFile(tmpPath, plat::FileOpen::CreateAlways, plat::kShareNone);
    if (!file) return false;
    uint32_t written = 0;
    // The data must reach the disk before the move: otherwise a power cut
    // can land the rename first and leave an empty file in place of both.
    const bool complete =
        plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
        written == bytes.size() && plat::FlushFile(file);
    // The handle shares nothing, so it must be closed before the move or the delete can get at the
    // file.
    plat::CloseFile(file);
    if (complete && plat::MoveFileTo(tmpPath, path, plat::kMoveReplaceExisting | plat::kMoveWriteThrough))
        return true;
    plat::DeleteFileAt(tmpPath);
    return false;
}

void CreateFoldersFor(const std::wstring& root, const std::wstring& targetPath) {
    if (root.empty() || targetPath.compare(0, root.size(), root) != 0) return;
    // Parents come before children. With root "C:\G\" and target "C:\G\a\b\c.dll" this creates
    // "C:\G\a", then "C:\G\a\b"; no backslash follows "c.dll", so it never becomes a folder.
    for (size_t slash = targetPath.find(L'\\', root.size()); slash != std::wstring::npos;
         slash = targetPath.find(L'\\', slash + 1))
        plat::CreateFolder(targetPath.substr(0, slash)); // an existing folder is fine
}
