// Commands across subsystems; see commands.h.
#include "app/commands.h"

#include "core/launcher_config.h"
#include "core/launcher_state.h"
#include "core/localization.h"
#include "core/log.h"
#include "core/text.h"
#include "launch/prepared_instances.h"
#include "render/patch_notes.h"
#include "update/update_status.h"
#include "update/update_worker.h"

void StartUpdateRun() {
    // Checked before the discard, so a second call during a run leaves the prepared games alone.
    if (g_workerRunning) return;
    DiscardAllPreparedInstances();
    StartUpdateWorker({g_launcher.gameFolder, g_launcher.updateBaseUrl, g_launcher.mainWindow,
                       g_launcher.updateBaseUrlSource, ReadMirrorUrls(g_launcher.gameFolder)});
}

void ChangeLanguage(int index) {
    // The range check guards the kLanguages lookups below; picking the current language again
    // writes neither lang.cfg nor the log.
    if (index < 0 || index >= kLanguageCount || index == g_launcher.language) return;
    // Set first, because SaveLanguage takes no argument and writes whichever language is current.
    g_launcher.language = index;
    SaveLanguage();
    WriteLog(L"langue : " + WideFromAscii(kLanguages[index].code));
    LoadPatchNotes(kLanguages[index].code);
}
