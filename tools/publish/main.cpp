// arvenhal-publish: makes and checks the update server's release site (the
// signed file list and its content-addressed blobs) and the signing keys.
// See docs/publishing.md; the commands are listed in command_line.h.
//
// Exit status: 0 done, 1 refused or problems found, 2 bad command line.
#include "tools/publish/command_line.h"
#include "tools/publish/key_chain.h"
#include "tools/publish/keys.h"
#include "tools/publish/parallel.h"
#include "tools/publish/publish.h"
#include "tools/publish/verify.h"

#include "core/text.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns a parsed command line into one run of keygen, keys, publish or verify, and its outcome
// into text and an exit status. main fills a Command and hands it to one handler; the handler
// calls a function that fills an error string or a report, prints from that and returns 0 or 1.
// Status 2 comes from main alone, for arguments that do not parse. Results go to standard output,
// while refusals, warnings, problems and progress go to standard error, so the two can be
// redirected apart.
int RunKeygen(const Command& command) {
    std::string error;
    if (!GenerateSigningKeyFiles(command.privateKeyPath, command.publicKeyPath, &error)) {
        fprintf(stderr, "keygen refused: %s\n", error.c_str());
        return 1;
    }
    printf("private key: %s (keep it secret; it signs every release)\n", command.privateKeyPath.c_str());
    printf("public key:  %s (build the launcher with -DARVENHAL_SIGNING_PUBKEY=%s)\n",
           command.publicKeyPath.c_str(), command.publicKeyPath.c_str());
    return 0;
}

int RunKeys(const Command& command) {
    StatementReport report;
    if (!MakeKeyStatement(command.keys, &report)) {
        for (const std::string& problem : report.problems)
            fprintf(stderr, "refused: %s\n", problem.c_str());
        fprintf(stderr, "nothing was written\n");
        return 1;
    }
    std::string listKeys;
    // The separator is empty only before the first key: keys a and b come out as "a, b".
    for (const std::string& key : report.listKeys)
        listKeys += (listKeys.empty() ? "" : ", ") + key;
    // An empty previousRoot means there is no move to tell, and the line below then gets no extra
    // text.
    const std::string moved =
        report.previousRoot.empty() ? "" : " (moved from root " + report.previousRoot + ", signed by both)";
    printf("key statement %s: root %s%s, list keys %s\n", DecimalFromUnsigned(report.number).c_str(),
           report.root.c_str(), moved.c_str(), listKeys.c_str());
    printf("%s: %zu statement(s), the chain every list carries; publish with --keys %s\n",
           command.keys.filePath.c_str(), report.chainLines, command.keys.filePath.c_str());
    return 0;
}

