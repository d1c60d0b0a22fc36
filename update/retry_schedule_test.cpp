/*
 * Checks the two pure functions of the retry schedule: which course CourseOf gives an error, and
 * the range in which RetryWaitMs places a wait. The random value is passed in, so the tests give
 * the same result on each run.
 */
#include "update/retry_schedule.h"

#include <gtest/gtest.h>

TEST(RetrySchedule, PassingFailuresAreRetriedServerFaultsGoElsewhereTheRestEndTheRun) {
    struct Case {
        UpdateError error;
        FailureCourse course;
    } const cases[] = {
        {{UpdateErrorKind::ConnectionLost}, FailureCourse::Retry},
        {{UpdateErrorKind::ServerUnreachable}, FailureCourse::Retry},
        {{UpdateErrorKind::Response, 503}, FailureCourse::Retry},
        {{UpdateErrorKind::Response, 500}, FailureCourse::Retry},
        {{UpdateErrorKind::Response, 429}, FailureCourse::Retry},
        {{UpdateErrorKind::Response, 408}, FailureCourse::Retry},
        {{UpdateErrorKind::Response, 404}, FailureCourse::Elsewhere},
        {{UpdateErrorKind::Response, 403}, FailureCourse::Elsewhere},
        {{UpdateErrorKind::Response, 200}, FailureCourse::Elsewhere},
        {{UpdateErrorKind::DamagedFile}, FailureCourse::Elsewhere},
        {{UpdateErrorKind::CannotWrite}, FailureCourse::Final},
        {{UpdateErrorKind::GameFolderNotWritable}, FailureCourse::Final},
        {{UpdateErrorKind::FileInUse}, FailureCourse::Final},
        {{UpdateErrorKind::NotEnoughSpace}, FailureCourse::Final},
        {{UpdateErrorKind::InvalidAddress}, FailureCourse::Final},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CourseOf(c.error), c.course) << LogReason(c.error).size() << " " << c.error.httpStatus;
}

// Each wait lies between half and all of 1 s, 2 s, 4 s... up to 30 s, so
// two launchers seldom come back together; a Retry-After is honoured up to
// two minutes.
TEST(RetrySchedule, WaitsGrowWithJitterAndHonourTheServer) {
    // Doubling would give 32000 for the sixth retry; the cap holds it and the later ones at 30000.
    const uint32_t full[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int retry = 1; retry <= 8; ++retry) {
        SCOPED_TRACE(retry);
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (uint32_t random = 0; random < 100000; random += 7) {
            // The product wraps at 32 bits and so spreads the small steps over the whole range of
            // random values. That lets the checks below ask for waits within a twentieth of both
            // ends: for the first retry, a lowest from 500 to 549 and a highest from 951 to 1000.
            const uint32_t wait = RetryWaitMs(retry, random * 2654435761u, {});
            lowest = std::min(lowest, wait);
            highest = std::max(highest, wait);
        }
        EXPECT_GE(lowest, full[retry - 1] / 2);
        EXPECT_LT(lowest, full[retry - 1] / 2 + full[retry - 1] / 20);
        EXPECT_LE(highest, full[retry - 1]);
        EXPECT_GT(highest, full[retry - 1] - full[retry - 1] / 20);
    }
    UpdateError busy{UpdateErrorKind::Response, 429};
    busy.retryAfterMs = 20000;
    // Random 0 gives the shortest wait, 500 ms, so the 20000 can only come from the server's
    // request.
    EXPECT_EQ(RetryWaitMs(1, 0, busy), 20000u);
    busy.retryAfterMs = 3'600'000;
    EXPECT_EQ(RetryWaitMs(1, 0, busy), kRetryAfterCapMs);
}
