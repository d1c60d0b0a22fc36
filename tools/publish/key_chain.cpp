// Keys files and the `keys` command; see key_chain.h.
#include "tools/publish/key_chain.h"

#include "core/text.h"
#include "tools/publish/signature.h"
#include "tools/publish/site_layout.h"
#include "update/manifest_check.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A keys file is a few lines; anything much larger is not one.
constexpr uint64_t kMaxKeysFileBytes = 1u << 20;

// Gives the folder to sync after a rename: "a/keys.txt" gives "a", "/keys.txt" gives "/", and a
// bare "keys.txt" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Uses lstat, so a symbolic link that leads nowhere still counts as existing. MakeKeyStatement
// then tries to read it instead of starting a new chain in its place.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Only the exact length is accepted; otherwise raw is left untouched.
bool RawFromString(const std::string& bytes, RawSignature* raw) {
    if (bytes.size() != raw->size()) return false;
    std::copy(bytes.begin(), bytes.end(), raw->begin());
    return true;
}

// A key given to the command, with its option and file for messages.
struct GivenKey {
    std::string option; // "--root", "--list-key", "--new-root"
    std::string path;
    SigningKey key;
    // Keys are compared by this point, not by path, so two files holding the same key are
    // recognised as one.
    PublicPoint point{};
};

// Adds its own message to problems. MakeKeyStatement ignores the result and looks at problems once
// all keys are loaded, so one run reports every bad key file.
bool LoadGivenKey(const std::string& option, const std::string& path, bool isPrivate, bool allowTestKey,
                  GivenKey* given, std::vector<std::string>* problems) {
    given->option = option;
    given->path = path;
    std::string error;
    // The roots sign and need the private half; list keys are only named in the statement, so the
    // public half is enough.
    if (!(isPrivate ? LoadPrivateKey(path, &given->key, &error) : LoadPublicKey(path, &given->key, &error))) {
        problems->push_back(option + " " + error);
        return false;
    }
    if (!PointOfKey(given->key.get(), &given->point)) {
        problems->push_back(option + " " + path + ": its public point cannot be read");
        return false;
    }
    // Applies to public list keys too: naming a test key in a statement would let anyone who has
    // the source sign lists.
    if (IsCommittedTestKey(given->key.get()) && !allowTestKey) {
        problems->push_back(
            option + " " + path +
            ": is a test key, committed with the launcher's source, so anyone can sign with it; "
            "use the studio's own keys (keygen); --allow-test-key is for tests and demos");
        return false;
    }
    return true;
}

// Checks the fresh signature with VerifyStatementSignature, the same function that
// KeyChainFromText uses on a keys file. A signature that does not match the signer's point is
// caught before any file is touched.
bool SignStatement(const std::string& message, const GivenKey& signer, RawSignature* signature,
                   std::string* error) {
    std::string raw;
    if (!SignList(message, signer.key.get(), &raw, error)) return false;
    if (!RawFromString(raw, signature) || !VerifyStatementSignature(signer.point, message, *signature)) {
        *error = "the new statement's signature does not verify; nothing was written";
        return false;
    }
    return true;
}

} // namespace

// The phrases follow "is refused: " in the message of KeyChainFromText, so they carry neither
// capital nor full stop.
std::string StatementRefusalText(StatementRefusal why) {
    switch (why) {
    case StatementRefusal::Malformed:
        return "not a key statement";
    case StatementRefusal::NotByRoot:
        return "not signed by the root in force";
    case StatementRefusal::NotByNewRoot:
        return "names a new root that has not signed it";
    }
    return {};
}

std::string FingerprintsText(const std::vector<PublicPoint>& points) {
    std::string text;
    for (const PublicPoint& point : points)
        text += (text.empty() ? "" : ", ") + KeyFingerprint(point);
    return text;
}

