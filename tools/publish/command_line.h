// The command line of arvenhal-publish:
//   arvenhal-publish keygen --private FILE --public FILE
//   arvenhal-publish keys --root ROOT.pem --file KEYS.txt --list-key PUBLIC.pem [--list-key ...]
//                         [--new-root NEW-ROOT.pem] [--number N] [--allow-test-key]
//   arvenhal-publish publish --game DIR --site DIR --version TEXT --key PRIVATE.pem
//                            [--keys KEYS.txt] [--legacy-key PRIVATE.pem]
//                            [--launcher FILE] [--serial N] [--force] [--no-remove] [--no-gzip]
//                            [--expires DAYS] [--threads N] [--allow-test-key] [--dry-run] [--yes]
//                            [--new-site]
//   arvenhal-publish verify --site DIR --key PUBLIC.pem [--legacy-key PUBLIC.pem] [--threads N]
// Options take their value as the next argument or after "="; --list-key
// may be given more than once.
#pragma once

#include "tools/publish/key_chain.h"
#include "tools/publish/publish.h"

#include <string>
#include <vector>

enum class CommandKind { Help, Keygen, Keys, Publish, Verify };

struct Command {
    CommandKind kind = CommandKind::Help;
    std::string privateKeyPath; // keygen
    std::string publicKeyPath;  // keygen, verify
    std::string legacyKeyPath;  // verify: empty when not given
    std::string siteFolder;     // verify
    unsigned threads = 0;       // verify
    StatementOptions keys;      // keys
    PublishOptions publish;     // publish
};

extern const char kUsage[];

// False, with `error`, for an unknown command or option, a missing value or
// a required option left out.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error);
