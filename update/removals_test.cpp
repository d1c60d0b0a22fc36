/*
 * Runs ApplyRemovals on the fake file system with a recorded file, a path that never existed and a
 * folder, then checks both the disk and the install state.
 */
#include "update/removals.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "platform/files.h"
#include "update/http_client.h"
#include "update/update_status.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {
class RemovalsTest : public UpdateEngineTest {};
} // namespace

TEST_F(RemovalsTest, RemovalsDeleteFilesAndRecordsButNeverFolders) {
    fake::PutFile(kGame + L"old\\x.dat", "x");
    InstallState state{{L"old\\x.dat", {1, 1, "h"}}, {L"keep.dat", {1, 1, "h"}}};
    ApplyRemovals(g_testRun, {L"old\\x.dat", L"never-there.dat", L"old"}, &state);
    EXPECT_FALSE(fake::Exists(kGame + L"old\\x.dat"));
    EXPECT_TRUE(fake::IsFolder(kGame + L"old"));
    // Of the two records only old\x.dat was listed, so keep.dat is the one left.
    EXPECT_EQ(state.size(), 1u);
}
