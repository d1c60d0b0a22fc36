// Publishing with key statements: the list carries the keys file's chain
// and each launcher finds the signature it checks (launchers that know
// statements the .online one, under the launcher's own walk and check;
// launchers built before them manifest.sig, and read the same Manifest as
// from the list without statements); what is refused, with nothing
// written; a switch cut short; the procedures of docs/publishing.md.
#include "tools/publish/publish.h"

#include "build_config.h"
#include "core/text.h"
#include "tools/publish/digest.h"
#include "tools/publish/key_chain.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"
#include "tools/publish/verify.h"
#include "update/manifest.h"
#include "update/manifest_check.h"

#include <functional>

namespace {

class KeyedPublishTest : public ScratchFolder {
  public:
    void SetUp() override {
        ScratchFolder::SetUp();
        Put("game/a.dat", "first");
    }
    // The next statement in `file`, from the test root unless told.
    void Statement(const std::string& file, const std::vector<std::string>& listKeys,
                   const std::string& rootKey = kTestPrivateKey) {
        StatementOptions options;
        options.rootPath = rootKey;
        options.filePath = Path(file);
        options.listKeyPaths = listKeys;
        options.allowTestKey = true;
        StatementReport made;
        ASSERT_TRUE(MakeKeyStatement(options, &made)) << (made.problems.empty() ? "" : made.problems[0]);
    }
    // A publication with keys.txt, the online key and the test root as the legacy key.
    PublishOptions Options() const {
        PublishOptions options;
        options.gameFolder = Path("game");
        options.siteFolder = Path("site");
        options.version = "1.0";
        options.privateKeyPath = kOnlinePrivateKey;
        options.keysPath = Path("keys.txt");
        options.legacyKeyPath = kTestPrivateKey;
        options.threads = 2;
        options.allowTestKey = true;
        options.newSite = true;
        return options;
    }
    bool Publish(const PublishOptions& options) {
        const bool ok = PublishRelease(options, &report);
        problems.clear();
        for (const std::string& p : report.problems)
            problems += p + "\n";
        return ok;
    }
    std::string List() const { return Read("site/manifest.txt"); }
    std::string Online() const { return Read("site/signatures/" + Sha256Hex(List()) + ".online"); }
    std::string Named() const { return Read("site/signatures/" + Sha256Hex(List())); }
    static bool Signs(const std::string& list, const std::string& signature, const std::string& publicKey) {
        SigningKey key;
        std::string error;
        EXPECT_TRUE(LoadPublicKey(publicKey, &key, &error)) << error;
        return VerifyListSignature(list, signature, key.get());
    }
    // What a launcher built with the test root trusts from the served list alone.
    KeyTrust LauncherTrust() const {
        const std::string list = List();
        return TrustFromStatements(PointFromKeyBlob(kSigningKeyBlob), KeyStatementLines(list),
                                   VerifyStatementSignature);
    }
    SiteCheck Verify(const std::string& legacyKey) {
        SigningKey root, legacy;
        std::string error;
        EXPECT_TRUE(LoadPublicKey(kTestPublicKey, &root, &error)) << error;
        if (!legacyKey.empty()) {
            EXPECT_TRUE(LoadPublicKey(legacyKey, &legacy, &error)) << error;
        }
        SiteCheck check;
        const bool ok = VerifySite(Path("site"), root.get(), legacy.get(), 2, &check);
        EXPECT_EQ(ok, check.problems.empty());
        for (const std::string& p : check.problems)
            ADD_FAILURE() << p;
        return check;
    }
    uint64_t ServedSerial() const {
        Manifest manifest;
        EXPECT_TRUE(ParseManifest(List(), &manifest));
        return manifest.serial;
    }