int RunPublish(const Command& command) {
    PublishReport report;
    // A copy, because the command is const and the callbacks and the interval are filled in here.
    PublishOptions options = command.publish;
    options.say = [](const std::string& line) {
        printf("%s\n", line.c_str());
        // Flushed per line: stdio buffers a pipe in blocks, so the text would otherwise come late
        // and out of step with the progress on standard error.
        fflush(stdout);
    };
    // Progress goes to standard error: on a terminal one line rewritten in
    // place a few times a second, otherwise a plain line every 10 s.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    options.progressSeconds = terminal ? 0.25 : 10;
    options.progress = [terminal](const std::string& line, bool last) {
        if (terminal)
            fprintf(stderr, "\r%s\x1b[K%s", line.c_str(), last ? "\n" : "");
        else
            fprintf(stderr, "%s\n", line.c_str());
        fflush(stderr);
    };
    bool ok = PublishRelease(options, &report);
    // Printed before the result is looked at, so a refused release shows its warnings and notes
    // too.
    for (const std::string& warning : report.warnings)
        fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const std::string& note : report.notes)
        fprintf(stderr, "note: %s\n", note.c_str());
    if (!ok) {
        for (const std::string& problem : report.problems)
            fprintf(stderr, "refused: %s\n", problem.c_str());
        fprintf(stderr, "nothing new is served; the site's previous release stays as it was\n");
        return 1;
    }
    // PublishRelease returns true here with report.serial already chosen, so going on would
    // announce a serial that was never published.
    if (report.wroteNothing) return 0; // a dry run, or nothing changed: said above
    printf("published serial %s, version %s: %zu files, %s bytes\n",
           DecimalFromUnsigned(report.serial).c_str(), command.publish.version.c_str(), report.files,
           DecimalFromUnsigned(report.bytes).c_str());
    // The statement number is 0 for a release made without a keys file.
    if (report.statement != 0)
        printf("key statements: the list carries the chain up to statement %s, with its .online signature\n",
               DecimalFromUnsigned(report.statement).c_str());
    printf("blobs: %zu new, %zu already there; %zu gz lines; %zu remove lines\n", report.blobsWritten,
           report.blobsKept, report.gzLines, report.removals);
    printf("chunks: %zu files cut, %zu chunks new (%s bytes stored), %zu already there\n",
           report.chunkedFiles, report.chunksWritten, DecimalFromUnsigned(report.chunkBytes).c_str(),
           report.chunksKept);
    // Megabytes of 10^6 bytes: 1,580,000,000 bytes hashed in 2 s print as 1580.0 MB and 790.0
    // MB/s. A measured time of zero prints a rate of 0.0 instead of dividing by it.
    double megabytes = static_cast<double>(report.hashedBytes) / 1e6;
    printf("hashing: %.1f MB in %.3f s = %.1f MB/s on %u threads; storing: %.3f s\n", megabytes,
           report.hashSeconds, report.hashSeconds > 0 ? megabytes / report.hashSeconds : 0.0, report.threads,
           report.storeSeconds);
    return 0;
}

int RunVerify(const Command& command) {
    SigningKey key;
    std::string error;
    SigningKey legacy;
    // The legacy key is loaded only if one was named and the first key loaded, so `error` holds
    // the message of the load that failed. Without a legacy path, `legacy` stays empty and
    // VerifySite gets a null pointer for it.
    if (!LoadPublicKey(command.publicKeyPath, &key, &error) ||
        (!command.legacyKeyPath.empty() && !LoadPublicKey(command.legacyKeyPath, &legacy, &error))) {
        fprintf(stderr, "verify: %s\n", error.c_str());
        return 1;
    }
    SiteCheck check;
    bool ok = VerifySite(command.siteFolder, key.get(), legacy.get(), command.threads, &check);
    for (const std::string& warning : check.warnings)
        fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const std::string& problem : check.problems)
        fprintf(stderr, "problem: %s\n", problem.c_str());
    if (!ok) {
        fprintf(stderr, "%zu problem(s) in %s\n", check.problems.size(), command.siteFolder.c_str());
        return 1;
    }
    printf("%s: serial %s, version %s, %zu blobs and %zu gz forms check out\n", command.siteFolder.c_str(),
           DecimalFromUnsigned(check.serial).c_str(), check.version.c_str(), check.blobsChecked,
           check.gzChecked);
    if (check.indexesChecked > 0)
        printf("%zu chunk indexes and %zu chunks check out\n", check.indexesChecked, check.chunksChecked);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Command command;
    std::string error;
    if (!ParseCommandLine(args, &command, &error)) {
        fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // A CommandKind added without a case here would drop through to the usage text and exit with
    // 0.
    switch (command.kind) {
    case CommandKind::Keygen:
        return RunKeygen(command);
    case CommandKind::Keys:
        return RunKeys(command);
    case CommandKind::Publish:
        return RunPublish(command);
    case CommandKind::Verify:
        return RunVerify(command);
    case CommandKind::Help:
        break;
    }
    // Only help that was asked for gets here; after a parse error the same text goes to standard
    // error.
    fputs(kUsage, stdout);
    return 0;
}
