// The download speed limit as a token bucket that every transfer of a run
// draws from: one limit for the whole line, however many transfers share it.
//
// Each chunk that arrives takes its bytes from the bucket; a bucket in debt
// makes the transfer that took them wait until the debt is paid back at the
// limit's rate. While a transfer waits it reads nothing, so the server's
// sending is held back by the connection itself. The bucket holds at most
// kSpeedLimitBurstMs worth of bytes, so a pause in the transfers does not
// buy a burst above the limit afterwards.
#pragma once

#include <cstdint>

constexpr uint32_t kSpeedLimitBurstMs = 250;

struct TokenBucket {
    double tokens = 0;    // bytes that may pass without waiting; negative: the debt
    uint32_t lastMs = 0;  // tick of the last refill
    bool started = false; // the first take fills the bucket
};

// Pure: refills `bucket` at `bytesPerSecond` up to `nowMs`, takes `bytes`
// and returns how long, in ms, the taker must wait before the next bytes
// (0: none). A limit of 0 is none: the bucket is emptied of debt.
uint32_t TakeTokens(TokenBucket* bucket, uint64_t bytesPerSecond, uint64_t bytes, uint32_t nowMs);
// Pure: the wait that the bucket's debt still asks at `nowMs` (0: none).
uint32_t TokenDebtMs(TokenBucket* bucket, uint64_t bytesPerSecond, uint32_t nowMs);

// For the transfers: takes `bytes` from the run's bucket at the current
// limit (download_controls.h) and sleeps while the bucket is in debt, in
// short slices that look at the limit again (lifted or raised: the wait
// ends or shortens at once), at the pause and at the closing window.
void ThrottleDownload(uint64_t bytes);
// A new run starts with a full bucket (tests and the start of each run).
void ResetDownloadThrottle();
