// The keys command: each statement as a launcher built with the test root
// follows it (the launcher's own walk), the chain the keys file keeps across
// a root rotation, and each refusal, with nothing written.
#include "tools/publish/key_chain.h"

#include "build_config.h"
#include "core/text.h"
#include "tools/publish/scratch_folder_test.h"
#include "tools/publish/signature.h"
#include "update/manifest_check.h"

#include <functional>

namespace {

// Runs MakeKeyStatement on a keys file in a scratch folder, then judges that file by a walk from
// the built-in root instead of by the report alone. Options gives a request that succeeds as it
// stands, and tests change single fields of it. Make runs the request and leaves its outcome in
// `report` and `problems`, which the next Make overwrites, so they must be read before it. The
// first test is one growing chain whose steps depend on the numbers and roots left by the steps
// before; the second builds a fresh one-statement file for each refusal.
class KeyChainTest : public ScratchFolder {
  public:
    // `number` stays 0 and `newRootPath` empty, so by default the tool picks the next number and
    // the root stays. A test that needs another root, number or list sets it on the returned copy.
    StatementOptions Options(const std::vector<std::string>& listKeys = {kOnlinePublicKey}) const {
        StatementOptions options;
        options.rootPath = kTestPrivateKey;
        options.filePath = Path("keys/keys.txt");
        options.listKeyPaths = listKeys;
        // The keys used here are committed test keys, which are refused in any role without this.
        options.allowTestKey = true;
        return options;
    }
    // Makes the folder first, because the refusal test removes it between cases. The problems are
    // joined into one text, one per line, so that a test can search them all at once and print
    // them when it fails.
    bool Make(const StatementOptions& options) {
        std::filesystem::create_directories(Path("keys"));
        const bool ok = MakeKeyStatement(options, &report);
        problems.clear();
        for (const std::string& p : report.problems)
            problems += p + "\n";
        return ok;
    }
    // What a launcher built with the test root trusts after the file's statements.
    KeyTrust LauncherTrust() const {
        const std::string text = Read("keys/keys.txt");
        // The walk starts from the built-in root, not from the root that the first statement names
        // as KeyChainFromText does. Only so does a first statement that moved the root count as a
        // move and show up in `chain`.
        return TrustFromStatements(PointFromKeyBlob(kSigningKeyBlob), KeyStatementLines(text),
                                   VerifyStatementSignature);
    }
    // The checks are EXPECT because gtest's ASSERT macros need a function that returns void; a key
    // that fails to load marks the test failed but does not stop it here.
    static PublicPoint PointOf(const std::string& path, bool isPrivate) {
        SigningKey key;
        std::string error;
        PublicPoint point{};
        EXPECT_TRUE(isPrivate ? LoadPrivateKey(path, &key, &error) : LoadPublicKey(path, &key, &error))
            << error;
        EXPECT_TRUE(PointOfKey(key.get(), &point));
        return point;
    }

