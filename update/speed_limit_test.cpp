#include "update/speed_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// `transfers` transfers of 256 KiB chunks drawing from one bucket for
// `ms`: each takes its next chunk when its wait is over (the network being
// faster than any limit). `limitAt` gives the limit at each moment. Returns
// the bytes each second of the run let through.
std::vector<uint64_t> Simulate(unsigned transfers, uint32_t ms, uint64_t (*limitAt)(uint32_t)) {
    constexpr uint64_t kChunk = 262144;
    TokenBucket bucket;
    std::vector<uint32_t> readyAt(transfers, 0);
    std::vector<uint64_t> perSecond(ms / 1000, 0);
    for (uint32_t now = 0; now < ms; ++now) {
        for (uint32_t& ready : readyAt) {
            if (ready > now) continue;
            if (TokenDebtMs(&bucket, limitAt(now), now) > 0) continue; // still paying back
            perSecond[now / 1000] += kChunk;
            ready = now + TakeTokens(&bucket, limitAt(now), kChunk, now);
        }
    }
    return perSecond;
}

double Average(const std::vector<uint64_t>& perSecond, size_t from, size_t to) {
    uint64_t sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += perSecond[i];
    return static_cast<double>(sum) / static_cast<double>(to - from);
}

} // namespace

// The limit holds for the line as a whole, with one transfer or eight,
// within 3 % over 20 s (the first quarter second's worth comes at once), and a change takes effect within the
// second.
TEST(SpeedLimit, OneBucketHoldsTheWholeRunToTheLimit) {
    for (unsigned transfers : {1u, 8u}) {
        SCOPED_TRACE(transfers);
        for (uint64_t limit : {1'000'000ull, 5'000'000ull, 20'000'000ull}) {
            static uint64_t s_limit;
            s_limit = limit;
            const std::vector<uint64_t> run = Simulate(transfers, 20000, [](uint32_t) { return s_limit; });
            EXPECT_NEAR(Average(run, 0, 20) / static_cast<double>(limit), 1.0, 0.03) << limit;
        }
        const std::vector<uint64_t> changed = Simulate(transfers, 20000, [](uint32_t now) -> uint64_t {
            return now < 10000 ? 2'000'000 : (now < 15000 ? 10'000'000 : 0);
        });
        EXPECT_NEAR(Average(changed, 0, 10), 2e6, 2e6 * 0.04);
        EXPECT_NEAR(Average(changed, 11, 15), 10e6, 10e6 * 0.03);
        EXPECT_GT(Average(changed, 15, 20), 100e6) << "no limit: nothing waits";
    }
}

// A transfer that waited long (a pause, a retry) gets no burst above the
// limit for it: the bucket holds a quarter second's worth.
TEST(SpeedLimit, IdleTimeBuysNoBurst) {
    TokenBucket bucket;
    EXPECT_EQ(TakeTokens(&bucket, 1'000'000, 250'000, 0), 0u);
    EXPECT_EQ(TakeTokens(&bucket, 1'000'000, 250'000, 60'000), 0u);
    EXPECT_EQ(TakeTokens(&bucket, 1'000'000, 250'000, 60'000), 250u);
    EXPECT_EQ(TokenDebtMs(&bucket, 1'000'000, 60'100), 150u);
    EXPECT_EQ(TokenDebtMs(&bucket, 0, 60'100), 0u) << "lifted: the debt is forgiven";
    EXPECT_EQ(TokenDebtMs(&bucket, 1'000'000, 60'100), 0u);
}
