// libFuzzer target of the key statements: the line parser and the walk
// that decides which keys sign lists. A signature "verifies" here when its
// first 32 bytes are its key's and the message has the statement prefix,
// so that the fuzzer can make statements the walk accepts. Besides not
// crashing: a line that parses is written back byte for byte; the trust
// walked is the root alone with no statement, else the keys of a statement
// the root in force signed; and what a launcher keeps leads to the same
// trust on its own.
#include "update/key_statements.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool FuzzVerify(const PublicPoint& key, std::string_view message, const RawSignature& signature) {
    return message.starts_with(kKeyStatementPrefix) && std::memcmp(key.data(), signature.data(), 32) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 64) return 0;
    PublicPoint builtIn;
    std::memcpy(builtIn.data(), data, 64);
    const std::string_view text(reinterpret_cast<const char*>(data) + 64, size - 64);
    const std::vector<std::string_view> lines = KeyStatementLines(text);

    for (std::string_view line : lines) {
        KeyStatement statement;
        if (ParseKeyStatement(line, &statement) && KeyStatementLine(statement) != line) abort();
    }
    const KeyTrust trust = TrustFromStatements(builtIn, lines, FuzzVerify);
    bool sound = !trust.listKeys.empty() && trust.listKeys.size() <= kMaxStatementListKeys;
    if (trust.number == 0)
        sound = sound && trust.root == builtIn && trust.listKeys == std::vector<PublicPoint>{builtIn} &&
                trust.chain.empty();
    uint64_t previous = 0;
    for (const std::string& line : trust.chain) {
        KeyStatement statement;
        sound = sound && ParseKeyStatement(line, &statement) && statement.number > previous;
        previous = statement.number;
    }
    sound = sound && previous == trust.number;
    if (trust.number != 0) {
        const std::vector<std::string_view> kept(trust.chain.begin(), trust.chain.end());
        const KeyTrust again = TrustFromStatements(builtIn, kept, FuzzVerify);
        sound = sound && again.number == trust.number && again.listKeys == trust.listKeys &&
                again.root == trust.root;
    }
    if (!sound) abort();
    return 0;
}
