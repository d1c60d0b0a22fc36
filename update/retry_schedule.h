// What a failed download does next: which failures pass (and are worth
// another try after a while), which are the server's (another mirror may
// do), which end the run, and how long to wait before each retry.
//
// A run retries a transient failure of a file up to kRetriesPerFile times
// in a row without the file gaining anything (a try that brings more of it
// starts the count again), and its files together up to kRetriesPerRun
// times in a row without any file coming whole between, waiting longer each
// time (exponential backoff: 1 s, 2 s, 4 s... up to kBackoffCapMs) with a
// random part, so that many launchers that lost the same server do not all
// come back in the same second. A file that waits holds no transfer: the
// others go on meanwhile. A server that says when to come back
// (Retry-After on a 429 or 503) is waited for, up to kRetryAfterCapMs. A
// failure on one mirror moves the file to the next one at once.
#pragma once

#include "update/update_status.h"

#include <cstdint>

constexpr int kRetriesPerFile = 6;
constexpr int kRetriesPerRun = 60;
constexpr uint32_t kBackoffFirstMs = 1000;
constexpr uint32_t kBackoffCapMs = 30000;
constexpr uint32_t kRetryAfterCapMs = 120000;

enum class FailureCourse {
    Retry,     // passing: the connection, a time-out, a busy or failing server
    Elsewhere, // this server's answer is wrong (a listed blob missing, a damaged body): another mirror may do
    Final,     // the game folder's side (cannot write, no space, file in use) or the window closing
};

// Pure.
FailureCourse CourseOf(const UpdateError& error);

// Pure: how long to wait before retry `retry` (1 for the first) of a file,
// `random` being any 32-bit random value: a time between half and all of
// kBackoffFirstMs * 2^(retry-1), at most kBackoffCapMs; and at least what
// the server asked for in `error` (up to kRetryAfterCapMs).
uint32_t RetryWaitMs(int retry, uint32_t random, const UpdateError& error);