    StatementReport report;
    std::string problems;
};

TEST_F(KeyChainTest, EachStatementIsFollowedAsLaunchersFollowIt) {
    const PublicPoint testRoot = PointOf(kTestPublicKey, false),
                      nextRoot = PointOf(kNextRootPublicKey, false),
                      online = PointOf(kOnlinePublicKey, false), other = PointOf(kOtherPublicKey, false);
    // A new file: statement 1, from the launcher's own root.
    ASSERT_TRUE(Make(Options())) << problems;
    EXPECT_EQ(1u, report.number);
    EXPECT_EQ(KeyFingerprint(testRoot), report.root);
    EXPECT_EQ(std::vector<std::string>{KeyFingerprint(online)}, report.listKeys);
    KeyTrust trust = LauncherTrust();
    EXPECT_EQ(1u, trust.number);
    EXPECT_EQ(std::vector<PublicPoint>{online}, trust.listKeys);
    EXPECT_TRUE(trust.refused.empty());

    // The next number, two keys; the file keeps only the newest.
    ASSERT_TRUE(Make(Options({kOnlinePublicKey, kOtherPublicKey}))) << problems;
    EXPECT_EQ(2u, report.number);
    // Statement 1 did not move the root, so statement 2 replaces it instead of following it.
    EXPECT_EQ(1u, report.chainLines);
    EXPECT_EQ((std::vector<PublicPoint>{online, other}), LauncherTrust().listKeys);

    StatementOptions options = Options();
    // Numbers must increase but may leave gaps: 7 is accepted straight after 2, and the rotation
    // below, which gives no number, becomes 8.
    options.number = 7;
    ASSERT_TRUE(Make(options)) << problems;
    EXPECT_EQ(7u, LauncherTrust().number);

    // A root rotation, signed by the root in force and by the new root.
    options = Options();
    // This has to be the private key, since the new root signs the statement too.
    options.newRootPath = kNextRootPrivateKey;
    ASSERT_TRUE(Make(options)) << problems;
    EXPECT_EQ(8u, report.number);
    EXPECT_EQ(KeyFingerprint(nextRoot), report.root);
    EXPECT_EQ(KeyFingerprint(testRoot), report.previousRoot);
    KeyStatement rotation;
    // The rotation is the first line because statement 7 left the root alone and was dropped.
    ASSERT_TRUE(ParseKeyStatement(WithoutCarriageReturn(SplitLines(Read("keys/keys.txt"))[0]), &rotation));
    ASSERT_EQ(2u, rotation.signatures.size());
    const std::string message = KeyStatementMessage(rotation.signedPart);
    EXPECT_TRUE(VerifyStatementSignature(testRoot, message, rotation.signatures[0]));
    EXPECT_TRUE(VerifyStatementSignature(nextRoot, message, rotation.signatures[1]));
    // The order of the signatures is fixed, the old root's and then the new one's; this also shows
    // that the check does tell the two keys apart.
    EXPECT_FALSE(VerifyStatementSignature(nextRoot, message, rotation.signatures[0]));
    trust = LauncherTrust();
    EXPECT_EQ(nextRoot, trust.root);
    EXPECT_EQ(8u, trust.number);

    // From then on the new root signs, and every list carries the rotation.
    options = Options({kOtherPublicKey});
    // The default --root is the replaced root by now, and would be refused as not in force.
    options.rootPath = kNextRootPrivateKey;
    ASSERT_TRUE(Make(options)) << problems;
    EXPECT_EQ(9u, report.number);
    // Rotation 8 stays because a launcher that knows only the old root needs it to accept
    // statement 9.
    EXPECT_EQ(2u, report.chainLines);
    trust = LauncherTrust();
    EXPECT_EQ(9u, trust.number);
    EXPECT_EQ(nextRoot, trust.root);
    EXPECT_EQ(std::vector<PublicPoint>{other}, trust.listKeys);
    EXPECT_EQ(Read("keys/keys.txt"), trust.chain[0] + "\n" + trust.chain[1] + "\n");
    EXPECT_FALSE(Has("keys/keys.txt.tmp"));
}

TEST_F(KeyChainTest, RefusesWritingNothing) {
    // Keys of nothing committed, for the refusals of test keys.
    std::string error;
    // Both key pairs lie beside the "keys" folder, not in it, so clearing that folder for each
    // case leaves them in place.
    ASSERT_TRUE(GenerateSigningKeyFiles(Path("studio-root.pem"), Path("studio-root.pub.pem"), &error))
        << error;
    ASSERT_TRUE(GenerateSigningKeyFiles(Path("studio-online.pem"), Path("studio-online.pub.pem"), &error))
        << error;
    // `change` may alter the options, the file on disk or both. `problemPart` is a std::string
    // because many of the expected texts are put together from paths and fingerprints at run time.
    struct Case {
        const char* name;
        std::function<void(KeyChainTest*, StatementOptions*)> change;
        std::string problemPart;
    };
    const std::string testRoot = KeyFingerprint(PointOf(kTestPublicKey, false));
    // Always changes the character, and to a digit that keeps the line readable as a statement, so
    // the refusal comes from the signature check. The callers aim inside a value: " list " is 6
    // characters, so 9 past its start is the fourth character of the first key, and size() - 5 is
    // the fourth from last of the signature, as the file ends with a line feed.
    auto damage = [](KeyChainTest* t, size_t at) {
        std::string text = t->Read("keys/keys.txt");
        text[at] = text[at] == '0' ? '1' : '0';
        t->Put("keys/keys.txt", text);
    };
    const std::vector<Case> cases = {
        {"a number not above the newest", [](KeyChainTest*, StatementOptions* o) { o->number = 1; },
         "--number 1: not above the file's newest statement, 1"},
        {"a root not in force", [](KeyChainTest*, StatementOptions* o) { o->rootPath = kOtherPrivateKey; },
         "keys.txt: the root in force after statement 1 is key " + testRoot + " and --root " +
             kOtherPrivateKey + " is key " + KeyFingerprint(PointOf(kOtherPublicKey, false))},
        {"a list key changed in the file",
         [&](KeyChainTest* t, StatementOptions*) { damage(t, t->Read("keys/keys.txt").find(" list ") + 9); },
         "keys.txt: statement 1 is refused: not signed by the root in force (the root in force is key "},
        {"a signature changed in the file",
         [&](KeyChainTest* t, StatementOptions*) { damage(t, t->Read("keys/keys.txt").size() - 5); },
         "keys.txt: statement 1 is refused: not signed by the root in force"},
        {"a line that is no statement",
         [](KeyChainTest* t, StatementOptions*) {
             t->Put("keys/keys.txt", t->Read("keys/keys.txt") + "keys\n");
         },
         "keys.txt: line 2 is not a key statement"},
        {"Windows line ends",
         [](KeyChainTest* t, StatementOptions*) {
             std::string text = t->Read("keys/keys.txt");
             // Goes in before the final line feed, so the line ends with CR LF.
             t->Put("keys/keys.txt", text.insert(text.size() - 1, "\r"));
         },
         "keys.txt: line 1 is not a key statement (it ends with a carriage return)"},
        {"a number twice",
         [](KeyChainTest* t, StatementOptions*) {
             // The same valid line twice: an equal number is refused just like a lower one.
             t->Put("keys/keys.txt", t->Read("keys/keys.txt") + t->Read("keys/keys.txt"));
         },
         "keys.txt: statement 1 comes after statement 1; numbers must increase"},
        {"an empty file", [](KeyChainTest* t, StatementOptions*) { t->Put("keys/keys.txt", ""); },
         "keys.txt: holds no key statement"},
        {"no list key", [](KeyChainTest*, StatementOptions* o) { o->listKeyPaths.clear(); },
         "a statement names 1 to 8 list keys (--list-key); 0 given"},
        {"nine list keys",
         [](KeyChainTest*, StatementOptions* o) { o->listKeyPaths.assign(9, kOnlinePublicKey); },
         "a statement names 1 to 8 list keys (--list-key); 9 given"},
        {"a list key twice",
         [](KeyChainTest*, StatementOptions* o) {
             o->listKeyPaths = {kOnlinePublicKey, kOnlinePublicKey};
         },
         "--list-key " + kOnlinePublicKey + ": the same key as " + kOnlinePublicKey},
        {"the root as a list key",
         [](KeyChainTest*, StatementOptions* o) { o->listKeyPaths.push_back(kTestPublicKey); },
         "--list-key " + kTestPublicKey + ": is the root (key " + testRoot +
             "); a root only signs statements"},
        {"the replaced root as a list key",
         [](KeyChainTest*, StatementOptions* o) {
             o->newRootPath = kNextRootPrivateKey;
             // The default list key stays first and is valid, so the refusal is down to the added
             // key alone.
             o->listKeyPaths.push_back(kTestPublicKey);
         },
         "--list-key " + kTestPublicKey + ": is the root this statement replaces"},
        {"the new root as a list key",
         [](KeyChainTest*, StatementOptions* o) {
             o->newRootPath = kNextRootPrivateKey;
             o->listKeyPaths.push_back(kNextRootPublicKey);
         },
         "--list-key " + kNextRootPublicKey + ": is the root (key"},
        {"a new root that is the root in force",
         [](KeyChainTest*, StatementOptions* o) { o->newRootPath = kTestPrivateKey; },
         "--new-root " + kTestPrivateKey + ": is the root in force already"},
        {"a private key as a list key",
         [](KeyChainTest*, StatementOptions* o) { o->listKeyPaths = {kOnlinePrivateKey}; },
         "--list-key " + kOnlinePrivateKey + ": not a P-256 public key"},
        {"a test root",
         [](KeyChainTest* t, StatementOptions* o) {
             o->allowTestKey = false;
             // With a fresh list key, the root is the only committed test key left in the request.
             o->listKeyPaths = {t->Path("studio-online.pub.pem")};
         },
         "--root " + kTestPrivateKey + ": is a test key"},
        {"a test list key",
         [](KeyChainTest* t, StatementOptions* o) {
             o->allowTestKey = false;
             // This fresh key is not the root in force in the file either; the case only asks that
             // the test-key problem be among those reported.
             o->rootPath = t->Path("studio-root.pem");
         },
         "--list-key " + kOnlinePublicKey + ": is a test key"},
        {"a test new root",
         [](KeyChainTest* t, StatementOptions* o) {
             o->allowTestKey = false;
             o->rootPath = t->Path("studio-root.pem");
             o->listKeyPaths = {t->Path("studio-online.pub.pem")};
             o->newRootPath = kNextRootPrivateKey;
         },
         "--new-root " + kNextRootPrivateKey + ": is a test key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path("keys"));
        ASSERT_TRUE(Make(Options())) << problems;
        StatementOptions options = Options();
        c.change(this, &options);
        // Taken after `change`, since several cases edit the file themselves; what is compared is
        // only what the refused Make did.
        const std::string before = Snapshot("keys");
        EXPECT_FALSE(Make(options));
        // A search for a part, so a case still passes when other problems are reported beside the
        // expected one.
        EXPECT_NE(std::string::npos, problems.find(c.problemPart)) << problems;
        EXPECT_EQ(before, Snapshot("keys"));
    }
}

} // namespace
