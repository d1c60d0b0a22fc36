// Test helpers: a fresh temporary folder per test, deleted afterwards, and
// small file utilities for building game folders and inspecting sites.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

// Gives each test that derives from the fixture its own directory under /tmp, with helpers to
// write, read and compare files there by relative path. SetUp stores the directory's name in
// `root` and the helpers build their paths from it, so they may be called only between SetUp and
// TearDown. The key paths hang off ARVENHAL_SOURCE_DIR, which the build must define.
inline const std::string kTestPrivateKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/test-signing-private.pem";
inline const std::string kTestPublicKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/test-signing-public.pem";
inline const std::string kOtherPublicKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/other-test-public.pem";
inline const std::string kOtherPrivateKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/other-test-private.pem";
// The online key that key statements name, and the root a statement moves to.
inline const std::string kOnlinePrivateKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/online-test-private.pem";
inline const std::string kOnlinePublicKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/online-test-public.pem";
inline const std::string kNextRootPrivateKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/next-root-test-private.pem";
inline const std::string kNextRootPublicKey =
    std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/next-root-test-public.pem";

class ScratchFolder : public ::testing::Test {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/arvenhal-publish-test-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and is
        // copied to `root` afterwards. If this assertion fails, gtest skips the test body.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // Writes `bytes` at root/relative, creating folders on the way.
    void Put(const std::string& relative, const std::string& bytes) {
        std::filesystem::path path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the bytes are readable
        // once Put returns. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        // A file that cannot be opened reads as an empty string; use Has to tell missing from
        // empty.
        std::ifstream in(std::filesystem::path(root) / relative, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool Has(const std::string& relative) const {
        // symlink_status does not follow links, so a dangling link counts as present.
        return std::filesystem::exists(
            std::filesystem::symlink_status(std::filesystem::path(root) / relative));
    }
    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    // Every file under `folder` with its bytes, to prove "nothing written".
    std::string Snapshot(const std::string& folder) const {
        std::string all;
        // Differs from the empty string that an empty folder gives, so merely creating the folder
        // shows up.
        if (!std::filesystem::exists(Path(folder))) return "(absent)";
        std::vector<std::string> entries;
        // Paths are kept relative to `root`; the + 1 drops the slash. A file site/a holding "xy"
        // becomes the line "site/a xy", a folder "site/blobs dir".
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path(folder)))
            entries.push_back(entry.path().string().substr(root.size() + 1));
        // Directory iteration has no fixed order; sorting makes two snapshots comparable.
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries)
            all +=
                entry + (std::filesystem::is_regular_file(Path(entry)) ? " " + Read(entry) : " dir") + "\n";
        return all;
    }

    std::string root;
};
