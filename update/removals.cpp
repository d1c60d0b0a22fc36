// Removals; see removals.h.
#include "update/removals.h"

#include "platform/files.h"

void ApplyRemovals(const UpdateRun& run, const std::vector<std::wstring>& removals, InstallState* state) {
    for (const std::wstring& path : removals) {
        // gameFolder already ends with a backslash, so the listed relative path is appended as it
        // stands.
        plat::DeleteFileAt(run.gameFolder + path);
        state->erase(path);
    }
}