// Parses all lines first, then replays them as a launcher would, then checks that no superseded
// statement was kept. After false the chain may be partly filled and must not be used.
bool KeyChainFromText(std::string_view text, const std::string& name, KeyChain* chain, std::string* error) {
    *chain = KeyChain{};
    std::vector<KeyStatement> statements;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        KeyStatement statement;
        // The hint about a carriage return is for a file saved with Windows line ends, where the
        // fault cannot be seen in an editor.
        if (!ParseKeyStatement(lines[i], &statement)) {
            *error = name + ": line " + DecimalFromUnsigned(i + 1) + " is not a key statement" +
                     (lines[i].ends_with('\r') ? " (it ends with a carriage return)" : "");
            return false;
        }
        // Equal numbers are refused as well, but gaps are fine: 5 then 9 passes, 5 then 5 does
        // not.
        if (!statements.empty() && statement.number <= statements.back().number) {
            *error = name + ": statement " + DecimalFromUnsigned(statement.number) +
                     " comes after statement " + DecimalFromUnsigned(statements.back().number) +
                     "; numbers must increase";
            return false;
        }
        statements.push_back(std::move(statement));
        chain->lines.emplace_back(lines[i]);
    }
    if (statements.empty()) {
        *error = name + ": holds no key statement";
        return false;
    }
    // Checked before the walk below, which verifies the first line again in every round; the limit
    // keeps that repeated work small.
    if (statements.size() > kMaxKeyStatements) {
        *error = name + ": holds " + DecimalFromUnsigned(statements.size()) +
                 " statements; a file list carries at most " + DecimalFromUnsigned(kMaxKeyStatements);
        return false;
    }
    // Followed one line more at a time, so that a refusal is found wherever
    // it is: TrustFromStatements drops one below the newest statement it
    // accepts (for a launcher it changes nothing), but a keys file holds none.
    chain->origin = statements[0].root;
    std::vector<std::string_view> walked;
    // The root before statement i. It is moved on only at the end of a round, because the refusal
    // message and the test for a moved root both need the old one.
    PublicPoint rootInForce = chain->origin;
    for (size_t i = 0; i < statements.size(); ++i) {
        walked.push_back(chain->lines[i]);
        chain->trust = TrustFromStatements(chain->origin, walked, VerifyStatementSignature);
        // The trust carries the number of the newest accepted statement, so any other number means
        // this one was not taken. NotByRoot stands when the refused list has no entry for it.
        if (chain->trust.number != statements[i].number) {
            StatementRefusal why = StatementRefusal::NotByRoot;
            for (const RefusedStatement& refused : chain->trust.refused)
                if (refused.number == statements[i].number) why = refused.why;
            *error = name + ": statement " + DecimalFromUnsigned(statements[i].number) +
                     " is refused: " + StatementRefusalText(why) + " (the root in force is key " +
                     KeyFingerprint(rootInForce) +
                     (why == StatementRefusal::NotByNewRoot
                          ? ", the new one key " + KeyFingerprint(statements[i].root)
                          : std::string()) +
                     ")";
            return false;
        }
        // The first statement has no predecessor, and the origin was set to its own root, so
        // comparing roots would never show a move. Two signatures show it instead:
        // MakeKeyStatement adds the second only when the root moves.
        const bool movesRoot =
            i == 0 ? statements[0].signatures.size() == 2 : statements[i].root != rootInForce;
        // With statements 1 and 2 under the same root and one signature on 1, the file is refused
        // at 1, because writing 2 would have dropped it.
        if (i + 1 < statements.size() && !movesRoot) {
            *error = name + ": statement " + DecimalFromUnsigned(statements[i].number) +
                     " neither moves the root nor is the newest; a keys file holds only those (as the keys "
                     "command writes it)";
            return false;
        }
        // After the loop this describes the last statement, and MakeKeyStatement uses it to decide
        // whether that line stays.
        chain->newestMovesRoot = movesRoot;
        rootInForce = chain->trust.root;
    }
    return true;
}

