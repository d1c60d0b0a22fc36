// The launcher's process-wide state; see launcher_state.h.
#include "core/launcher_state.h"

LauncherState g_launcher;

std::wstring GameFolderFromModulePath(const std::wstring& modulePath) {
    size_t slash = modulePath.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : modulePath.substr(0, slash + 1);
}
