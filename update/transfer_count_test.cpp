#include "update/transfer_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A line as the controller meets it: the bytes a second that `count`
// transfers bring together at `ms` into the run.
using Line = std::function<double(unsigned count, uint32_t ms)>;

// Each transfer can move `each` bytes a second (a server's or a round
// trip's limit), the whole line `total`.
Line Capped(double each, double total) {
    return [=](unsigned count, uint32_t) { return std::min(each * count, total); };
}

struct Trace {
    std::vector<unsigned> counts; // the count each second
    double bytes = 0;
};

// Runs the controller for `ms`, fed every 20 ms with what the line brings.
Trace RunLine(const Line& line, uint32_t ms, unsigned most = kMostTransfers, uint32_t latencyMs = 1) {
    TransferCountControl control;
    StartTransferCount(&control, 0, most);
    for (int i = 0; i < 8; ++i)
        NoteRequestLatency(&control, latencyMs);
    Trace trace;
    for (uint32_t now = 20; now <= ms; now += 20) {
        const double bytes = line(control.count, now) * 0.02;
        trace.bytes += bytes;
        AddTransferBytes(&control, static_cast<uint64_t>(bytes), true, now);
        if (now % 1000 == 0) trace.counts.push_back(control.count);
    }
    return trace;
}

// The count most of the time from second `from` to `to`, and the range it
// kept but for one second at a time (a probe opens one more, or closes one,
// for a moment).
struct Settled {
    unsigned usual, least, most;
};
Settled SettledIn(const std::vector<unsigned>& counts, size_t from, size_t to) {
    std::vector<unsigned> sorted(counts.begin() + static_cast<long>(from),
                                 counts.begin() + static_cast<long>(to));
    std::sort(sorted.begin(), sorted.end());
    return {sorted[sorted.size() / 2], sorted[sorted.size() / 6], sorted[sorted.size() * 5 / 6]};
}

} // namespace

// Recorded shapes of line: the count settles where one more stops paying,
// takes the line's worth (at least 95 % of it over a minute), and never
// opens much more than that needs.
TEST(TransferCount, SettlesWhereOneMoreStopsPaying) {
    struct Case {
        const char* name;
        Line line;
        unsigned most;
        uint32_t latencyMs;
        unsigned settledLow, settledHigh; // the count in the last 30 s but for probes
        double share;                     // of the line's best, over the whole minute
        double best;
    } const cases[] = {
        {"a 2 MB/s link, one transfer fills it", Capped(3e6, 2e6), kMostTransfers, 1, 1, 2, 0.95, 2e6},
        {"a 2 MB/s link, each transfer 0.7 MB/s", Capped(0.7e6, 2e6), kMostTransfers, 1, 3, 4, 0.95, 2e6},
        {"loopback: two fill it", Capped(90e6, 150e6), kMostTransfers, 1, 2, 2, 0.95, 150e6},
        {"behind a long round trip, each 1 MB/s", Capped(1e6, 100e6), kMostTransfers, 80, 16, 16, 0.85, 16e6},
        {"each 1 MB/s, near", Capped(1e6, 100e6), kMostTransfers, 5, 8, 8, 0.9, 8e6},
        {"a run of three files", Capped(1e6, 100e6), 3, 5, 3, 3, 0.9, 3e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace trace = RunLine(c.line, 60000, c.most, c.latencyMs);
        const Settled settled = SettledIn(trace.counts, 30, 60);
        EXPECT_GE(settled.least, c.settledLow);
        EXPECT_LE(settled.most, c.settledHigh);
        EXPECT_GE(trace.bytes / 60.0, c.share * c.best);
    }
}

// The line changes under the run (a speed limit lifted, a neighbour's
// download ended, then a shared line gets busy): the count follows.
TEST(TransferCount, FollowsALineThatChanges) {
    const Trace trace = RunLine(
        [](unsigned count, uint32_t ms) {
            const double each = 1e6;
            const double total = ms < 30000 ? 2e6 : (ms < 70000 ? 8e6 : 3e6);
            return std::min(each * count, total);
        },
        110000);
    EXPECT_LE(SettledIn(trace.counts, 10, 30).most, 2u);
    EXPECT_EQ(SettledIn(trace.counts, 50, 70).usual, 8u);
    const Settled busy = SettledIn(trace.counts, 90, 110);
    EXPECT_GE(busy.least, 3u);
    EXPECT_LE(busy.most, 4u);
}

// Stretches in which the count could not be filled teach it nothing.
TEST(TransferCount, StretchesWithoutWorkForEveryTransferAreNotMeasured) {
    TransferCountControl control;
    StartTransferCount(&control, 0);
    for (uint32_t now = 20; now < 20000; now += 20)
        AddTransferBytes(&control, 1000, false, now);
    EXPECT_EQ(control.count, kFirstTransfers);
    EXPECT_EQ(control.bestCount, 0u);
}
