// Whole-file helpers; see file_util.h.
#include "app/file_util.h"

#include "platform/platform.h"

bool ReadFilePrefix(const std::wstring& path, size_t maxBytes, std::string* bytes) {
    bytes->clear();
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadExisting, plat::kShareRead);
    if (!file) return false;
    // The buffer starts at full size and is cut to what was read: a 4-byte file read with maxBytes
    // 15 gives 4 bytes, and a longer file is cut at 15 and still succeeds.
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
    // A short write counts as a failure too, and the handle is closed either way.
    bool ok = plat::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
              written == bytes.size();
    plat::CloseFile(file);
    return ok;
}
