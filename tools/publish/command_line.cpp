// Argument parsing; see command_line.h.
#include "tools/publish/command_line.h"

#include <cstdint>
#include <map>

// Turns the argument list into a Command without touching any file. The first argument picks the
// command, the command picks a table of accepted options, and one loop checks the remaining
// arguments against that table while collecting their raw strings in a map. Only then does a
// switch move those strings into the fields of the chosen command and convert the numbers.
// Mistakes of form return at once, whereas a required option left out only leaves text in the
// error string, which the last line turns into the result.
const char kUsage[] =
    "usage:\n"
    "  arvenhal-publish keygen --private FILE --public FILE\n"
    "      new P-256 signing key pair; the private file gets mode 0600, existing files are never replaced\n"
    "  arvenhal-publish publish --game DIR --site DIR --version TEXT --key PRIVATE.pem\n"
    "                           [--launcher FILE] [--serial N] [--force] [--no-remove] [--no-gzip]\n"
    "                           [--expires DAYS]\n"
    "                           [--threads N] [--allow-test-key] [--dry-run] [--yes] [--new-site]\n"
    "      makes DIR's files the release served from the site folder, after a summary of what changes;\n"
    "      --dry-run prints the summary and writes nothing; --yes publishes a release that looks like a\n"
    "      mistake (named when refused); --new-site starts a site where there is none; --allow-test-key\n"
    "      lets a test key committed with the source sign it (tests and demos only); the list expires\n"
    "      after DAYS days (30 when not given; 1 to 3650): launchers then stop updating from it, so\n"
    "      publish again before then\n"
    "  arvenhal-publish verify --site DIR --key PUBLIC.pem [--threads N]\n"
    "      checks signature, list and every blob; exits 1 naming each problem\n";

namespace {

// Strict: digits only, no sign, no overflow.
bool ReadNumber(const std::string& text, uint64_t max, uint64_t* value) {
    // The largest uint64_t, 18446744073709551615, has 20 digits, so longer text is refused even
    // when it is only padded with leading zeros.
    if (text.empty() || text.size() > 20) return false;
    // Twenty digits stay below 10^20, which 128 bits hold easily, so the sum cannot wrap and the
    // comparison with the maximum is exact: 18446744073709551616 is seen as one too many instead
    // of becoming 0.
    unsigned __int128 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > max) return false;
    *value = static_cast<uint64_t>(n);
    return true;
}

} // namespace

