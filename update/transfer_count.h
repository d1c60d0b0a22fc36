// How many transfers a run keeps in flight: as many as the line rewards.
//
// A run starts with kFirstTransfers and measures what all its transfers
// bring together over windows of kCountWindowMs, once each change has
// settled for kCountSettleMs (kClimbWindowMs and kClimbSettleMs while it
// climbs). It doubles the count while each doubling
// raises the rate by at least kCountDoublingGain; when one does not, it goes
// back to the best count and holds it for kCountHoldMs, then probes: one
// more (the line may have grown, a speed limit may have been lifted; kept
// when it raises the rate by kCountGain) and one fewer (kept when it brings
// kCountKeepShare of the rate, and then one fewer again, so transfers that
// no longer pay are closed).
// Only windows in which every transfer had work count, so the end of a run,
// a pause or a wait for a retry never teaches it anything.
//
// The most is kMostTransfers, or kMostTransfersFar behind a long round trip
// (requests that take more than kFarLatencyMs before their first byte),
// where each transfer spends most of its time waiting.
#pragma once

#include <cstdint>

constexpr unsigned kFirstTransfers = 4;
constexpr unsigned kMostTransfers = 8;
constexpr unsigned kMostTransfersFar = 16;
constexpr uint32_t kFarLatencyMs = 60;
constexpr uint32_t kCountWindowMs = 700;
constexpr uint32_t kCountSettleMs = 300;
// While climbing, a doubling shows in a shorter window: a run of small
// files may be over in a few seconds.
constexpr uint32_t kClimbWindowMs = 200;
constexpr uint32_t kClimbSettleMs = 50;
constexpr uint32_t kCountHoldMs = 10000;
constexpr double kCountDoublingGain = 1.15;
constexpr double kCountGain = 1.08;
constexpr double kCountKeepShare = 0.97;

struct TransferCountControl {
    unsigned count = kFirstTransfers; // the count to keep in flight
    unsigned most = kMostTransfers;
    // The window being measured.
    bool measuring = false;
    uint32_t changedMs = 0;     // when `count` last changed (or a window was spoilt)
    uint32_t windowStartMs = 0; // once settled
    uint64_t windowBytes = 0;
    // What was learnt.
    unsigned bestCount = 0; // 0: nothing measured yet
    double bestRate = 0;    // bytes a second at bestCount
    enum class Stage { Climbing, Holding, ProbingUp, ProbingDown } stage = Stage::Climbing;
    uint32_t holdUntilMs = 0;
    // Round trips seen (time before a request's first byte), a running mean.
    double latencyMs = 0;
    unsigned latencySamples = 0;
};

// Pure: a run begins at `nowMs` with at most `most` transfers (fewer when
// it has fewer files).
void StartTransferCount(TransferCountControl* control, uint32_t nowMs, unsigned most = kMostTransfers);
// Pure: `bytes` arrived at `nowMs`, with `busy` transfers in flight and
// work waiting for each (false: the count could not be filled, so this
// stretch says nothing about it). Returns the count to keep from now on.
unsigned AddTransferBytes(TransferCountControl* control, uint64_t bytes, bool busy, uint32_t nowMs);
// Pure: a request's time before its first byte.
void NoteRequestLatency(TransferCountControl* control, uint32_t ms);
