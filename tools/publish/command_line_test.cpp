// Command-line parsing: accepted forms and the refusals.
#include "tools/publish/command_line.h"

#include <gtest/gtest.h>

namespace {

// Runs ParseCommandLine on argument lists and compares the Command it fills, or the message it
// gives, with what is expected. The tests of accepted forms reuse one Command and one error string
// over several calls, so they also show that each parse starts from the defaults. The refusals are
// a table of bad command lines, each tried with fresh objects. File names such as "k.pem" are only
// stored as text, so they need not exist.
TEST(CommandLineTest, ReadsPublishOptions) {
    Command command;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"publish", "--game", "g", "--site=s", "--version", "1.2 beta", "--key",
                                  "k.pem", "--launcher", "L.exe", "--serial", "42", "--force", "--no-remove",
                                  "--no-gzip", "--threads=3", "--allow-test-key", "--expires", "7"},
                                 &command, &error))
        << error;
    EXPECT_EQ(CommandKind::Publish, command.kind);
    EXPECT_EQ("g", command.publish.gameFolder);
    EXPECT_EQ("s", command.publish.siteFolder);
    EXPECT_EQ("1.2 beta", command.publish.version);
    EXPECT_EQ("k.pem", command.publish.privateKeyPath);
    EXPECT_EQ("L.exe", command.publish.launcherPath);
    EXPECT_EQ(42u, command.publish.serial);
    EXPECT_TRUE(command.publish.force);
    EXPECT_FALSE(command.publish.removals);
    EXPECT_FALSE(command.publish.gzip);
    EXPECT_EQ(3u, command.publish.threads);
    EXPECT_TRUE(command.publish.allowTestKey);
    EXPECT_EQ(7u, command.publish.expiresInDays);

    // The same object still holds serial 42, force and the rest from the call above. The
    // expectations below therefore test the reset as well as the defaults.
    ASSERT_TRUE(ParseCommandLine({"publish", "--game", "g", "--site", "s", "--version", "1", "--key", "k"},
                                 &command, &error));
    EXPECT_EQ(0u, command.publish.serial);
    EXPECT_FALSE(command.publish.force);
    EXPECT_TRUE(command.publish.removals);
    EXPECT_TRUE(command.publish.gzip);
    EXPECT_FALSE(command.publish.allowTestKey);
    EXPECT_TRUE(command.publish.launcherPath.empty());
    // The default that the usage text promises; the two must change together.
    EXPECT_EQ(30u, command.publish.expiresInDays);
    EXPECT_TRUE(command.publish.keysPath.empty());
    EXPECT_TRUE(command.publish.legacyKeyPath.empty());
    EXPECT_TRUE(command.publish.mirrors.empty());

    // One mirror is given as the next argument and one after an equals sign, and both must arrive
    // in that order. Plain http passes here because the address is this machine.
    ASSERT_TRUE(ParseCommandLine({"publish", "--game", "g", "--site", "s", "--version", "1", "--key", "k",
                                  "--mirror", "https://cdn2.example/live", "--mirror=http://127.0.0.1:8081/"},
                                 &command, &error))
        << error;
    EXPECT_EQ(command.publish.mirrors,
              (std::vector<std::string>{"https://cdn2.example/live", "http://127.0.0.1:8081/"}));

    // The legacy key is accepted only because --keys is there too; the table of refusals holds the
    // case without it.
    ASSERT_TRUE(ParseCommandLine({"publish", "--game", "g", "--site", "s", "--version", "1", "--key",
                                  "online.pem", "--keys", "keys.txt", "--legacy-key=old.pem"},
                                 &command, &error))
        << error;
    EXPECT_EQ("keys.txt", command.publish.keysPath);
    EXPECT_EQ("old.pem", command.publish.legacyKeyPath);
}

