// Key statements and the trust they give; see key_statements.h.
#include "update/key_statements.h"

#include "core/text.h"

#include <algorithm>

namespace {

// Two digits for each of a point's 64 bytes.
constexpr size_t kHexLength = 128;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1; // upper case too: one spelling per statement
}

// On a bad digit, the bytes before it have already been written; callers use the output only on
// success. "7f" gives 7 << 4 | 15 = 127.
bool BytesFromHex(std::string_view hex, uint8_t* bytes, size_t count) {
    if (hex.size() != 2 * count) return false;
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// Splits "a,b,c" into at most `limit` items of 128 hex digits each.
template <typename T> bool ReadHexList(std::string_view text, size_t limit, std::vector<T>* items) {
    items->clear();
    while (true) {
        const size_t comma = text.find(',');
        T item;
        // The limit is tested before the item is read, so one item too many fails the whole list
        // instead of being dropped. An empty text or a trailing comma fails as well, because the
        // empty item has the wrong length; success therefore means at least one item.
        if (items->size() == limit || !BytesFromHex(text.substr(0, comma), item.data(), item.size()))
            return false;
        items->push_back(item);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// The next space-separated field of `rest`, taken off it.
std::string_view TakeField(std::string_view* rest) {
    // Without a space the whole rest is the field and nothing remains. Two spaces in a row give an
    // empty field, which the parser's tests then refuse.
    const size_t space = rest->find(' ');
    const std::string_view field = rest->substr(0, space);
    rest->remove_prefix(space == std::string_view::npos ? rest->size() : space + 1);
    return field;
}

// One matching signature is enough, in any position, so a statement can carry signatures by the
// old and the new root side by side.
bool SignedBy(const KeyStatement& statement, const PublicPoint& key, const StatementVerifier& verify) {
    const std::string message = KeyStatementMessage(statement.signedPart);
    for (const RawSignature& signature : statement.signatures)
        if (verify(key, message, signature)) return true;
    return false;
}

} // namespace

// Reads "keys <number> root <hex> list <hex>,<hex> signed <hex>,<hex>". The fields are taken
// strictly left to right, each TakeField moving `rest` on, so the order of the tests is the
// format. On failure the statement may be partly filled.
bool ParseKeyStatement(std::string_view line, KeyStatement* statement) {
    *statement = {};
    const size_t signedAt = line.find(" signed ");
    if (signedAt == std::string_view::npos) return false;
    std::string_view rest = line.substr(0, signedAt);
    if (TakeField(&rest) != "keys") return false;
    const std::string_view number = TakeField(&rest);
    // Nineteen digits at most always fit 64 bits. Refusing a leading zero also refuses 0, which
    // TrustFromStatements uses for "no statement accepted" and for malformed lines.
    if (number.empty() || number.size() > 19 || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    statement->number = ParseUnsignedDecimal(number);
    std::vector<PublicPoint> roots;
    if (TakeField(&rest) != "root" || !ReadHexList(TakeField(&rest), 1, &roots)) return false;
    statement->root = roots[0];
    if (TakeField(&rest) != "list" ||
        !ReadHexList(TakeField(&rest), kMaxStatementListKeys, &statement->listKeys) || !rest.empty())
        return false;
    // A key listed twice refuses the statement; each key must count exactly once, itself.
    for (size_t i = 0; i < statement->listKeys.size(); ++i)
        if (std::count(statement->listKeys.begin(), statement->listKeys.end(), statement->listKeys[i]) != 1)
            return false;
    const std::string_view signatures = line.substr(signedAt + 8);
    if (signatures.find(' ') != std::string_view::npos ||
        !ReadHexList(signatures, kMaxStatementSignatures, &statement->signatures))
        return false;
    // Kept byte for byte, since the signatures are checked over this text and not over a rebuilt
    // one.
    statement->signedPart = std::string(line.substr(0, signedAt));
    return true;
}

// Writes the part before " signed " as ParseKeyStatement reads it. Number 0 or an empty key list
// would give a body that the parser refuses.
std::string KeyStatementBody(uint64_t number, const PublicPoint& root,
                             const std::vector<PublicPoint>& listKeys) {
    std::string body = "keys " + DecimalFromUnsigned(number) + " root " + HexFromPoint(root) + " list ";
    for (size_t i = 0; i < listKeys.size(); ++i) {
        if (i) body += ',';
        body += HexFromPoint(listKeys[i]);
    }
    return body;
}

std::string KeyStatementLine(const KeyStatement& statement) {
    std::string line = statement.signedPart + " signed ";
    for (size_t i = 0; i < statement.signatures.size(); ++i) {
        if (i) line += ',';
        line += HexFromBytes(statement.signatures[i].data(), statement.signatures[i].size());
    }
    return line;
}

// What a signer must sign: the prefix is part of the message but does not appear in the
// statement's line.
std::string KeyStatementMessage(std::string_view signedPart) {
    std::string message(kKeyStatementPrefix);
    message += signedPart;
    return message;
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> KeyStatementLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : SplitLines(text)) {
        // A CR left at the end would count as part of the last signature and make the line
        // malformed.
        line = WithoutCarriageReturn(line);
        if (!line.starts_with("keys ")) continue;
        // Malformed lines that begin with "keys " use up the limit too; lines past it are ignored
        // without a refusal.
        if (lines.size() == kMaxKeyStatements) break;
        lines.push_back(line);
    }
    return lines;
}

KeyTrust TrustFromStatements(const PublicPoint& builtInRoot, const std::vector<std::string_view>& lines,
                             const StatementVerifier& verify) {
    KeyTrust trust;
    trust.root = builtInRoot;
    // Until a statement is accepted, the built-in root is also the one key for lists.
    trust.listKeys = {builtInRoot};
    std::vector<KeyStatement> statements;
    for (std::string_view line : lines) {
        KeyStatement statement;
        if (!ParseKeyStatement(line, &statement)) {
            trust.refused.push_back({0, StatementRefusal::Malformed});
            continue;
        }
        statements.push_back(std::move(statement));
    }
    // By number; of one number, the first given (a record before a list).
    std::stable_sort(statements.begin(), statements.end(),
                     [](const KeyStatement& a, const KeyStatement& b) { return a.number < b.number; });
    std::string newest;
    for (const KeyStatement& statement : statements) {
        // Numbers may skip but must rise. A second statement with an accepted number is passed
        // over silently; if the first one was refused, the second still gets its chance.
        if (statement.number <= trust.number) continue;
        // Checked against the root in force at this point, hence the sort: if statement 3 hands
        // over from root A to root B, statement 5 must be signed by B.
        if (!SignedBy(statement, trust.root, verify)) {
            trust.refused.push_back({statement.number, StatementRefusal::NotByRoot});
            continue;
        }
        const bool newRoot = statement.root != trust.root;
        // The new root must sign as well, which shows that somebody holds its key; otherwise a
        // mistyped root would leave nobody able to sign the next statement.
        if (newRoot && !SignedBy(statement, statement.root, verify)) {
            trust.refused.push_back({statement.number, StatementRefusal::NotByNewRoot});
            continue;
        }
        // Root changes are kept because each is needed to get from the built-in root to the
        // current one; a statement that only changes the list is superseded by the next accepted
        // one.
        if (newRoot) trust.chain.push_back(KeyStatementLine(statement));
        newest = KeyStatementLine(statement);
        trust.root = statement.root;
        trust.number = statement.number;
        trust.listKeys = statement.listKeys;
    }
    // A refusal below what was finally accepted changed nothing: a newer
    // statement from the same root stands in for it.
    std::erase_if(trust.refused,
                  [&](const RefusedStatement& r) { return r.number != 0 && r.number < trust.number; });
    // Ends the chain with the newest statement unless it is there already as a root change. If 2
    // changes the root and 3 and 4 only the list, the chain is 2, 4, and reading it again gives
    // the same trust.
    if (trust.number != 0 && (trust.chain.empty() || trust.chain.back() != newest))
        trust.chain.push_back(newest);
    return trust;
}

// Skips the 8 header bytes without looking at them; the caller answers for the blob's kind and
// length.
PublicPoint PointFromKeyBlob(const uint8_t blob[72]) {
    PublicPoint point;
    std::copy(blob + 8, blob + 72, point.begin());
    return point;
}

std::array<uint8_t, 72> KeyBlobFromPoint(const PublicPoint& point) {
    std::array<uint8_t, 72> blob{0x45, 0x43, 0x53, 0x31, 32, 0, 0, 0}; // "ECS1", key length 32
    std::copy(point.begin(), point.end(), blob.begin() + 8);
    return blob;
}

std::string HexFromPoint(const PublicPoint& point) {
    return HexFromBytes(point.data(), point.size());
}

bool PointFromHex(std::string_view hex, PublicPoint* point) {
    // A wrong length leaves the point untouched; a bad digit may leave it partly overwritten.
    return hex.size() == kHexLength && BytesFromHex(hex, point->data(), point->size());
}
