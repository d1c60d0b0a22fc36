/*
 * Checks what a launcher ends up trusting, from the text of a single statement to the walk over
 * several. Statements are built and signed with the committed test keys, which the tests refer to
 * by name. Walk hands them to TrustFromStatements with Verify as the signature check, and the
 * resulting trust is compared with expected numbers, points and whole lines. The fixture resets
 * the fake platform before a test body runs.
 */
#include "update/key_statements.h"

#include "platform/crypto.h"
#include "platform/fake/fake_platform.h"
#include "update/key_statements_test_support.h"

#include <gtest/gtest.h>

namespace {

// The launcher's check: SHA-256 of the message, then ECDSA with the key.
bool Verify(const PublicPoint& key, std::string_view message, const RawSignature& signature) {
    // The walk passes the whole message and a bare 64-byte point, while the platform check takes a
    // 32-byte digest and a 72-byte key blob, so both are converted here.
    plat::HashHandle hash = plat::Sha256Begin();
    uint8_t digest[32];
    plat::Sha256Add(hash, message.data(), static_cast<uint32_t>(message.size()));
    // A hash that cannot be finished counts as a signature that does not verify, so `digest` is
    // read only once it has been filled.
    if (!plat::Sha256Finish(hash, digest)) return false;
    return plat::VerifyEcdsaP256(KeyBlobFromPoint(key).data(), digest, signature.data());
}

// The views point into `lines`, which outlives the call. The returned trust keeps its chain as
// strings of its own, so it stays valid after `lines` is gone.
KeyTrust Walk(const std::string& builtIn, const std::vector<std::string>& lines) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    return TrustFromStatements(TestKeyPoint(builtIn), views, Verify);
}

// Keeps the order of `names`: listKeys is compared as a vector, so the same keys in another order
// would not match.
std::vector<PublicPoint> Points(const std::vector<std::string>& names) {
    std::vector<PublicPoint> points;
    for (const std::string& name : names)
        points.push_back(TestKeyPoint(name));
    return points;
}

class KeyStatementTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::Reset(); }
};

} // namespace

