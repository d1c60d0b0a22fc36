// The site check: a published site passes; each kind of damage is named,
// of a list with key statements too.
#include "tools/publish/verify.h"

#include "core/text.h"
#include "tools/publish/digest.h"
#include "tools/publish/gzip_blob.h"
#include "tools/publish/key_chain.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/publish.h"
#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"

#include <functional>

namespace {

// Fixture for both tests: a freshly published site with known contents in a scratch folder. A test
// spoils one part of that site, runs VerifySite over it and looks for the expected words in what
// it reports.
class VerifyTest : public ScratchFolder {
  public:
    void SetUp() override {
        // The base set-up goes first, because MakeSite already works with paths inside the scratch
        // folder.
        ScratchFolder::SetUp();
        MakeSite();
    }

    // Builds the site from nothing, so the table tests call it again before every case and no
    // damage carries over from the case before.
    void MakeSite() {
        std::filesystem::remove_all(Path("game"));
        std::filesystem::remove_all(Path("site"));
        std::string text;
        // 3000 lines of 7 bytes make 21000 bytes of repeating text, which gzip shrinks well. The
        // publisher therefore stores a .gz beside this blob, and the gzip cases need one to spoil.
        for (int i = 0; i < 3000; ++i)
            text += "line " + std::to_string(i % 7) + "\n";
        Put("game/text.txt", text);
        // Five bytes, which the cases rely on: "smaller" (7 bytes) trips the size check, while
        // "smell" (5 bytes) has the right size and can be caught by its digest alone.
        Put("game/small.dat", "small");
        PublishOptions options;
        options.newSite = true;
        options.gameFolder = Path("game");
        options.siteFolder = Path("site");
        options.version = "1.0";
        options.privateKeyPath = kTestPrivateKey;
        options.allowTestKey = true;
        PublishReport report;
        // A failed ASSERT returns from this function, not from the test that called it; the
        // digests below are set only after a successful publish.
        ASSERT_TRUE(PublishRelease(options, &report));
        textHash = Sha256Hex(text);
        smallHash = Sha256Hex("small");
    }

    // Problems found with the given public key, one string per line.
    std::string Problems(const std::string& publicKey = kTestPublicKey) {
        SigningKey key;
        std::string error;
        EXPECT_TRUE(LoadPublicKey(publicKey, &key, &error));
        SiteCheck check;
        // This overload passes a null legacy key; the 2 is the thread count.
        bool ok = VerifySite(Path("site"), key.get(), 2, &check);
        // The return value and the problem list must agree, whatever the case.
        EXPECT_EQ(ok, check.problems.empty());
        std::string all;
        // Joining the problems lets a test search for parts without depending on their order; an
        // empty result means that none were found.
        for (const std::string& p : check.problems)
            all += p + "\n";
        return all;
    }

    // Re-signs an edited list with the test key, so only the edit is wrong.
    void ServeList(const std::string& list) {
        SigningKey key;
        std::string error, signature;
        ASSERT_TRUE(LoadPrivateKey(kTestPrivateKey, &key, &error));
        ASSERT_TRUE(SignList(list, key.get(), &signature, &error));
        // manifest.txt.gz and the copy under site/signatures/ stay as they were, so an edited list
        // can bring further problems. The cases that use this helper look just for their own parts
        // and tolerate the rest.
        Put("site/manifest.txt", list);
        Put("site/manifest.sig", signature);
    }

