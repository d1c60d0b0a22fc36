// The shared update status and worker flags; see update_status.h.
#include "update/update_status.h"

// Guards g_status; the flags below are atomics and are used without it.
std::mutex g_statusMutex;
UpdateStatus g_status;

std::atomic<bool> g_shutdownRequested{false};
std::atomic<bool> g_workerRunning{false};
std::atomic<bool> g_fullCheckRequested{false};
std::atomic<bool> g_statusNoticePending{false};

void StatusNoticeTaken() {
    g_statusNoticePending = false;
}

// The returned copy is built before the guard is released, so the caller gets one consistent
// snapshot and can read it without the lock.
UpdateStatus CopyUpdateStatus() {
    std::lock_guard guard(g_statusMutex);
    return g_status;
}

// The texts are in French like the rest of the log. Only two kinds use another field of the error:
// Response adds httpStatus and NotEnoughSpace adds bytes.
std::wstring LogReason(const UpdateError& error) {
    switch (error.kind) {
    case UpdateErrorKind::None:
        return {};
    case UpdateErrorKind::InvalidAddress:
        return L"adresse invalide";
    case UpdateErrorKind::ConnectionLost:
        return L"connexion coup\u00E9e";
    case UpdateErrorKind::CannotWrite:
        return L"\u00E9criture impossible";
    case UpdateErrorKind::Response:
        return L"r\u00E9ponse " + std::to_wstring(error.httpStatus);
    case UpdateErrorKind::ServerUnreachable:
        return L"serveur de mise \u00E0 jour injoignable";
    case UpdateErrorKind::GameFolderNotWritable:
        return L"dossier du jeu non modifiable";
    case UpdateErrorKind::DamagedFile:
        return L"fichier re\u00E7u ab\u00EEm\u00E9";
    case UpdateErrorKind::FileInUse:
        return L"fichier utilis\u00E9 par un autre programme";
    case UpdateErrorKind::UnsignedList:
        return L"liste des fichiers non sign\u00E9e";
    case UpdateErrorKind::OlderList:
        return L"liste plus ancienne que la version install\u00E9e";
    case UpdateErrorKind::ExpiredList:
        return L"liste des fichiers expir\u00E9e";
    case UpdateErrorKind::LinkInGameFolder:
        return L"lien menant hors du dossier du jeu";
    case UpdateErrorKind::NotEnoughSpace:
        // Rounds up to whole millions of bytes so the figure is never below the need: 1'500'000
        // gives 2, and exactly 2'000'000 stays 2.
        return L"espace disque insuffisant : " + std::to_wstring((error.bytes + 999'999) / 1'000'000) +
               L" Mo n\u00E9cessaires";
    }
    // Reached only by a kind that matches no case above; it reads as no reason, like None.
    return {};
}