    PublishReport report;
    std::string problems;
};

// A site moves to statements as docs/publishing.md says: the first keyed
// publication trusts the list its root signed, and signs for both kinds of
// launcher; once no legacy launcher is in use, --key signs both.
TEST_F(KeyedPublishTest, EachLauncherFindsTheSignatureItChecks) {
    PublishOptions before = Options();
    before.privateKeyPath = kTestPrivateKey;
    before.keysPath.clear();
    before.legacyKeyPath.clear();
    ASSERT_TRUE(Publish(before)) << problems;
    Statement("keys.txt", {kOnlinePublicKey});
    Put("game/a.dat", "second");
    ASSERT_TRUE(Publish(Options())) << problems;
    EXPECT_EQ(2u, ServedSerial()) << "the root's list is trusted: the serial counts on";
    EXPECT_EQ(1u, report.statement);

    // The chain right after serial and expiry, before the file lines.
    const std::string list = List(), keysLine = Read("keys.txt").substr(0, Read("keys.txt").size() - 1);
    const std::vector<std::string_view> lines = SplitLines(list);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ("serial 2", lines[1]);
    EXPECT_TRUE(lines[2].starts_with("expires "));
    EXPECT_EQ(keysLine, lines[3]);
    EXPECT_TRUE(lines[4].starts_with("file "));

    // Launchers that know statements: the launcher's own walk and check.
    const KeyTrust trust = LauncherTrust();
    EXPECT_EQ(1u, trust.number);
    EXPECT_TRUE(VerifyFileListSignature(list, Online(), trust));
    EXPECT_TRUE(Signs(list, Online(), kOnlinePublicKey));
    EXPECT_FALSE(Signs(list, Online(), kTestPublicKey));
    // Legacy launchers: manifest.sig and its named copy under their one key,
    // and the same Manifest as from the list without the statements.
    EXPECT_TRUE(VerifyFileListSignature(list, Read("site/manifest.sig")));
    EXPECT_EQ(Read("site/manifest.sig"), Named());
    EXPECT_FALSE(Signs(list, Read("site/manifest.sig"), kOnlinePublicKey));
    std::string withoutKeys;
    for (std::string_view line : lines)
        if (!line.starts_with("keys ")) withoutKeys += std::string(line) + "\n";
    Manifest keyed, plain;
    ASSERT_TRUE(ParseManifest(list, &keyed));
    ASSERT_TRUE(ParseManifest(withoutKeys, &plain));
    EXPECT_EQ(ManifestTextFromManifest(plain), ManifestTextFromManifest(keyed));
    EXPECT_EQ(withoutKeys, ManifestTextFromManifest(keyed));

    ASSERT_EQ(1u, report.warnings.size());
    for (const std::string& part :
         {"--legacy-key " + kTestPrivateKey + " (key " + KeyFingerprint(trust.root) + ") signs manifest.sig",
          std::string("launchers built before key statements check it"), std::string("as powerful as a root"),
          std::string("Drop --legacy-key once no such launcher is in use")})
        EXPECT_NE(std::string::npos, report.warnings[0].find(part)) << part;
    EXPECT_TRUE(Verify(kTestPublicKey).warnings.empty());

    // Without --legacy-key, --key signs manifest.sig too; verify then warns
    // for legacy launchers, and with the legacy key calls it a problem.
    PublishOptions options = Options();
    options.legacyKeyPath.clear();
    Put("game/a.dat", "third");
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(3u, ServedSerial());
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_TRUE(Signs(List(), Read("site/manifest.sig"), kOnlinePublicKey));
    EXPECT_TRUE(Signs(List(), Named(), kOnlinePublicKey));
    EXPECT_FALSE(VerifyFileListSignature(List(), Read("site/manifest.sig")));
    EXPECT_TRUE(VerifyFileListSignature(List(), Online(), LauncherTrust()));
    const SiteCheck check = Verify("");
    ASSERT_EQ(1u, check.warnings.size());
    EXPECT_NE(std::string::npos,
              check.warnings[0].find("manifest.sig: signed by an online key, not by the root"));
}

// A planned rotation of the online key: a statement naming both, a
// publication with the new one, a statement naming the new one alone. Each
// new statement goes out even when no file changed.
TEST_F(KeyedPublishTest, APlannedRotationOfTheOnlineKey) {
    Statement("keys.txt", {kOnlinePublicKey});
    PublishOptions options = Options();
    options.legacyKeyPath.clear();
    ASSERT_TRUE(Publish(options)) << problems;
    Statement("keys.txt", {kOnlinePublicKey, kOtherPublicKey});
    options.privateKeyPath = kOtherPrivateKey;
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_FALSE(report.wroteNothing);
    EXPECT_EQ(2u, ServedSerial());
    Statement("keys.txt", {kOtherPublicKey});
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_EQ(3u, ServedSerial());
    SigningKey other;
    std::string error;
    PublicPoint otherPoint{};
    ASSERT_TRUE(LoadPublicKey(kOtherPublicKey, &other, &error)) << error;
    ASSERT_TRUE(PointOfKey(other.get(), &otherPoint));
    EXPECT_EQ(std::vector<PublicPoint>{otherPoint}, LauncherTrust().listKeys);
    EXPECT_EQ(3u, LauncherTrust().number);
    EXPECT_TRUE(Signs(List(), Online(), kOtherPublicKey));
    Verify("");
    // The same files under the same statements publish nothing.
    ASSERT_TRUE(Publish(options)) << problems;
    EXPECT_TRUE(report.wroteNothing);
}

TEST_F(KeyedPublishTest, RefusesWhatLaunchersWouldRefuseAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(KeyedPublishTest*, PublishOptions*)> change;
        std::string problemPart;
    };
    auto fingerprint = [](const std::string& publicKey) {
        SigningKey key;
        std::string error;
        EXPECT_TRUE(LoadPublicKey(publicKey, &key, &error)) << error;
        return KeyFingerprint(key.get());
    };
    const std::vector<Case> cases = {
        {"--key not named by the newest statement",
         [](KeyedPublishTest*, PublishOptions* o) { o->privateKeyPath = kOtherPrivateKey; },
         "--key " + kOtherPrivateKey + " is key " + fingerprint(kOtherPublicKey) + ", which statement 1 of " +
             "KEYS does not name (its list keys: " + fingerprint(kOnlinePublicKey) + ")"},
        {"an older keys file than the site's",
         [](KeyedPublishTest* t, PublishOptions* o) {
             std::filesystem::copy_file(t->Path("keys.txt"), t->Path("newer.txt"));
             t->Statement("newer.txt", {kOnlinePublicKey});
             o->keysPath = t->Path("newer.txt");
             ASSERT_TRUE(t->Publish(*o)) << t->problems;
             o->keysPath = t->Path("keys.txt");
         },
         "manifest.txt: carries key statement 2, newer than statement 1, the newest of KEYS"},
        {"no --keys on a site whose lists carry statements",
         [](KeyedPublishTest*, PublishOptions* o) {
             o->keysPath.clear();
             o->legacyKeyPath.clear();
             o->privateKeyPath = kTestPrivateKey;
         },
         "manifest.txt: the site's lists carry key statements: give --keys"},
        {"a damaged keys file",
         [](KeyedPublishTest* t, PublishOptions*) {
             std::string text = t->Read("keys.txt");
             char& digit = text[text.find(" list ") + 10];
             digit = digit == '0' ? '1' : '0';
             t->Put("keys.txt", text);
         },
         "KEYS: statement 1 is refused: not signed by the root in force"},
        {"--legacy-key without --keys", [](KeyedPublishTest*, PublishOptions* o) { o->keysPath.clear(); },
         "--legacy-key signs manifest.sig for launchers built before key statements, beside a list "
         "that carries them: it needs --keys"},
        {"--legacy-key not a private key",
         [](KeyedPublishTest*, PublishOptions* o) { o->legacyKeyPath = kTestPublicKey; },
         kTestPublicKey + ": not a P-256 private key"},
        {"--legacy-key a test key", [](KeyedPublishTest*, PublishOptions* o) { o->allowTestKey = false; },
         kTestPrivateKey + ": is a test key"},
        {"the site's list signed by a key the newest statement dropped",
         [](KeyedPublishTest* t, PublishOptions* o) {
             // Published without the legacy key: the dropped key signed both files.
             o->legacyKeyPath.clear();
             t->Put("game/a.dat", "second");
             ASSERT_TRUE(t->Publish(*o)) << t->problems;
             t->Statement("keys.txt", {kOtherPublicKey});
             o->privateKeyPath = kOtherPrivateKey;
         },
         "A list signed by a key that a newer statement dropped may be forged by whoever holds that "
         "key: give --serial N"},
        {"a list with a chain of its own",
         [](KeyedPublishTest* t, PublishOptions* o) {
             // Whoever writes the served folder signs a statement with a
             // root of their own, naming a key of their own.
             t->Statement("forged.txt", {kNextRootPublicKey}, kOtherPrivateKey);
             const std::string forged = "version 1.0\nserial 18446744073709551614\n" + t->Read("forged.txt") +
                                        "file " + Sha256Hex("first") + " 5 a.dat\nremove launcher.serial\n";
             SigningKey key;
             std::string error, signature;
             ASSERT_TRUE(LoadPrivateKey(kNextRootPrivateKey, &key, &error)) << error;
             ASSERT_TRUE(SignList(forged, key.get(), &signature, &error)) << error;
             t->Put("site/manifest.txt", forged);
             t->Put("site/manifest.sig", signature);
             t->Put("site/signatures/" + Sha256Hex(forged) + ".online", signature);
             o->legacyKeyPath.clear();
         },
         "manifest.sig: does not sign manifest.txt under --key, --legacy-key, the keys file's root in force "
         "or a "
         "list key of its newest statement, nor does the list's .online signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("site"));
        std::filesystem::remove_all(Path("keys.txt"));
        std::filesystem::remove_all(Path("newer.txt"));
        std::filesystem::remove_all(Path("forged.txt"));
        Put("game/a.dat", "first");
        Statement("keys.txt", {kOnlinePublicKey});
        PublishOptions options = Options();
        ASSERT_TRUE(Publish(options)) << problems;
        c.change(this, &options);
        Put("game/b.dat", "more");
        const std::string site = Snapshot("site");
        EXPECT_FALSE(Publish(options));
        std::string part = c.problemPart;
        if (const size_t at = part.find("KEYS"); at != std::string::npos)
            part.replace(at, 4, options.keysPath);
        EXPECT_NE(std::string::npos, problems.find(part)) << problems;
        EXPECT_EQ(site, Snapshot("site"));
        std::filesystem::remove(Path("game/b.dat"));
    }
}

// A keyed publication cut short between manifest.sig and manifest.txt: the
// new list's .online signature is in place already, and the next
// publication finishes the switch.
TEST_F(KeyedPublishTest, AnInterruptedSwitchIsFinished) {
    Statement("keys.txt", {kOnlinePublicKey});
    ASSERT_TRUE(Publish(Options())) << problems;
    Put("game/a.dat", "second");
    PublishOptions options = Options();
    options.stopAt = PublishStop::AfterSignature;
    EXPECT_FALSE(Publish(options));
    const std::string pending = Read("site/manifest.txt.tmp");
    EXPECT_TRUE(Signs(pending, Read("site/signatures/" + Sha256Hex(pending) + ".online"), kOnlinePublicKey));
    EXPECT_TRUE(Signs(pending, Read("site/manifest.sig"), kTestPublicKey));

    options = Options();
    options.serial = 1;
    EXPECT_FALSE(Publish(options)) << "serial 1 is below the finished release's 2";
    ASSERT_EQ(1u, report.notes.size());
    EXPECT_NE(std::string::npos, report.notes[0].find("cut short"));
    EXPECT_EQ(pending, List());
    EXPECT_FALSE(Has("site/manifest.txt.tmp"));
    Verify(kTestPublicKey);
}

} // namespace
