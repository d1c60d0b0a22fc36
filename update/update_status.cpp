// The shared update status and worker flags; see update_status.h.
#include "update/update_status.h"

#include "core/localization.h"

std::mutex g_statusMutex;
UpdateStatus g_status;

std::atomic<bool> g_shutdownRequested{false};
std::atomic<bool> g_workerRunning{false};
std::atomic<bool> g_fullCheckRequested{false};
std::atomic<bool> g_statusNoticePending{false};

void StatusNoticeTaken() {
    g_statusNoticePending = false;
}

UpdateStatus CopyUpdateStatus() {
    std::lock_guard guard(g_statusMutex);
    return g_status;
}

std::wstring UpdateErrorText(const UpdateError& error, int language) {
    auto text = [&](MainText slot) { return std::wstring(MainStringIn(language, slot)); };
    switch (error.kind) {
    case UpdateErrorKind::None:
        return {};
    case UpdateErrorKind::InvalidAddress:
        return text(MainText::InvalidAddress);
    case UpdateErrorKind::ConnectionLost:
        return text(MainText::ConnectionLost);
    case UpdateErrorKind::CannotWrite:
        return text(MainText::CannotWrite);
    case UpdateErrorKind::Response:
        return text(MainText::ResponsePrefix) + std::to_wstring(error.httpStatus);
    case UpdateErrorKind::ServerUnreachable:
        return text(MainText::UpdateServerUnreachable);
    case UpdateErrorKind::GameFolderNotWritable:
        return text(MainText::GameFolderNotWritable);
    case UpdateErrorKind::DamagedFile:
        return text(MainText::DamagedFileReceived);
    case UpdateErrorKind::FileInUse:
        return text(MainText::FileInUse);
    case UpdateErrorKind::UnsignedList:
        return text(MainText::UnsignedFileList);
    case UpdateErrorKind::OlderList:
        return text(MainText::OlderFileList);
    }
    return {};
}
