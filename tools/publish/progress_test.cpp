/*
 * Checks the wording by calling Line with made-up times, and the closing line by letting a
 * StepProgress go out of scope and reading what its callback collected.
 */
#include "tools/publish/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StepProgressTest, LinesSayFilesBytesAndTimeLeft) {
    StepProgress quiet({}, "hashing", 4, 400'000'000, 60);
    EXPECT_EQ(quiet.Line(0, 0, 0), "hashing: 0 of 4 files, 0.0 of 400.0 MB");
    EXPECT_EQ(quiet.Line(1, 100'000'000, 1), "hashing: 1 of 4 files, 100.0 of 400.0 MB")
        << "no estimate in the first seconds";
    EXPECT_EQ(quiet.Line(1, 100'000'000, 10), "hashing: 1 of 4 files, 100.0 of 400.0 MB, 30 s left");
    EXPECT_EQ(quiet.Line(4, 400'000'000, 42), "hashing: 4 of 4 files, 400.0 of 400.0 MB, 42 s");
}

TEST(StepProgressTest, TheLastLineCountsEveryFileFinished) {
    // Outlives the inner block because the destructor appends the line; its thread is joined by
    // then, so reading needs no lock.
    std::vector<std::pair<std::string, bool>> shown;
    {
        StepProgress progress([&](const std::string& line, bool last) { shown.emplace_back(line, last); },
                              "storing", 2, 3'000'000, 60);
        progress.Finished(1'000'000);
        progress.Finished(2'000'000);
    }
    ASSERT_EQ(shown.size(), 1u) << "nothing before the interval";
    EXPECT_TRUE(shown[0].second);
    // Only the start is compared, since the elapsed seconds that follow vary.
    EXPECT_EQ(shown[0].first.rfind("storing: 2 of 2 files, 3.0 of 3.0 MB, ", 0), 0u) << shown[0].first;
}