    // Lower-case hex digests of the two plain files, set by MakeSite. They are also the blobs'
    // file names under site/blobs/, with .gz added for the encoded form.
    std::string textHash, smallHash;
};

TEST_F(VerifyTest, PublishedSitePasses) {
    EXPECT_EQ("", Problems());
    // Shows that gzip forms were published at all; without them the pass above would say nothing
    // about the gzip checks.
    EXPECT_TRUE(Has("site/blobs/" + textHash + ".gz"));
    EXPECT_TRUE(Has("site/manifest.txt.gz"));
}

// Each row spoils a fresh site in its own way, and every listed part must occur somewhere in the
// joined problems. Problems beyond those parts do not fail the row.
TEST_F(VerifyTest, NamesEachProblem) {
    struct Case {
        const char* name;
        std::function<void(VerifyTest*)> damage;
        std::vector<std::string> problemParts;
    };
    const std::vector<Case> cases = {
        {"other key", [](VerifyTest*) {}, {"manifest.sig: does not sign manifest.txt"}},
        {"blob of the wrong size",
         [](VerifyTest* t) { t->Put("site/blobs/" + t->smallHash, "smaller"); },
         {": 7 bytes, the list says 5"}},
        {"list changed",
         [](VerifyTest* t) { t->Put("site/manifest.txt", t->Read("site/manifest.txt") + "\n"); },
         {"manifest.sig: does not sign"}},
        {"signature as hex",
         [](VerifyTest* t) {
             // The signature file holds 64 raw bytes; as hex each byte takes two characters, hence
             // the 128 bytes in the expected message.
             std::string sig = t->Read("site/manifest.sig");
             t->Put("site/manifest.sig",
                    HexFromBytes(reinterpret_cast<const uint8_t*>(sig.data()), sig.size()));
         },
         {"manifest.sig: 128 bytes"}},
        {"missing signature",
         [](VerifyTest* t) { std::filesystem::remove(t->Path("site/manifest.sig")); },
         {"manifest.sig: cannot be read"}},
        {"blob missing, gz flipped",
         [](VerifyTest* t) {
             // Two unrelated faults in one row, to show that the check goes on after the first
             // one.
             std::filesystem::remove(t->Path("site/blobs/" + t->smallHash));
             std::string gz = t->Read("site/blobs/" + t->textHash + ".gz");
             // One flipped bit leaves the file's length alone, so its size still fits the gz line
             // and the damage shows up in decoding.
             gz[gz.size() / 2] ^= 1;
             t->Put("site/blobs/" + t->textHash + ".gz", gz);
         },
         {": missing", ".gz: not a valid gzip stream"}},
        {"blob with other content",
         [](VerifyTest* t) { t->Put("site/blobs/" + t->smallHash, "smell"); },
         {": content has digest"}},
        {"gz of other content",
         [](VerifyTest* t) { t->Put("site/blobs/" + t->textHash + ".gz", GzipBytes("other")); },
         {".gz: decodes to 5 bytes", ", the gz line says"}},
        {"gz file without gz line is still checked",
         [](VerifyTest* t) { t->Put("site/blobs/" + t->smallHash + ".gz", GzipBytes("x")); },
         {".gz: decodes to 1 bytes"}},
        {"list's gz of another list",
         [](VerifyTest* t) { t->Put("site/manifest.txt.gz", GzipBytes("version 0\n")); },
         {"manifest.txt.gz: decodes to 10 bytes"}},
        {"gz line without gz file",
         [](VerifyTest* t) { std::filesystem::remove(t->Path("site/blobs/" + t->textHash + ".gz")); },
         {".gz: missing, but a gz line gives its size"}},
        {"signature named after the list missing",
         [](VerifyTest* t) {
             // The copy is named after the digest of the list as served, so the name is worked out
             // from the file on the site.
             std::filesystem::remove(t->Path("site/signatures/" + Sha256Hex(t->Read("site/manifest.txt"))));
         },
         {"/signatures/", ": missing (manifest.sig's 64 bytes under the digest of manifest.txt"}},
        {"signature named after the list differs",
         [](VerifyTest* t) {
             std::string sig = t->Read("site/manifest.sig");
             // The copy keeps its 64 bytes and manifest.sig stays valid, which leaves the
             // comparison of the two as the thing under test.
             sig[10] ^= 1;
             t->Put("site/signatures/" + Sha256Hex(t->Read("site/manifest.txt")), sig);
         },
         {"/signatures/", ": differs from manifest.sig"}},
        {"list past its expiry",
         [](VerifyTest* t) {
             std::string list = t->Read("site/manifest.txt");
             // Searching with the newline in front finds the word at the start of a line, not
             // inside a path; the + 1 then steps over that newline so the replacement keeps it.
             const size_t at = list.find("\nexpires ") + 1;
             // 1000 seconds after the epoch is 16 minutes 40 seconds, shown as 00:16 in the
             // expected message.
             list.replace(at, list.find('\n', at) - at, "expires 1000");
             t->ServeList(list);
         },
         {"manifest.txt: expired on 1970-01-01 00:16 UTC; launchers no longer update from it"}},
        {"unparsable list",
         [](VerifyTest* t) { t->ServeList("version 1\nserial 1\n"); },
         {"manifest.txt: refused by the launcher's parser"}},
        {"upper-case digest and a Windows clash",
         [](VerifyTest* t) {
             std::string upper = t->smallHash;
             for (char& c : upper)
                 c = static_cast<char>(toupper(c));
             // The two lines name the same content under paths that Windows treats as one file.
             // Just the first has the upper-case digest, so each line of the list adds its own
             // fault.
             t->ServeList("version 1\nserial 1\nfile " + upper + " 5 a.dat\nfile " + t->smallHash +
                          " 5 A.DAT\n");
         },
         {"a.dat has a digest that is not lower-case", "differ only in letter case"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSite();
        c.damage(this);
        // The "other key" row leaves the site untouched and is told apart by its name, since what
        // is wrong there is the key. Wrapping the name in std::string compares text instead of
        // pointers.
        std::string problems =
            Problems(std::string(c.name) == "other key" ? kOtherPublicKey : kTestPublicKey);
        for (const std::string& part : c.problemParts)
            EXPECT_NE(std::string::npos, problems.find(part)) << part << " in\n" << problems;
    }
}

// A list with key statements, checked from the root (the test key) as a
// launcher built with it meets it, and for launchers built before
// statements with the legacy key or without.
TEST_F(VerifyTest, NamesEachProblemOfAListWithKeyStatements) {
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this one
    // returns the signature.
    auto sign = [](const std::string& list, const std::string& privateKey) {
        SigningKey key;
        std::string error, signature;
        EXPECT_TRUE(LoadPrivateKey(privateKey, &key, &error)) << error;
        EXPECT_TRUE(SignList(list, key.get(), &signature, &error)) << error;
        return signature;
    };
    // Publishes 1.0 without statements, then 1.1 over it with them. The test key ends up as root
    // and legacy key, and the online key as the list key of statement 1.
    auto makeKeyedSite = [&] {
        MakeSite();
        // MakeSite clears just the game and site folders, so the previous case's statement file
        // would still be here, while the expected messages name statement 1.
        std::filesystem::remove(Path("keys.txt"));
        StatementOptions statement;
        statement.rootPath = kTestPrivateKey;
        statement.filePath = Path("keys.txt");
        // The statement takes the public half; the matching private half signs the release below.
        statement.listKeyPaths = {kOnlinePublicKey};
        statement.allowTestKey = true;
        StatementReport made;
        ASSERT_TRUE(MakeKeyStatement(statement, &made));
        PublishOptions options;
        options.gameFolder = Path("game");
        options.siteFolder = Path("site");
        options.version = "1.1";
        options.privateKeyPath = kOnlinePrivateKey;
        options.keysPath = Path("keys.txt");
        // With the root doubling as legacy key, manifest.sig passes whether the check is given a
        // legacy key or not, as the first two rows expect.
        options.legacyKeyPath = kTestPrivateKey;
        options.allowTestKey = true;
        options.yes = true;
        PublishReport report;
        ASSERT_TRUE(PublishRelease(options, &report)) << (report.problems.empty() ? "" : report.problems[0]);
    };
    // Signs the served list anew: `online` as its .online, `legacy` as manifest.sig and its named copy.
    auto serve = [&](const std::string& list, const std::string& online, const std::string& legacy) {
        // manifest.txt.gz is not rewritten. It still matches when a row serves the same list under
        // other signatures, which the row expecting a warning and no problem depends on.
        Put("site/manifest.txt", list);
        Put("site/signatures/" + Sha256Hex(list) + ".online", sign(list, online));
        Put("site/manifest.sig", sign(list, legacy));
        // Copied from manifest.sig itself, so the two cannot differ and add a problem of their
        // own.
        Put("site/signatures/" + Sha256Hex(list), Read("site/manifest.sig"));
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        // Key files for the check; an empty `legacy` means that no legacy key is given.
        std::string root, legacy;
        std::vector<std::string> problemParts; // none: the site passes
        std::string warningPart;               // empty: no warning
    };
    const std::vector<Case> cases = {
        {"as published, with the legacy key", [] {}, kTestPublicKey, kTestPublicKey, {}, ""},
        {"as published, without it", [] {}, kTestPublicKey, "", {}, ""},
        {"checked from another root",
         [] {},
         kOtherPublicKey,
         "",
         {"manifest.txt: key statement 1 is refused by launchers built with root key",
          ": not signed by the root in force", "carries key statements, but none follows from this root",
          ".online: does not sign manifest.txt under the root"},
         ""},
        {"the online signature missing",
         [&] {
             // manifest.sig stays in place and valid, yet does not make up for the missing .online
             // file.
             std::filesystem::remove(
                 Path("site/signatures/" + Sha256Hex(Read("site/manifest.txt")) + ".online"));
         },
         kTestPublicKey,
         kTestPublicKey,
         {".online: missing (the online key's signature of manifest.txt"},
         ""},
        {"the online signature by another key",
         [&] { serve(Read("site/manifest.txt"), kOtherPrivateKey, kTestPrivateKey); },
         kTestPublicKey,
         kTestPublicKey,
         {".online: does not sign manifest.txt under the list keys of statement 1"},
         ""},
        {"a statement changed",
         [&] {
             std::string list = Read("site/manifest.txt");
             // " list " is 6 characters long, so + 10 lands on the fifth character after it. The
             // swap below changes it whatever it was: '0' becomes '1', anything else '0'.
             char& digit = list[list.find(" list ") + 10];
             digit = digit == '0' ? '1' : '0';
             // Signing the edited list anew with the right keys leaves the root's signature inside
             // the statement as the one that no longer fits.
             serve(list, kOnlinePrivateKey, kTestPrivateKey);
         },
         kTestPublicKey,
         kTestPublicKey,
         {"key statement 1 is refused", "none follows from this root"},
         ""},
        {"manifest.sig by the online key, checked with the legacy key",
         [&] { serve(Read("site/manifest.txt"), kOnlinePrivateKey, kOnlinePrivateKey); },
         kTestPublicKey,
         kTestPublicKey,
         {"manifest.sig: does not sign manifest.txt under --legacy-key (key ",
          "), which launchers built before key statements check it with"},
         ""},
        {"manifest.sig by the online key, no legacy key",
         [&] { serve(Read("site/manifest.txt"), kOnlinePrivateKey, kOnlinePrivateKey); },
         kTestPublicKey,
         "",
         {},
         "manifest.sig: signed by an online key, not by the root"},
        {"manifest.sig by another key",
         [&] { serve(Read("site/manifest.txt"), kOnlinePrivateKey, kOtherPrivateKey); },
         kTestPublicKey,
         "",
         {"manifest.sig: does not sign manifest.txt under the root or a list key of statement 1"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeKeyedSite();
        c.damage();
        SigningKey root, legacy;
        std::string error;
        ASSERT_TRUE(LoadPublicKey(c.root, &root, &error)) << error;
        // Without a legacy path `legacy` is never loaded, and the check runs as if no such key
        // existed.
        if (!c.legacy.empty()) {
            ASSERT_TRUE(LoadPublicKey(c.legacy, &legacy, &error)) << error;
        }
        SiteCheck check;
        const bool ok = VerifySite(Path("site"), root.get(), legacy.get(), 2, &check);
        EXPECT_EQ(ok, check.problems.empty());
        std::string problems, warnings;
        for (const std::string& p : check.problems)
            problems += p + "\n";
        for (const std::string& w : check.warnings)
            warnings += w + "\n";
        // Works both ways: a row without parts must give no problems at all, and a row with parts
        // must give at least one.
        EXPECT_EQ(c.problemParts.empty(), problems.empty()) << problems;
        for (const std::string& part : c.problemParts)
            EXPECT_NE(std::string::npos, problems.find(part)) << part << " in\n" << problems;
        // Rows that expect problems are held to having no warnings as well. For an empty
        // `warningPart` the search below succeeds trivially, so this line does the checking.
        EXPECT_EQ(c.warningPart.empty(), warnings.empty()) << warnings;
        EXPECT_NE(std::string::npos, warnings.find(c.warningPart)) << warnings;
    }
}

} // namespace
