// User data folder resolution; see user_data.h. No failure is reported:
// every failing step falls back to %LOCALAPPDATA%\Arvenhal.
#include "core/user_data.h"

#include "platform/files.h"
#include "platform/system.h"

namespace {

// A junction carries the directory attribute as well, so the reparse attribute has to be ruled out
// separately.
bool IsRealDirectory(const plat::FileInfo& info) {
    return (info.attributes & plat::kAttrDirectory) && !(info.attributes & plat::kAttrReparsePoint);
}

} // namespace

std::wstring ResolveUserDataFolder(const std::wstring& gameFolder) {
    std::wstring localAppData;
    if (!plat::GetEnvironment(L"LOCALAPPDATA", &localAppData)) return {};
    std::wstring local = localAppData + L"\\Arvenhal";
    // Comes before the short name is asked for, since only an existing folder has one.
    plat::CreateFolder(local);

    std::wstring shortForm;
    uint32_t length = plat::ShortPathName(local, &shortForm);
    // 259 characters and the terminator fill the classic 260-character path limit; 0 means that
    // there is no short form. In both other cases the long path is tested instead.
    const std::wstring& tested = (length >= 1 && length <= 259) ? shortForm : local;
    if (plat::FitsAnsiCodePage(tested)) return local;

    // The game folder must end in a backslash, as none is added here.
    std::wstring fallback = gameFolder + L"userdata";
    plat::FileInfo info;
    if (!plat::GetFileInfo(fallback, &info)) {
        if (!plat::CreateOwnerOnlyFolder(fallback)) return local;
        if (!plat::GetFileInfo(fallback, &info)) return local;
    }
    if (!IsRealDirectory(info)) return local;
    // An existing folder may belong to someone else, so ownership is checked even when creation
    // was not needed.
    return plat::OwnedByCurrentUser(fallback) ? fallback : local;
}