// The path doubles as the name in the messages.
bool ReadKeyChain(const std::string& path, KeyChain* chain, std::string* error) {
    std::string text;
    return ReadWholeFile(path, kMaxKeysFileBytes, &text, error) && KeyChainFromText(text, path, chain, error);
}

// Works in stages: load the keys, compare them with each other and with the file, choose the
// number, sign, build the new text, check it, and only then write. Problems of a stage are
// collected together, and a later stage starts only when there are none. The report's other fields
// are filled only on success.
bool MakeKeyStatement(const StatementOptions& options, StatementReport* report) {
    *report = StatementReport{};
    std::vector<std::string>& problems = report->problems;
    GivenKey root, newRoot;
    LoadGivenKey("--root", options.rootPath, true, options.allowTestKey, &root, &problems);
    const bool moving = !options.newRootPath.empty();
    if (moving)
        LoadGivenKey("--new-root", options.newRootPath, true, options.allowTestKey, &newRoot, &problems);
    std::vector<GivenKey> listKeys(options.listKeyPaths.size());
    for (size_t i = 0; i < listKeys.size(); ++i)
        LoadGivenKey("--list-key", options.listKeyPaths[i], false, options.allowTestKey, &listKeys[i],
                     &problems);
    if (listKeys.empty() || listKeys.size() > kMaxStatementListKeys)
        problems.push_back("a statement names 1 to " + DecimalFromUnsigned(kMaxStatementListKeys) +
                           " list keys (--list-key); " + DecimalFromUnsigned(listKeys.size()) + " given");
    // The comparisons below need the point of every key, so loading must have succeeded for all of
    // them.
    if (!problems.empty()) return false;

    for (size_t i = 0; i < listKeys.size(); ++i) {
        const GivenKey& k = listKeys[i];
        for (size_t j = 0; j < i; ++j)
            if (listKeys[j].point == k.point)
                problems.push_back("--list-key " + k.path + ": the same key as " + listKeys[j].path +
                                   " (key " + KeyFingerprint(k.point) + ")");
        // A root that signs lists is online, where it can leak: then no
        // statement can revoke anything.
        if (k.point == root.point || (moving && k.point == newRoot.point))
            problems.push_back(
                "--list-key " + k.path + ": is " +
                (k.point == root.point && moving ? "the root this statement replaces" : "the root") +
                " (key " + KeyFingerprint(k.point) +
                "); a root only signs statements and stays offline: name online keys made with "
                "keygen");
    }

    KeyChain chain;
    std::string error;
    // A new chain starts only when there is no file. One that exists but does not read as a chain
    // stops the command, or the record of earlier root moves would be overwritten.
    const bool fileExists = Exists(options.filePath);
    if (fileExists && !ReadKeyChain(options.filePath, &chain, &error)) {
        problems.push_back(error + "; it is left as it is");
        return false;
    }
    // With no history the given root is its own origin, so the check of the root in force passes
    // without a special case.
    if (!fileExists) {
        chain.origin = root.point;
        chain.trust.root = root.point;
    }
    // After a move from root A to root B, A no longer passes here and B must sign.
    if (root.point != chain.trust.root)
        problems.push_back(options.filePath + ": the root in force after statement " +
                           DecimalFromUnsigned(chain.trust.number) + " is key " +
                           KeyFingerprint(chain.trust.root) + " and --root " + options.rootPath + " is key " +
                           KeyFingerprint(root.point) +
                           ": sign with the root in force (another root takes over only through --new-root, "
                           "signed by both)");
    if (moving && newRoot.point == chain.trust.root)
        problems.push_back("--new-root " + options.newRootPath + ": is the root in force already (key " +
                           KeyFingerprint(newRoot.point) + ")");
    const uint64_t last = chain.trust.number;
    uint64_t number = options.number;
    // Tested before adding one, since the next number would lie above the allowed range. With 7 as
    // the newest, no --number gives 8, --number 12 gives 12, and --number 7 is refused.
    if (number == 0 && last == kMaxStatementNumber)
        problems.push_back(options.filePath + ": statement " + DecimalFromUnsigned(last) +
                           " has the largest number a statement can have");
    else if (number == 0)
        number = last + 1;
    else if (number <= last)
        problems.push_back("--number " + DecimalFromUnsigned(number) +
                           ": not above the file's newest statement, " + DecimalFromUnsigned(last) +
                           "; launchers pass over a statement that is not newer than the one they hold");
    if (!problems.empty()) return false;

    KeyStatement statement;
    statement.number = number;
    // Names the root in force after this statement, so on a move it is the new one although the
    // old root signs too.
    statement.root = moving ? newRoot.point : root.point;
    for (const GivenKey& k : listKeys)
        statement.listKeys.push_back(k.point);
    // Number, root and list keys all go into the signed part, and every signer signs the same
    // message made from it.
    statement.signedPart = KeyStatementBody(number, statement.root, statement.listKeys);
    const std::string message = KeyStatementMessage(statement.signedPart);
    // The replaced root signs first, then the new one. The count of two is what KeyChainFromText
    // later reads as a move when this statement comes first in the file.
    for (const GivenKey* signer : {&root, moving ? &newRoot : nullptr}) {
        if (signer == nullptr) continue;
        RawSignature signature;
        if (!SignStatement(message, *signer, &signature, &error)) {
            problems.push_back(signer->option + " " + signer->path + ": " + error);
            return false;
        }
        statement.signatures.push_back(signature);
    }

    // The new chain: the statements that moved the root, then this one. A
    // launcher that follows the old chain takes it.
    const std::string line = KeyStatementLine(statement);
    // These are views into chain.lines and line, so both must stay unchanged until the text has
    // been built.
    std::vector<std::string_view> lines(chain.lines.begin(), chain.lines.end());
    // A newest statement that left the root alone is replaced by this one. If it moved the root it
    // stays, because later statements are checked against the root it names: after moves 1 and 2
    // the file becomes 1, 2, 3, but with a plain 2 it becomes 1, 3.
    if (!chain.newestMovesRoot && !lines.empty()) lines.pop_back();
    lines.push_back(line);
    // Follows the new lines from the old origin, as a launcher that knows only that root would.
    // Comparing the list keys as well shows that the line carries the keys that were asked for.
    const KeyTrust trust = TrustFromStatements(chain.origin, lines, VerifyStatementSignature);
    if (trust.number != number || !trust.refused.empty() || trust.listKeys != statement.listKeys) {
        problems.push_back(options.filePath +
                           ": the new statement does not follow from the file; nothing was "
                           "written");
        return false;
    }
    std::string text;
    for (std::string_view kept : lines)
        text += std::string(kept) + "\n";
    // The strict reader has rules of its own, such as the limit of kMaxKeyStatements, which a
    // chain of many root moves can reach. A text it refuses would block the next run of this
    // command.
    KeyChain check;
    if (!KeyChainFromText(text, options.filePath, &check, &error) || check.trust.number != number) {
        problems.push_back(error.empty() ? options.filePath + ": the new file does not read back" : error);
        return false;
    }

    const std::string pending = PendingPath(options.filePath);
    // The order matters: the full text goes to a pending file, the rename puts it in place in one
    // step, and the folder is synced last so that the rename itself is on disk. A failed write
    // leaves the old keys file untouched.
    if (!WriteDurably(pending, text, &error) || !RenameOver(pending, options.filePath, &error) ||
        !SyncFolder(FolderOf(options.filePath), &error)) {
        // The result is ignored, since the pending file may never have been created or may already
        // have been renamed.
        unlink(pending.c_str());
        problems.push_back(error);
        return false;
    }
    report->number = number;
    report->root = KeyFingerprint(statement.root);
    // Set only for a move, so a caller can tell a moved root from a kept one.
    if (moving) report->previousRoot = KeyFingerprint(root.point);
    for (const PublicPoint& point : statement.listKeys)
        report->listKeys.push_back(KeyFingerprint(point));
    report->chainLines = lines.size();
    return true;
}