// Starts by resetting the whole Command, so one object can be used for several calls without
// keeping options from the last one.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error) {
    *command = Command{};
    // Returns with the kind still at its default, Help. Anything that follows the help word is not
    // looked at.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") return true;
    static const std::map<std::string, CommandKind> kinds = {
        {"keygen", CommandKind::Keygen}, {"publish", CommandKind::Publish}, {"verify", CommandKind::Verify}};
    auto kind = kinds.find(args[0]);
    if (kind == kinds.end()) {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    command->kind = kind->second;
    PublishOptions& publish = command->publish;

    // Which options each command takes, and whether they carry a value.
    std::map<std::string, bool> takes;
    // True means the option carries a value, false that it is a bare switch. A name absent from
    // the table is an unknown option for this command, which is how verify refuses --force.
    if (command->kind == CommandKind::Keygen) takes = {{"--private", true}, {"--public", true}};
    if (command->kind == CommandKind::Verify)
        takes = {{"--site", true}, {"--key", true}, {"--threads", true}};
    if (command->kind == CommandKind::Publish)
        takes = {{"--game", true},       {"--site", true},     {"--version", true},
                 {"--key", true},        {"--launcher", true}, {"--serial", true},
                 {"--expires", true},    {"--threads", true},  {"--force", false},
                 {"--no-remove", false}, {"--no-gzip", false}, {"--allow-test-key", false},
                 {"--dry-run", false},   {"--yes", false},     {"--new-site", false}};

    // Keyed by option name, so an option given twice keeps its last value.
    std::map<std::string, std::string> values;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i], value;
        // The first "=" splits the argument, so a value may hold more of them: "--version=1=2"
        // gives the value "1=2".
        size_t equals = name.find('=');
        bool inlineValue = name.starts_with("--") && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // A stray word without dashes also ends here as an unknown option, since no command takes
        // positional arguments.
        auto option = takes.find(name);
        if (option == takes.end()) {
            *error = "unknown option \"" + name + "\" for " + args[0];
            return false;
        }
        if (option->second && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // Advancing the index consumes the value, so the loop does not read it as an option.
            // It is taken as it stands, even when it begins with dashes.
            value = args[++i];
        } else if (!option->second && inlineValue) {
            *error = name + " takes no value";
            return false;
        }
        values[name] = value;
    }

    // Tells an option given with an empty value from one not given at all, a difference that the
    // next helper hides by returning an empty string for both.
    auto given = [&](const char* name) { return values.count(name) != 0; };
    auto value = [&](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    // An empty value counts as missing, so "--site=" is refused like no --site at all. The first
    // missing option keeps the message, because later ones find the error already set.
    auto need = [&](const char* name, std::string* out) {
        auto value = values.find(name);
        if (value == values.end() || value->second.empty()) {
            if (error->empty()) *error = std::string(args[0]) + " needs " + name;
            return;
        }
        *out = value->second;
    };
    // From here on an empty error string means success so far. Text left over from the caller
    // would otherwise silence the messages below and make the final return false.
    error->clear();
    uint64_t number = 0;
    // Handled before the switch because both verify and publish accept it; the keygen table has no
    // such entry. When it is absent, the default thread counts stay.
    if (given("--threads")) {
        // The number reader knows only an upper bound, so zero needs its own test here and for the
        // two numbers below.
        if (!ReadNumber(value("--threads"), 1024, &number) || number == 0) {
            *error = "--threads takes a number from 1 to 1024";
            return false;
        }
        // Stored twice, because publish reads its own options struct and verify reads the Command.
        command->threads = static_cast<unsigned>(number);
        publish.threads = command->threads;
    }
    switch (command->kind) {
    case CommandKind::Keygen:
        need("--private", &command->privateKeyPath);
        need("--public", &command->publicKeyPath);
        break;
    case CommandKind::Verify:
        need("--site", &command->siteFolder);
        need("--key", &command->publicKeyPath);
        break;
    case CommandKind::Publish:
        need("--game", &publish.gameFolder);
        need("--site", &publish.siteFolder);
        need("--key", &publish.privateKeyPath);
        if (!given("--version") && error->empty()) *error = "publish needs --version";
        publish.version = value("--version");
        publish.launcherPath = value("--launcher");
        publish.force = given("--force");
        // The two "no" switches are stored inverted: leaving them out means true.
        publish.removals = !given("--no-remove");
        publish.gzip = !given("--no-gzip");
        publish.allowTestKey = given("--allow-test-key");
        publish.dryRun = given("--dry-run");
        publish.yes = given("--yes");
        publish.newSite = given("--new-site");
        // The number is read only when the option is present, so an absent one leaves the default
        // of 0. As an explicit 0 is refused, 0 can only mean that no serial was given.
        if (given("--serial") &&
            (!ReadNumber(value("--serial"), UINT64_MAX, &publish.serial) || publish.serial == 0)) {
            *error = "--serial takes a whole number from 1 to 18446744073709551615";
            return false;
        }
        // Works like the serial, except that an absent option leaves the default number of days in
        // place.
        if (given("--expires") && (!ReadNumber(value("--expires"), kMaxExpiryDays, &publish.expiresInDays) ||
                                   publish.expiresInDays == 0)) {
            *error = "--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays);
            return false;
        }
        // The launcher is optional, so the check for required options does not cover it. Without
        // this line "--launcher=" would look the same as no launcher, as both leave an empty path.
        if (given("--launcher") && publish.launcherPath.empty()) *error = "--launcher needs a file";
        break;
    // Not reached, since help has returned above and the command table never yields this kind; the
    // case keeps the switch complete.
    case CommandKind::Help:
        break;
    }
    return error->empty();
}
