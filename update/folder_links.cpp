// Links inside the game folder; see folder_links.h.
#include "update/folder_links.h"

#include "core/text.h"
#include "platform/files.h"

#include <utility>

namespace {

// False when the path is there and is a reparse point.
bool NotALink(const std::wstring& path) {
    plat::FileInfo info;
    return !plat::GetFileInfo(path, &info) || !(info.attributes & plat::kAttrReparsePoint);
}

} // namespace

LinkGuard::LinkGuard(std::wstring gameFolder) : gameFolder_(std::move(gameFolder)) {}

bool LinkGuard::StaysInside(const std::wstring& relative) {
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos;
         slash = relative.find(L'\\', slash + 1)) {
        const std::wstring folder = relative.substr(0, slash);
        const std::wstring key = FileNameKey(folder);
        if (plainFolders_.contains(key)) continue;
        if (!NotALink(gameFolder_ + folder)) return false;
        plainFolders_.insert(key);
    }
    return NotALink(gameFolder_ + relative);
}
