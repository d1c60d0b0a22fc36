// Argument parsing; see command_line.h.
#include "tools/publish/command_line.h"

#include "core/launcher_config.h"
#include "update/manifest.h"

#include <cstdint>
#include <map>

// Turns the argument vector into a Command, or into one error message. ParseCommandLine picks the
// command from args[0], builds the table of options that command takes, gathers the values by name
// in one pass, and only then fills the Command fields for that kind. Splitting the work this way
// makes the order of options irrelevant. Numbers go through ReadNumber, which leaves refusing zero
// to its callers. The usage text spells out limits that the checks take from constants, such as
// 3650 days, so a changed constant needs a changed text here too.
const char kUsage[] =
    "usage:\n"
    "  arvenhal-publish keygen --private FILE --public FILE\n"
    "      new P-256 signing key pair; the private file gets mode 0600, existing files are never replaced\n"
    "  arvenhal-publish keys --root ROOT.pem --file KEYS.txt --list-key PUBLIC.pem [--list-key ...]\n"
    "                        [--new-root NEW-ROOT.pem] [--number N] [--allow-test-key]\n"
    "      on the offline machine that holds the root: signs the next key statement (number N, or one\n"
    "      above the file's newest) naming the online keys that may sign file lists (1 to 8 public\n"
    "      keys), and writes KEYS.txt anew with the chain that lists carry; --new-root moves the root to\n"
    "      another key, signed by both\n"
    "  arvenhal-publish publish --game DIR --site DIR --version TEXT --key PRIVATE.pem\n"
    "                           [--keys KEYS.txt] [--legacy-key PRIVATE.pem]\n"
    "                           [--launcher FILE] [--serial N] [--force] [--no-remove] [--no-gzip]\n"
    "                           [--expires DAYS] [--mirror URL ...]\n"
    "                           [--threads N] [--allow-test-key] [--dry-run] [--yes] [--new-site]\n"
    "      makes DIR's files the release served from the site folder, after a summary of what changes;\n"
    "      --dry-run prints the summary and writes nothing; --yes publishes a release that looks like a\n"
    "      mistake (named when refused); --new-site starts a site where there is none; --allow-test-key\n"
    "      lets a test key committed with the source sign it (tests and demos only); the list expires\n"
    "      after DAYS days (30 when not given; 1 to 3650): launchers then stop updating from it, so\n"
    "      publish again before then; --keys carries the key statements of KEYS.txt in the list, and\n"
    "      --key, an online key the newest one names, signs it as signatures/<digest>.online;\n"
    "      --legacy-key then signs manifest.sig for launchers built before key statements; each --mirror\n"
    "      names a further server with the same site, in order, which launchers fetch from when the\n"
    "      update server fails\n"
    "  arvenhal-publish verify --site DIR --key PUBLIC.pem [--legacy-key PUBLIC.pem] [--threads N]\n"
    "      checks signature, list and every blob as a launcher built with that key (with key\n"
    "      statements, its root) meets them; --legacy-key: manifest.sig as launchers built before key\n"
    "      statements with that key check it; exits 1 naming each problem\n";

namespace {

// Strict: digits only, no sign, no overflow.
bool ReadNumber(const std::string& text, uint64_t max, uint64_t* value) {
    // UINT64_MAX has 20 digits, so a longer text is refused unread, even one padded with zeros.
    // The cap also keeps n below 10^20, far inside 128 bits.
    if (text.empty() || text.size() > 20) return false;
    // 64 bits would wrap for some 20-digit inputs: 18446744073709551616 would become 0 and slip
    // under max. In 128 bits it keeps its true value and fails the comparison below.
    unsigned __int128 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // Compared before narrowing, and *value is written only after it, so a refused text leaves the
    // caller's number as it was.
    if (n > max) return false;
    *value = static_cast<uint64_t>(n);
    return true;
}

} // namespace

