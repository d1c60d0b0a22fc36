/*
 * Runs the fetch of the list and its signature against canned answers of the fake platform and
 * compares the bytes, the error and the requests made. The fake, the HTTP client and g_launcher
 * outlive a single test, so the fixture resets all three before each one. Fetching and verifying
 * are separate steps: a fetch can succeed with a signature that does not verify.
 */
#include "update/list_fetch.h"

#include "core/launcher_state.h"
#include "platform/fake/fake_platform.h"
#include "update/http_client.h"
#include "update/manifest_check.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kBase = L"https://updates.example/live/";
const std::string kList = "version 1.4.2\r\nserial 42\r\nfile " + std::string(64, 'a') + " 10 data/a.dat\r\n";

class FetchFileListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetHttpClientForTest();
        g_launcher = LauncherState{};
    }
};

} // namespace

TEST_F(FetchFileListTest, FetchesListThenSignatureExactlyAsServed) {
    fake::SetResponse(kBase + L"manifest.txt", {200, kList});
    fake::SetResponse(kBase + L"manifest.sig", {200, "SIG"});
    FetchedFileList fetched;
    UpdateError error;
    ASSERT_TRUE(FetchFileList(kBase, &fetched, &error));
    EXPECT_EQ(fetched.list, kList);
    EXPECT_EQ(fetched.signature, "SIG");
}

TEST_F(FetchFileListTest, SignatureIsNotAskedForWhenTheListFails) {
    // Planted so that a request for the signature could succeed; the request log then shows that
    // none was made. The list has no answer here, which comes back as a 404.
    fake::SetResponse(kBase + L"manifest.sig", {200, "SIG"});
    FetchedFileList fetched;
    UpdateError error;
    EXPECT_FALSE(FetchFileList(kBase, &fetched, &error));
    EXPECT_EQ(LogReason(error), L"r\u00E9ponse 404");
    EXPECT_EQ(fake::RequestLog(), std::vector<std::wstring>{kBase + L"manifest.txt"});
}

// A signature is 64 bytes; a server that sends more is not read to the end
// and what it sent fails as a signature.
TEST_F(FetchFileListTest, SignatureIsReadOnlyUpToItsCap) {
    struct Case {
        size_t size;
        bool fits;
    } const cases[] = {
        {64, true}, {kMaxSignatureBytes, true}, {kMaxSignatureBytes + 1, false}, {64 << 20, false}};
    for (const Case& c : cases) {
        fake::Reset();
        fake::SetResponse(kBase + L"manifest.txt", {200, kList});
        fake::FakeResponse sig{200, std::string(c.size, 's')};
        // In pieces of 100, a signature of 256 bytes arrives as 100, 100 and 56 and fits; with
        // anything longer the third piece brings the stored size to 257, where the transfer stops.
        sig.chunkSize = 100;
        fake::SetResponse(kBase + L"manifest.sig", sig);
        FetchedFileList fetched;
        UpdateError error;
        ASSERT_TRUE(FetchFileList(kBase, &fetched, &error)) << c.size;
        EXPECT_TRUE(error.empty()) << c.size;
        EXPECT_EQ(fetched.signature.size(), c.fits ? c.size : kMaxSignatureBytes + 1);
        EXPECT_FALSE(VerifyFileListSignature(kList, fetched.signature));
    }
    // The list's answer from the last round still stands. Unlike an over-long signature, a 404
    // makes the whole fetch fail and keeps its reason.
    fake::SetResponse(kBase + L"manifest.sig", {404});
    FetchedFileList fetched;
    UpdateError error;
    EXPECT_FALSE(FetchFileList(kBase, &fetched, &error));
    EXPECT_EQ(error, (UpdateError{UpdateErrorKind::Response, 404}));
}
