// The command line of arvenhal-publish:
//   arvenhal-publish keygen --private FILE --public FILE
//   arvenhal-publish publish --game DIR --site DIR --version TEXT --key PRIVATE.pem
//                            [--launcher FILE] [--serial N] [--force] [--no-remove] [--no-gzip]
//                            [--threads N] [--allow-test-key] [--dry-run] [--yes] [--new-site]
//   arvenhal-publish verify --site DIR --key PUBLIC.pem [--threads N]
// Options take their value as the next argument or after "=".
#pragma once

#include "tools/publish/publish.h"

#include <string>
#include <vector>

enum class CommandKind { Help, Keygen, Publish, Verify };

struct Command {
    CommandKind kind = CommandKind::Help;
    std::string privateKeyPath; // keygen
    std::string publicKeyPath;  // keygen, verify
    std::string siteFolder;     // verify
    unsigned threads = 0;       // verify
    PublishOptions publish;     // publish
};

extern const char kUsage[];

// False, with `error`, for an unknown command or option, a missing value or
// a required option left out.
bool ParseCommandLine(const std::vector<std::string>& args, Command* command, std::string* error);