// Resets the command first, so the same object can be parsed into again without leftovers. After
// false the command may be partly filled and only the error means anything; the early return for
// help leaves the error as the caller passed it.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error) {
    *command = Command{};
    // The reset already set the kind to Help. Only the first argument is looked at, so "publish
    // --help" ends as an unknown option.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return true;
    static const std::map<std::string, CommandKind> kinds = {{"keygen", CommandKind::Keygen},
                                                             {"keys", CommandKind::Keys},
                                                             {"publish", CommandKind::Publish},
                                                             {"verify", CommandKind::Verify}};
    auto kind = kinds.find(args[0]);
    if (kind == kinds.end()) {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    command->kind = kind->second;
    PublishOptions& publish = command->publish;

    // Which options each command takes, and whether they carry a value.
    std::map<std::string, bool> takes;
    // An option outside the command's own table is refused rather than ignored, as with --force
    // for verify. An option added to a table must also be read in the switch below, or it is
    // accepted without effect.
    if (command->kind == CommandKind::Keygen) takes = {{"--private", true}, {"--public", true}};
    if (command->kind == CommandKind::Keys)
        takes = {{"--root", true},     {"--file", true},   {"--list-key", true},
                 {"--new-root", true}, {"--number", true}, {"--allow-test-key", false}};
    if (command->kind == CommandKind::Verify)
        takes = {{"--site", true}, {"--key", true}, {"--legacy-key", true}, {"--threads", true}};
    if (command->kind == CommandKind::Publish)
        takes = {{"--game", true},       {"--site", true},     {"--version", true},
                 {"--key", true},        {"--keys", true},     {"--legacy-key", true},
                 {"--launcher", true},   {"--serial", true},   {"--expires", true},
                 {"--threads", true},    {"--mirror", true},   {"--force", false},
                 {"--no-remove", false}, {"--no-gzip", false}, {"--allow-test-key", false},
                 {"--dry-run", false},   {"--yes", false},     {"--new-site", false}};

    // Holds one value per name, so the last one wins when an option is repeated. A flag is stored
    // with an empty value; its presence is what counts.
    std::map<std::string, std::string> values;
    std::vector<std::string> listKeys; // every --list-key, in order
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i], value;
        // Splits at the first equals sign, so "--version=a=b" gives the value "a=b". An argument
        // without the leading dashes is never split and is named whole in the refusal.
        size_t equals = name.find('=');
        bool inlineValue = name.starts_with("--") && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        auto option = takes.find(name);
        if (option == takes.end()) {
            *error = "unknown option \"" + name + "\" for " + args[0];
            return false;
        }
        // The next argument is taken whatever it looks like: in "--serial -3" the "-3" becomes the
        // value, and ReadNumber refuses it later.
        if (option->second && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // Moving i on keeps the loop from reading the value as an option of its own.
            value = args[++i];
        } else if (!option->second && inlineValue) {
            *error = name + " takes no value";
            return false;
        }
        values[name] = value;
        if (name == "--list-key") listKeys.push_back(value);
        // Mirrors keep the order given, which is the order launchers try them in. Only the publish
        // table has this option, so other commands leave the list empty.
        if (name == "--mirror") publish.mirrors.push_back(value);
    }

    // Tells "--keys=" from no --keys at all; the value helper below returns an empty string for
    // both.
    auto given = [&](const char* name) { return values.count(name) != 0; };
    auto value = [&](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    // Demands an option that is present and not empty. It keeps the first message and does not
    // stop the parse, so the refusal comes from the return at the end.
    auto need = [&](const char* name, std::string* out) {
        auto value = values.find(name);
        if (value == values.end() || value->second.empty()) {
            if (error->empty()) *error = std::string(args[0]) + " needs " + name;
            return;
        }
        *out = value->second;
    };
    // The checks below write only into an empty error, and the result is whether it stayed empty.
    // A message left from an earlier call would make a correct command fail.
    error->clear();
    uint64_t number = 0;
    // Zero is refused when typed, because 0 in Command::threads already stands for an option not
    // given.
    if (given("--threads")) {
        if (!ReadNumber(value("--threads"), 1024, &number) || number == 0) {
            *error = "--threads takes a number from 1 to 1024";
            return false;
        }
        command->threads = static_cast<unsigned>(number);
        publish.threads = command->threads;
    }
    switch (command->kind) {
    case CommandKind::Keygen:
        need("--private", &command->privateKeyPath);
        need("--public", &command->publicKeyPath);
        break;
    case CommandKind::Keys: {
        StatementOptions& keys = command->keys;
        need("--root", &keys.rootPath);
        need("--file", &keys.filePath);
        if (listKeys.empty() && error->empty()) *error = "keys needs --list-key (an online key's public PEM)";
        for (const std::string& path : listKeys)
            if (path.empty() && error->empty()) *error = "--list-key needs a file";
        // The upper limit on the number of keys is not checked here; MakeKeyStatement does that.
        keys.listKeyPaths = listKeys;
        keys.newRootPath = value("--new-root");
        // MakeKeyStatement reads an empty path as "the root stays". Without this check,
        // "--new-root=" would sign a statement that silently moves nothing.
        if (given("--new-root") && keys.newRootPath.empty() && error->empty())
            *error = "--new-root needs a file";
        keys.allowTestKey = given("--allow-test-key");
        // Zero has to stay unusable, since MakeKeyStatement takes it as "one above the newest
        // statement".
        if (given("--number") &&
            (!ReadNumber(value("--number"), kMaxStatementNumber, &keys.number) || keys.number == 0)) {
            *error = "--number takes a whole number from 1 to " + std::to_string(kMaxStatementNumber);
            return false;
        }
        break;
    }
    case CommandKind::Verify:
        need("--site", &command->siteFolder);
        need("--key", &command->publicKeyPath);
        command->legacyKeyPath = value("--legacy-key");
        // An empty path means no legacy check was asked for, so an option given without a file
        // must not look like that.
        if (given("--legacy-key") && command->legacyKeyPath.empty() && error->empty())
            *error = "--legacy-key needs a file";
        break;
    case CommandKind::Publish:
        need("--game", &publish.gameFolder);
        need("--site", &publish.siteFolder);
        need("--key", &publish.privateKeyPath);
        // Tests presence only, unlike need, so an empty version text passes this point.
        if (!given("--version") && error->empty()) *error = "publish needs --version";
        publish.version = value("--version");
        publish.launcherPath = value("--launcher");
        publish.keysPath = value("--keys");
        publish.legacyKeyPath = value("--legacy-key");
        if (given("--legacy-key") && !given("--keys") && error->empty())
            *error = "--legacy-key signs manifest.sig beside the key statements of --keys: it needs --keys";
        for (const char* option : {"--keys", "--legacy-key"})
            if (given(option) && value(option).empty() && error->empty())
                *error = std::string(option) + " needs a file";
        publish.force = given("--force");
        // The options switch these two off, while the fields say what is on; hence the negation.
        publish.removals = !given("--no-remove");
        publish.gzip = !given("--no-gzip");
        publish.allowTestKey = given("--allow-test-key");
        publish.dryRun = given("--dry-run");
        publish.yes = given("--yes");
        publish.newSite = given("--new-site");
        // ReadNumber writes straight into the options, and an absent option leaves their default
        // in place. The bound of UINT64_MAX still matters, because 20 digits can exceed it.
        if (given("--serial") &&
            (!ReadNumber(value("--serial"), UINT64_MAX, &publish.serial) || publish.serial == 0)) {
            *error = "--serial takes a whole number from 1 to 18446744073709551615";
            return false;
        }
        if (given("--expires") && (!ReadNumber(value("--expires"), kMaxExpiryDays, &publish.expiresInDays) ||
                                   publish.expiresInDays == 0)) {
            *error = "--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays);
            return false;
        }
        if (given("--launcher") && publish.launcherPath.empty()) *error = "--launcher needs a file";
        // The converted URL is thrown away; the call serves only as a check, and the mirrors stay
        // as typed. Only the first bad one is named.
        for (const std::string& mirror : publish.mirrors) {
            std::wstring url;
            if (error->empty() && !MirrorUrlFrom(mirror, &url))
                *error = "--mirror " + mirror +
                         ": not a base URL launchers take (https://, or http:// to this machine or a private "
                         "address; no space, query or fragment)";
        }
        if (publish.mirrors.size() > kMaxListedMirrors && error->empty())
            *error = "at most " + std::to_string(kMaxListedMirrors) + " --mirror";
        break;
    case CommandKind::Help:
        break;
    }
    // Refusals that did not return at once meet here.
    return error->empty();
}