// Goes through the remaining commands with one Command, so fields set for one kind must not show
// up in the next.
TEST(CommandLineTest, ReadsKeygenVerifyAndHelp) {
    Command command;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"keygen", "--private", "a.pem", "--public", "b.pem"}, &command, &error));
    EXPECT_EQ(CommandKind::Keygen, command.kind);
    EXPECT_EQ("a.pem", command.privateKeyPath);
    EXPECT_EQ("b.pem", command.publicKeyPath);
    ASSERT_TRUE(ParseCommandLine({"verify", "--site", "s", "--key", "p.pem"}, &command, &error));
    EXPECT_EQ(CommandKind::Verify, command.kind);
    EXPECT_EQ("s", command.siteFolder);
    // Empty is how a caller sees that no legacy check is wanted.
    EXPECT_TRUE(command.legacyKeyPath.empty());
    ASSERT_TRUE(ParseCommandLine({"verify", "--site", "s", "--key", "p.pem", "--legacy-key", "old.pem"},
                                 &command, &error));
    EXPECT_EQ("old.pem", command.legacyKeyPath);

    // The number is the largest a statement can have. It has 19 digits and lies above the signed
    // 64-bit maximum, 9223372036854775807, so it would not survive a signed type on the way.
    ASSERT_TRUE(ParseCommandLine({"keys", "--root", "root.pem", "--file", "keys.txt", "--list-key", "a.pem",
                                  "--list-key=b.pem", "--new-root", "next.pem", "--number",
                                  "9999999999999999999", "--allow-test-key"},
                                 &command, &error))
        << error;
    EXPECT_EQ(CommandKind::Keys, command.kind);
    EXPECT_EQ("root.pem", command.keys.rootPath);
    EXPECT_EQ("keys.txt", command.keys.filePath);
    EXPECT_EQ((std::vector<std::string>{"a.pem", "b.pem"}), command.keys.listKeyPaths);
    EXPECT_EQ("next.pem", command.keys.newRootPath);
    EXPECT_EQ(9999999999999999999u, command.keys.number);
    EXPECT_TRUE(command.keys.allowTestKey);
    ASSERT_TRUE(
        ParseCommandLine({"keys", "--root", "r", "--file", "f", "--list-key", "a"}, &command, &error));
    // Zero reaches MakeKeyStatement as "choose the next number".
    EXPECT_EQ(0u, command.keys.number);
    EXPECT_TRUE(command.keys.newRootPath.empty());
    EXPECT_FALSE(command.keys.allowTestKey);
    // The kind was Keys after the call before, so only the reset at the start of the parse can
    // bring back Help.
    ASSERT_TRUE(ParseCommandLine({}, &command, &error));
    EXPECT_EQ(CommandKind::Help, command.kind);
}

// Each case must fail and its message must contain the given part. Matching a part leaves the rest
// of the wording free to change.
TEST(CommandLineTest, Refuses) {
    struct Case {
        std::vector<std::string> args;
        const char* errorPart;
    };
    // A complete, valid command line. A case built on it fails because of what it adds, not
    // because something is missing.
    const std::vector<std::string> publish = {"publish",   "--game", "g",     "--site", "s",
                                              "--version", "1",      "--key", "k"};
    // Works on a copy, so the additions of one case do not reach another.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = publish;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The numbers sit right at the edges: 0 and 3651 around 1 to 3650 days, and
    // 10000000000000000000 one above the largest statement number. 18446744073709551616 is one
    // above UINT64_MAX; at 20 digits it passes the length check in ReadNumber and must be stopped
    // by the comparison.
    const Case cases[] = {
        {{"deploy"}, "unknown command"},
        {{"keygen", "--private", "a"}, "--public"},
        {{"keygen", "--private"}, "needs a value"},
        {{"verify", "--site", "s", "--key", "p", "--force"}, "unknown option"},
        {{"verify", "--site", "s", "--key", "p", "--allow-test-key"}, "unknown option"},
        {with({"--allow-test-key=yes"}), "takes no value"},
        {{"publish", "--site", "s", "--version", "1", "--key", "k"}, "--game"},
        {{"publish", "--game", "g", "--site", "s", "--key", "k"}, "--version"},
        {with({"--serial", "0"}), "--serial"},
        {with({"--expires", "0"}), "--expires takes a number of days from 1 to 3650"},
        {with({"--expires", "3651"}), "--expires"},
        {with({"--expires", "soon"}), "--expires"},
        {with({"--serial", "-3"}), "--serial"},
        {with({"--serial", "+3"}), "--serial"},
        {with({"--serial", "18446744073709551616"}), "--serial"},
        {with({"--serial", "12x"}), "--serial"},
        {with({"--threads", "0"}), "--threads"},
        {with({"--force=yes"}), "takes no value"},
        {with({"--launcher="}), "--launcher"},
        {with({"--legacy-key", "old.pem"}),
         "--legacy-key signs manifest.sig beside the key statements of --keys"},
        {with({"--keys="}), "--keys needs a file"},
        {with({"--mirror", "http://cdn.example/"}),
         "--mirror http://cdn.example/: not a base URL launchers take"},
        {with({"--mirror", "https://a.example/?x"}), "not a base URL launchers take"},
        {{"keys", "--root", "r", "--file", "f"}, "keys needs --list-key"},
        {{"keys", "--file", "f", "--list-key", "a"}, "keys needs --root"},
        {{"keys", "--root", "r", "--list-key", "a"}, "keys needs --file"},
        {{"keys", "--root", "r", "--file", "f", "--list-key", "a", "--number", "0"}, "--number takes"},
        {{"keys", "--root", "r", "--file", "f", "--list-key", "a", "--number", "10000000000000000000"},
         "--number takes a whole number from 1 to 9999999999999999999"},
        {{"keys", "--root", "r", "--file", "f", "--list-key", "a", "--key", "k"}, "unknown option"},
        {{"verify", "--site", "s", "--key", "p", "--keys", "k"}, "unknown option"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by the case before cannot satisfy the search
        // below.
        Command command;
        std::string error;
        // The last argument labels a failure, which needs every case to have at least one
        // argument.
        EXPECT_FALSE(ParseCommandLine(c.args, &command, &error)) << c.args.back();
        EXPECT_NE(std::string::npos, error.find(c.errorPart)) << c.args.back() << ": " << error;
    }
}

} // namespace
