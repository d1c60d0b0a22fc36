// The transfer count's decisions; see transfer_count.h.
#include "update/transfer_count.h"

#include <algorithm>

namespace {

using Stage = TransferCountControl::Stage;

void ChangeCount(TransferCountControl* c, unsigned count, uint32_t nowMs) {
    c->count = std::clamp(count, 1u, c->most);
    c->measuring = false;
    c->windowBytes = 0;
    c->changedMs = nowMs;
}

// A measured window at `c->count` gave `rate`: what next.
void Decide(TransferCountControl* c, double rate, uint32_t nowMs) {
    switch (c->stage) {
    case Stage::Climbing:
        if (c->bestCount == 0 || rate >= c->bestRate * kCountDoublingGain) {
            c->bestCount = c->count;
            c->bestRate = rate;
            if (c->count < c->most) return ChangeCount(c, c->count * 2, nowMs);
        }
        c->stage = Stage::Holding;
        c->holdUntilMs = nowMs + kCountHoldMs;
        return ChangeCount(c, c->bestCount, nowMs);
    case Stage::Holding:
        // The best count measured again: the line may have changed since.
        c->bestRate = rate;
        if (static_cast<int32_t>(nowMs - c->holdUntilMs) < 0) {
            c->changedMs = nowMs; // next window
            c->measuring = false;
            return;
        }
        if (c->count < c->most) {
            c->stage = Stage::ProbingUp;
            return ChangeCount(c, c->count + 1, nowMs);
        }
        [[fallthrough]];
    case Stage::ProbingUp:
        if (c->stage == Stage::ProbingUp && rate >= c->bestRate * kCountGain) {
            // One more paid: the line has room again; climb from here.
            c->bestCount = c->count;
            c->bestRate = rate;
            c->stage = Stage::Climbing;
            if (c->count < c->most) return ChangeCount(c, c->count * 2, nowMs);
            c->stage = Stage::Holding;
            c->holdUntilMs = nowMs + kCountHoldMs;
            return ChangeCount(c, c->count, nowMs);
        }
        if (c->bestCount > 1) {
            c->stage = Stage::ProbingDown;
            return ChangeCount(c, c->bestCount - 1, nowMs);
        }
        c->stage = Stage::Holding;
        c->holdUntilMs = nowMs + kCountHoldMs;
        return ChangeCount(c, c->bestCount, nowMs);
    case Stage::ProbingDown:
        // One fewer brings nearly as much: it is the better count, and one
        // fewer again may be too.
        if (rate >= c->bestRate * kCountKeepShare) {
            c->bestCount = c->count;
            c->bestRate = rate;
            if (c->count > 1) return ChangeCount(c, c->count - 1, nowMs);
        }
        c->stage = Stage::Holding;
        c->holdUntilMs = nowMs + kCountHoldMs;
        return ChangeCount(c, c->bestCount, nowMs);
    }
}

} // namespace

void StartTransferCount(TransferCountControl* control, uint32_t nowMs, unsigned most) {
    *control = TransferCountControl{};
    control->most = std::max(1u, most);
    ChangeCount(control, kFirstTransfers, nowMs);
}

unsigned AddTransferBytes(TransferCountControl* c, uint64_t bytes, bool busy, uint32_t nowMs) {
    if (!busy) {
        // A stretch that could not fill the count: start measuring afresh.
        c->measuring = false;
        c->windowBytes = 0;
        c->changedMs = nowMs;
        return c->count;
    }
    const bool climbing = c->stage == Stage::Climbing;
    if (!c->measuring) {
        if (nowMs - c->changedMs < (climbing ? kClimbSettleMs : kCountSettleMs)) return c->count;
        c->measuring = true;
        c->windowStartMs = nowMs;
        c->windowBytes = 0;
        return c->count; // bytes from the settling stretch are not counted
    }
    c->windowBytes += bytes;
    const uint32_t elapsed = nowMs - c->windowStartMs;
    if (elapsed >= (climbing ? kClimbWindowMs : kCountWindowMs))
        Decide(c, static_cast<double>(c->windowBytes) * 1000.0 / elapsed, nowMs);
    return c->count;
}

void NoteRequestLatency(TransferCountControl* c, uint32_t ms) {
    c->latencySamples = std::min(c->latencySamples + 1, 32u);
    c->latencyMs += (static_cast<double>(ms) - c->latencyMs) / c->latencySamples;
    if (c->latencySamples >= 4 && c->latencyMs > kFarLatencyMs && c->most == kMostTransfers)
        c->most = kMostTransfersFar;
}
