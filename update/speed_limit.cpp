// The shared token bucket; see speed_limit.h.
#include "update/speed_limit.h"

#include "platform/system.h"
#include "update/download_controls.h"
#include "update/update_status.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Arriving bytes are charged after the fact: ThrottleDownload takes them from one mutex-guarded
// bucket, then sleeps and asks again until the debt is gone. Time is credited only in Refill, so
// both pure functions can run at the same tick without counting it twice.
double Capacity(uint64_t bytesPerSecond) {
    return static_cast<double>(bytesPerSecond) * kSpeedLimitBurstMs / 1000.0;
}

void Refill(TokenBucket* bucket, uint64_t bytesPerSecond, uint32_t nowMs) {
    if (!bucket->started) {
        bucket->started = true;
        bucket->tokens = Capacity(bytesPerSecond);
    } else {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        const uint32_t elapsed = nowMs - bucket->lastMs;
        bucket->tokens += static_cast<double>(bytesPerSecond) * elapsed / 1000.0;
    }
    // Also trims saved tokens when the limit is lowered; a debt passes through unchanged.
    bucket->tokens = std::min(bucket->tokens, Capacity(bytesPerSecond));
    bucket->lastMs = nowMs;
}

struct SharedBucket {
    std::mutex lock;
    TokenBucket bucket;
};

SharedBucket& Shared() {
    // Never deleted, so the mutex outlives static destruction for threads still using it.
    static SharedBucket* shared = new SharedBucket();
    return *shared;
}

} // namespace

uint32_t TokenDebtMs(TokenBucket* bucket, uint64_t bytesPerSecond, uint32_t nowMs) {
    if (bytesPerSecond == 0) {
        bucket->tokens = std::max(bucket->tokens, 0.0);
        // Keeps unlimited time from being credited once a limit returns.
        bucket->lastMs = nowMs;
        return 0;
    }
    Refill(bucket, bytesPerSecond, nowMs);
    if (bucket->tokens >= 0) return 0;
    // Rounded up, since a 1-byte debt truncated to 0 would end the wait early; 250,000 bytes owed
    // at 1,000,000 a second gives 250.
    return static_cast<uint32_t>(std::ceil(-bucket->tokens * 1000.0 / static_cast<double>(bytesPerSecond)));
}

uint32_t TakeTokens(TokenBucket* bucket, uint64_t bytesPerSecond, uint64_t bytes, uint32_t nowMs) {
    if (bytesPerSecond == 0) return TokenDebtMs(bucket, 0, nowMs);
    Refill(bucket, bytesPerSecond, nowMs);
    bucket->tokens -= static_cast<double>(bytes);
    return TokenDebtMs(bucket, bytesPerSecond, nowMs);
}

void ThrottleDownload(uint64_t bytes) {
    constexpr uint32_t kSlice = 100;
    uint64_t limit = DownloadSpeedLimit();
    if (limit == 0) return;
    uint32_t wait;
    {
        std::lock_guard g(Shared().lock);
        wait = TakeTokens(&Shared().bucket, limit, bytes, plat::TickCount());
    }
    while (wait > 0 && !g_shutdownRequested && !DownloadsPaused()) {
        plat::SleepMs(std::min(wait, kSlice));
        limit = DownloadSpeedLimit();
        // Released at the end of each pass, so no transfer sleeps holding the lock. Bytes taken
        // meanwhile by others lengthen this wait too.
        std::lock_guard g(Shared().lock);
        wait = TokenDebtMs(&Shared().bucket, limit, plat::TickCount());
    }
}

void ResetDownloadThrottle() {
    std::lock_guard g(Shared().lock);
    Shared().bucket = TokenBucket{};
}