TEST_F(KeyStatementTest, ParsesOnlyTheFormTheToolWrites) {
    // Without a list of signers the statement is signed by the root it names, hence the single
    // signature expected below.
    const std::string line = TestStatement(7, "test-signing", {"online-test", "other-test"});
    KeyStatement statement;
    ASSERT_TRUE(ParseKeyStatement(line, &statement));
    EXPECT_EQ(statement.number, 7u);
    EXPECT_EQ(statement.root, TestKeyPoint("test-signing"));
    EXPECT_EQ(statement.listKeys, Points({"online-test", "other-test"}));
    EXPECT_EQ(statement.signatures.size(), 1u);
    // The round trip must be exact to the byte, because the signatures cover the text of the line
    // itself.
    EXPECT_EQ(KeyStatementLine(statement), line);

    const std::string root = HexFromPoint(TestKeyPoint("test-signing"));
    const std::string key = HexFromPoint(TestKeyPoint("online-test"));
    // Has the length and digits of a signature but signs nothing. That is enough here, since
    // parsing looks at the form and leaves verifying to the walk.
    const std::string sig(128, 'a');
    std::string upper = key;
    // Still a hex digit, so the case of the letter is what makes the key unacceptable.
    upper[0] = 'E';
    std::string nine;
    // Nine different keys, 127 times 'b' and then a digit from 0 to 8, so that the limit of eight
    // refuses the line and not the rule against duplicates.
    for (int i = 0; i < 9; ++i)
        nine += (i ? "," : "") + std::string(127, 'b') + static_cast<char>('0' + i);
    // Each entry departs from a well-formed line in one respect, so that a parser missing that one
    // rule would accept it. The twenty-digit number is above 18446744073709551615, the largest
    // uint64_t, and must be refused rather than wrap to a smaller number.
    const std::string bad[] = {
        "keys 0 root " + root + " list " + key + " signed " + sig,                         // number 0
        "keys 07 root " + root + " list " + key + " signed " + sig,                        // leading zero
        "keys 1 root " + root + " list " + upper + " signed " + sig,                       // upper case
        "keys 1 root " + root + " list " + key + "," + key + " signed " + sig,             // a key twice
        "keys 1 root " + root + " list " + nine + " signed " + sig,                        // nine keys
        "keys 1 root " + root + " list " + key + " signed " + sig + "," + sig + "," + sig, // three signatures
        "keys 1 root " + root + " list " + key + " signed " + sig.substr(1),               // short signature
        "keys 1 root " + root + " list  " + key + " signed " + sig,                        // two spaces
        "keys 1 list " + key + " root " + root + " signed " + sig,                         // fields swapped
        "keys 1 root " + root + " list " + key + " signed " + sig + "\r",                  // a CR
        "keys 1 root " + root + " list " + key + " extra signed " + sig,                   // a field more
        "keys 1 root " + root + " list " + key,                                            // unsigned
        "keys 99999999999999999999 root " + root + " list " + key + " signed " + sig,      // too long
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(ParseKeyStatement(b, &statement)) << b;
}

// Each case: the launcher's built-in root, the statements it meets (a
// record and a list, in any order), and what it then trusts.
TEST_F(KeyStatementTest, TrustFollowsTheNewestStatementTheRootSigned) {
    const std::string one = TestStatement(1, "test-signing", {"other-test"});
    const std::string two = TestStatement(2, "test-signing", {"online-test"});
    // Well-formed and newer than `two`, but signed by the online key that `two` names: the right
    // to sign lists does not extend to statements.
    const std::string byOnline = TestStatement(3, "test-signing", {"other-test"}, {"online-test"});
    // This and the next two differ in their signers alone, so the cases below show that moving the
    // root takes both signatures.
    const std::string toNextRoot =
        TestStatement(3, "next-root-test", {"online-test"}, {"test-signing", "next-root-test"});
    const std::string toNextRootOldOnly =
        TestStatement(3, "next-root-test", {"online-test"}, {"test-signing"});
    const std::string toNextRootNewOnly =
        TestStatement(3, "next-root-test", {"online-test"}, {"next-root-test"});
    // Acceptable only once the root has moved to next-root-test; with the old root still in force
    // it is refused.
    const std::string fourByNext = TestStatement(4, "next-root-test", {"other-test"});
    const std::string fourByOld = TestStatement(4, "test-signing", {"other-test"});
    struct Case {
        const char* name;
        std::string builtIn;
        std::vector<std::string> lines;
        uint64_t number;
        std::string root;
        std::vector<std::string> listKeys;
        // The exact lines expected to be kept, oldest first.
        std::vector<std::string> chain;
        std::vector<uint64_t> refused; // 0: a line that is no statement
    };
    // With {one, toNextRoot, fourByNext} the walk goes 1, 3, 4. The chain keeps 3, which changed
    // the root, and 4, the newest, but drops 1, which is neither. When 3 lacks the new root's
    // signature, the root stays test-signing and 4 fails as well, so both are refused. A launcher
    // built with next-root-test cannot verify 1, yet expects no refusal: it ends at 4, and 1 is
    // not newer than that. For it 3 changes no root, so its chain is 4 alone.
    const Case cases[] = {
        {"no statement: the root signs lists",
         "test-signing",
         {},
         0,
         "test-signing",
         {"test-signing"},
         {},
         {}},
        {"one statement", "test-signing", {one}, 1, "test-signing", {"other-test"}, {one}, {}},
        {"the newest wins whatever the order",
         "test-signing",
         {two, one},
         2,
         "test-signing",
         {"online-test"},
         {two},
         {}},
        {"an old statement replayed changes nothing",
         "test-signing",
         {two, one, one},
         2,
         "test-signing",
         {"online-test"},
         {two},
         {}},
        {"signed by an online key, not the root",
         "test-signing",
         {two, byOnline},
         2,
         "test-signing",
         {"online-test"},
         {two},
         {3}},
        {"another launcher's root", "other-test", {one, two}, 0, "other-test", {"other-test"}, {}, {1, 2}},
        {"a line that is no statement",
         "test-signing",
         {"keys 5 garbage", one},
         1,
         "test-signing",
         {"other-test"},
         {one},
         {0}},
        {"a new root signed by both",
         "test-signing",
         {one, toNextRoot, fourByNext},
         4,
         "next-root-test",
         {"other-test"},
         {toNextRoot, fourByNext},
         {}},
        {"after the move the old root no longer counts",
         "test-signing",
         {toNextRoot, fourByOld},
         3,
         "next-root-test",
         {"online-test"},
         {toNextRoot},
         {4}},
        {"a new root signed by the old one alone",
         "test-signing",
         {toNextRootOldOnly, fourByNext},
         0,
         "test-signing",
         {"test-signing"},
         {},
         {3, 4}},
        {"a new root signed by itself alone",
         "test-signing",
         {toNextRootNewOnly},
         0,
         "test-signing",
         {"test-signing"},
         {},
         {3}},
        {"a launcher built with the new root follows from it",
         "next-root-test",
         {one, toNextRoot, fourByNext},
         4,
         "next-root-test",
         {"other-test"},
         {fourByNext},
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure below, as the cases share the same assertions.
        SCOPED_TRACE(c.name);
        const KeyTrust trust = Walk(c.builtIn, c.lines);
        EXPECT_EQ(trust.number, c.number);
        EXPECT_EQ(trust.root, TestKeyPoint(c.root));
        EXPECT_EQ(trust.listKeys, Points(c.listKeys));
        EXPECT_EQ(trust.chain, c.chain);
        // Numbers alone are compared, in the order the walk reports them; the reason for a refusal
        // is not looked at.
        std::vector<uint64_t> refused;
        for (const RefusedStatement& r : trust.refused)
            refused.push_back(r.number);
        EXPECT_EQ(refused, c.refused);
        // What the launcher keeps leads to the same trust on its own.
        if (c.number != 0) {
            // Starts again from the built-in root, not the one reached. A chain of 3 and 4 must
            // therefore still carry 3: without it the old root would be in force when 4 is
            // checked, and 4 would be refused.
            const KeyTrust again = Walk(c.builtIn, trust.chain);
            EXPECT_EQ(again.number, trust.number);
            EXPECT_EQ(again.listKeys, trust.listKeys);
        }
    }
}

// A statement's signature is over a prefixed message, so a list signature
// (over the bare bytes) by the root never passes as one, and back.
TEST_F(KeyStatementTest, StatementAndListSignaturesCannotStandInForEachOther) {
    KeyStatement statement;
    statement.signedPart = KeyStatementBody(1, TestKeyPoint("test-signing"), Points({"other-test"}));
    // A genuine signature by the root, but over the body without kKeyStatementPrefix. The line is
    // otherwise well-formed, so the missing prefix is the one reason for the walk to stay at
    // number 0.
    const std::string bare = fake::SignP256(TestKeyPath("test-signing"), statement.signedPart);
    RawSignature signature{};
    std::copy(bare.begin(), bare.end(), signature.begin());
    statement.signatures = {signature};
    EXPECT_EQ(Walk("test-signing", {KeyStatementLine(statement)}).number, 0u);
}

TEST_F(KeyStatementTest, StatementLinesAreTakenFromAnyListOrRecord) {
    const std::string one = TestStatement(1, "test-signing", {"other-test"});
    // Mixes CRLF and LF endings and leaves the last line without one. "keys x" is taken although
    // it is no valid statement, since lines are picked by their first five characters; "Keys 3"
    // differs in case and is passed over. The repeated statement comes back twice, as dropping
    // duplicates is left to the walk.
    const std::string list = "version 1\r\nkeys x\r\nserial 2\r\n" + one + "\r\nKeys 3\nfile a\n" + one;
    const std::vector<std::string_view> lines = KeyStatementLines(list);
    EXPECT_EQ(lines, (std::vector<std::string_view>{"keys x", one, one}));
    std::string many;
    // Seventy lines against a limit of 64. None is a valid statement, so the limit counts lines
    // picked, not statements that parse.
    for (int i = 0; i < 70; ++i)
        many += "keys " + std::to_string(i) + "\n";
    EXPECT_EQ(KeyStatementLines(many).size(), kMaxKeyStatements);
}
