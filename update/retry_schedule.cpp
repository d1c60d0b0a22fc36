// Retries and their waits; see retry_schedule.h.
#include "update/retry_schedule.h"

#include <algorithm>

FailureCourse CourseOf(const UpdateError& error) {
    switch (error.kind) {
    case UpdateErrorKind::ConnectionLost:
    case UpdateErrorKind::ServerUnreachable:
        return FailureCourse::Retry;
    case UpdateErrorKind::Response:
        // 408 request time-out, 425 too early, 429 too many requests, and
        // every server error: the same request may well work later.
        if (error.httpStatus >= 500 || error.httpStatus == 408 || error.httpStatus == 425 ||
            error.httpStatus == 429)
            return FailureCourse::Retry;
        return FailureCourse::Elsewhere; // 404 for a listed blob, 403, a 200 to a range request...
    case UpdateErrorKind::DamagedFile:
        return FailureCourse::Elsewhere;
    case UpdateErrorKind::None:
    case UpdateErrorKind::InvalidAddress:
    case UpdateErrorKind::CannotWrite:
    case UpdateErrorKind::GameFolderNotWritable:
    case UpdateErrorKind::FileInUse:
    case UpdateErrorKind::UnsignedList:
    case UpdateErrorKind::OlderList:
    case UpdateErrorKind::NotEnoughSpace:
    case UpdateErrorKind::ExpiredList:
    case UpdateErrorKind::LinkInGameFolder:
        break;
    }
    return FailureCourse::Final;
}

uint32_t RetryWaitMs(int retry, uint32_t random, const UpdateError& error) {
    const int doublings = std::clamp(retry - 1, 0, 16);
    const uint64_t full =
        std::min<uint64_t>(static_cast<uint64_t>(kBackoffFirstMs) << doublings, kBackoffCapMs);
    const uint64_t half = full / 2;
    const uint32_t wait = static_cast<uint32_t>(half + random % (full - half + 1));
    return std::max(wait, std::min(error.retryAfterMs, kRetryAfterCapMs));
}
