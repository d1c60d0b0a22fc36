// Making a release; see publish.h for the order of work and why.
//
// Contents: the keys | checks before anything is written | the site and its
// current list | key statements | serial and remove lines | hashing and
// storing | the switch.
#include "tools/publish/publish.h"

#include "core/launcher_config.h"

#include "core/text.h"
#include "tools/publish/blob_store.h"
#include "tools/publish/chunk_store.h"
#include "tools/publish/digest.h"
#include "tools/publish/fd_write.h"
#include "tools/publish/game_folder.h"
#include "tools/publish/gzip_blob.h"
#include "tools/publish/key_chain.h"
#include "tools/publish/keys.h"
#include "tools/publish/manifest_text.h"
#include "tools/publish/parallel.h"
#include "tools/publish/path_rules.h"
#include "tools/publish/signature.h"
#include "tools/publish/site_layout.h"
#include "update/chunk_patch.h"
#include "update/key_statements.h"
#include "update/manifest.h"
#include "update/manifest_check.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The launcher's file name as the studio ships it, for a publication
// without --launcher.
constexpr std::string_view kShippedLauncherName = "ArvenhalLauncher.exe";

struct LauncherFile {
    std::string diskPath;
    std::string place; // its path in the game folder; never a file or remove line
    bool inGameFolder = false;
    std::string hash;
    uint64_t size = 0;
};

// What the site serves now. Anyone who can write the served folder can
// change it, so nothing in it is used unless a key the publication trusts
// (PublishKeys::trusted) signed it: the serial and the remove lines of a
// forged list would be signed into the next release.
struct CurrentList {
    bool present = false; // the site has a list (or had one: manifest.sig is there)
    bool trusted = false; // ... signed under a trusted key and parsed; only then is `manifest` used
    std::string distrust; // why a present list is not trusted, naming the file
    Manifest manifest;
    std::vector<std::string> keyLines; // the key statements manifest.txt carries, trusted or not
};

// The keys of a publication.
struct PublishKeys {
    SigningKey key;    // --key: signs the list (with a keys file, as its .online signature)
    SigningKey legacy; // --legacy-key, or none
    bool keyed = false;
    KeyChain chain; // the keys file's, when keyed
    // What the site's current files are judged by: --key, --legacy-key, and
    // from the keys file the root in force and the newest statement's list
    // keys. Not the keys an older statement named: one that was dropped may
    // have leaked.
    std::vector<SigningKey> chainKeys;
    std::vector<EVP_PKEY*> trusted;
    // Who signs manifest.sig and signatures/<digest>.
    EVP_PKEY* ListSigner() const { return legacy ? legacy.get() : key.get(); }
};

bool SignedUnderAny(std::string_view list, std::string_view signature, const std::vector<EVP_PKEY*>& keys) {
    for (EVP_PKEY* key : keys)
        if (VerifyListSignature(list, signature, key)) return true;
    return false;
}

// "12.3 MB"
std::string MegabytesText(uint64_t bytes) {
    char text[32];
    snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Releases the site lock however the publication ends.
struct SiteLock {
    int fd = -1;
    ~SiteLock() { UnlockSite(fd); }
};

// CPU time of the whole process so far, user and system.
double ProcessCpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// --- The keys ---------------------------------------------------------------------

const char kTestKeyRefusal[] =
    ": is a test key, committed with the launcher's source, so anyone can sign with "
    "it; sign releases with the studio's own key (keygen); --allow-test-key is for "
    "tests and demos";

bool LoadPublishKeys(const PublishOptions& options, PublishKeys* keys, PublishReport* report) {
    std::string error;
    if (!LoadPrivateKey(options.privateKeyPath, &keys->key, &error))
        report->problems.push_back(error);
    else if (IsCommittedTestKey(keys->key.get()) && !options.allowTestKey)
        report->problems.push_back(options.privateKeyPath + kTestKeyRefusal);
    if (!options.legacyKeyPath.empty()) {
        if (options.keysPath.empty())
            report->problems.push_back("--legacy-key signs manifest.sig for launchers built before key "
                                       "statements, beside a list that carries them: it needs --keys");
        else if (!LoadPrivateKey(options.legacyKeyPath, &keys->legacy, &error))
            report->problems.push_back(error);
        else if (IsCommittedTestKey(keys->legacy.get()) && !options.allowTestKey)
            report->problems.push_back(options.legacyKeyPath + kTestKeyRefusal);
    }
    keys->keyed = !options.keysPath.empty();
    if (keys->keyed && !ReadKeyChain(options.keysPath, &keys->chain, &error)) {
        report->problems.push_back(error);
        return false;
    }
    if (!report->problems.empty()) return false;

    if (keys->keyed) {
        const KeyTrust& trust = keys->chain.trust;
        PublicPoint mine;
        if (!PointOfKey(keys->key.get(), &mine) ||
            std::find(trust.listKeys.begin(), trust.listKeys.end(), mine) == trust.listKeys.end()) {
            report->problems.push_back(
                "--key " + options.privateKeyPath + " is key " + KeyFingerprint(keys->key.get()) +
                ", which statement " + DecimalFromUnsigned(trust.number) + " of " + options.keysPath +
                " does not name (its list keys: " + FingerprintsText(trust.listKeys) +
                "): launchers that follow it refuse a list signed by key " + KeyFingerprint(keys->key.get()) +
                "; sign with one of its keys, or make a statement that names this one (keys)");
            return false;
        }
        keys->chainKeys.push_back(KeyFromPoint(trust.root));
        for (const PublicPoint& point : trust.listKeys)
            keys->chainKeys.push_back(KeyFromPoint(point));
    }
    keys->trusted.push_back(keys->key.get());
    if (keys->legacy) keys->trusted.push_back(keys->legacy.get());
    for (const SigningKey& key : keys->chainKeys)
        if (key) keys->trusted.push_back(key.get());
    if (keys->legacy)
        report->warnings.push_back(
            "--legacy-key " + options.legacyKeyPath + " (key " + KeyFingerprint(keys->legacy.get()) +
            ") signs manifest.sig: launchers built before key statements check it with the one key "
            "built into them. While it signs, that key stays as powerful as a root: whoever holds it "
            "can sign lists that those launchers accept, whatever the statements say. Drop "
            "--legacy-key once no such launcher is in use (each launcher replaces itself at its next "
            "start)");
    return true;
}

// --- Checks before anything is written -------------------------------------------

void CheckVersion(const std::string& version, PublishReport* report) {
    if (version.empty())
        report->problems.push_back("the version text is empty; the launcher refuses a list without one");
    else if (version.find_first_of("\r\n") != std::string::npos)
        report->problems.push_back("the version text holds a line end, which the file list cannot carry");
    else if (Utf8FromWide(WideFromUtf8(version)) != version)
        report->problems.push_back("the version text is not valid UTF-8");
}

// The site's folder, resolved as far as it exists, to compare with the game's.
std::string ResolvedSitePath(const std::string& site) {
    std::string resolved;
    if (ResolvedPath(site, &resolved)) return resolved;
    size_t slash = site.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : site.substr(0, slash));
    std::string name = slash == std::string::npos ? site : site.substr(slash + 1);
    if (ResolvedPath(parent, &resolved)) return resolved + (resolved == "/" ? "" : "/") + name;
    return site;
}

bool GatherFiles(const PublishOptions& options, std::vector<GameFile>* files, LauncherFile* launcher,
                 PublishReport* report) {
    std::string gameResolved;
    if (!ResolvedPath(options.gameFolder, &gameResolved)) {
        report->problems.push_back(options.gameFolder + ": game folder not found");
        return false;
    }
    std::string siteResolved = ResolvedSitePath(options.siteFolder);
    if (IsInsideFolder(siteResolved, gameResolved) || IsInsideFolder(gameResolved, siteResolved)) {
        report->problems.push_back(options.siteFolder +
                                   ": the site folder and the game folder must not contain "
                                   "one another");
        return false;
    }
    ScanGameFolder(options.gameFolder, files, &report->problems);

    // A signing key kept beside the game files would go out to every
    // player, under any name or through any link. Its file is known by its
    // identity before anything is read; an encrypted one holds no scalar for
    // the search of what files hold (see HashAll) to find.
    struct KeyFile {
        const char* option;
        struct stat info;
    };
    std::vector<KeyFile> keyFiles;
    for (const auto& [option, path] :
         {std::pair{"--key", &options.privateKeyPath}, std::pair{"--legacy-key", &options.legacyKeyPath}}) {
        KeyFile keyFile{option, {}};
        if (!path->empty() && stat(path->c_str(), &keyFile.info) == 0) keyFiles.push_back(keyFile);
    }
    // ": is the private key given to --key; ..." when the file is a key's, else empty.
    auto keyProblem = [&](uint64_t device, uint64_t inode) {
        for (const KeyFile& k : keyFiles)
            if (device == static_cast<uint64_t>(k.info.st_dev) &&
                inode == static_cast<uint64_t>(k.info.st_ino))
                return std::string(": is the private key given to ") + k.option +
                       "; a signing key must never be published";
        return std::string();
    };

    std::vector<std::string> paths;
    for (const GameFile& file : *files) {
        std::string problem = GamePathProblem(file.path);
        if (!problem.empty()) report->problems.push_back(file.path + ": " + problem);
        if (std::string isKey = keyProblem(file.device, file.inode); !isKey.empty())
            report->problems.push_back(file.path + isKey);
        paths.push_back(file.path);
    }
    for (std::string& clash : LetterCaseClashes(paths))
        report->problems.push_back(std::move(clash));

    if (!options.launcherPath.empty()) {
        std::string resolved;
        struct stat info;
        if (!ResolvedPath(options.launcherPath, &resolved) || stat(resolved.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            report->problems.push_back(options.launcherPath +
                                       ": launcher file not found or not a regular file");
        } else {
            launcher->diskPath = resolved;
            launcher->inGameFolder = IsInsideFolder(resolved, gameResolved);
            // The launcher runs from the top of the game folder; one given from
            // elsewhere takes its place there under its own name.
            launcher->place = launcher->inGameFolder ? resolved.substr(gameResolved.size() + 1)
                                                     : resolved.substr(resolved.find_last_of('/') + 1);
            std::string problem = GamePathProblem(launcher->place);
            if (!problem.empty()) report->problems.push_back(launcher->place + ": " + problem);
            if (std::string isKey =
                    keyProblem(static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
                !isKey.empty())
                report->problems.push_back(options.launcherPath + isKey);
        }
    }
    // While it replaces itself the launcher keeps the new executable as
    // "<launcher>.new" and copies it through "<launcher>.tmp" (earlier
    // launchers kept the previous one as "<launcher>.old"), and refuses a
    // list that names any of them, or names itself as a game file (without
    // --launcher the shipped name stands for it).
    const std::string launcherName =
        launcher->place.empty() ? std::string(kShippedLauncherName) : launcher->place;
    const std::string newName = FoldedPath(launcherName + ".new"),
                      tmpName = FoldedPath(launcherName + ".tmp"),
                      oldName = FoldedPath(launcherName + ".old");
    for (const GameFile& file : *files) {
        std::string folded = FoldedPath(file.path);
        if (folded == newName || folded == tmpName || folded == oldName)
            report->problems.push_back(
                file.path + ": is where the launcher keeps an executable while it replaces itself");
        else if (launcher->place.empty() && folded == FoldedPath(launcherName))
            report->problems.push_back(file.path +
                                       ": is the launcher, which refuses a list naming it as a game file; "
                                       "give it to --launcher");
    }
    bool onlyLauncher = files->size() == 1 && !launcher->place.empty() && (*files)[0].path == launcher->place;
    if (report->problems.empty() && (files->empty() || onlyLauncher))
        report->problems.push_back(options.gameFolder + ": the game folder holds no file to publish");
    return report->problems.empty();
}

// --- The site and its current list --------------------------------------------------

// A crash between the renames of the switch leaves the new signature beside
// the old list, with the new list still waiting as manifest.txt.tmp.
// Finishing the rename is safe: the blobs went into place before the
// signature did. The list's gzip form goes first, as in the switch: the .gz
// there now may be the old list's (or already this one's, which is the same
// bytes); a site published without gzip forms has none to replace. Only a
// manifest.sig under a trusted key counts: a list of a key statement's
// site was signed by --key or --legacy-key, both trusted when given again
// (its .online signature went into place before manifest.sig did).
void FinishInterruptedSwitch(const std::string& site, const std::vector<EVP_PKEY*>& trusted,
                             PublishReport* report) {
    std::string pending = PendingPath(SiteListPath(site));
    std::string pendingList, signature, list, error;
    if (!Exists(pending) || !ReadWholeFile(pending, kMaxFileListBytes, &pendingList, &error) ||
        !ReadWholeFile(SiteSignaturePath(site), kRawSignatureSize, &signature, &error))
        return;
    bool listMatches = ReadWholeFile(SiteListPath(site), kMaxFileListBytes, &list, &error) &&
                       SignedUnderAny(list, signature, trusted);
    if (listMatches || !SignedUnderAny(pendingList, signature, trusted)) return;
    std::string gzPath = SiteListGzPath(site);
    bool ok = true;
    if (Exists(gzPath) || Exists(PendingPath(gzPath)))
        ok = WriteDurably(PendingPath(gzPath), GzipBytes(pendingList), &error) &&
             StampNewerThan(PendingPath(gzPath), gzPath, &error) &&
             RenameOver(PendingPath(gzPath), gzPath, &error);
    if (ok && RenameOver(pending, SiteListPath(site), &error) && SyncFolder(site, &error))
        report->notes.push_back("finished the publication that was cut short between manifest.sig and "
                                "manifest.txt");
    else
        report->problems.push_back(error);
}

// Whether `list`'s signature for launchers that know key statements,
// signatures/<digest>.online, is there and signed under a trusted key.
bool OnlineSignatureSigns(const std::string& site, const std::string& list,
                          const std::vector<EVP_PKEY*>& trusted) {
    std::string online, error;
    return ReadWholeFile(SiteOnlineSignaturePath(site, Sha256Hex(list)), kRawSignatureSize, &online,
                         &error) &&
           SignedUnderAny(list, online, trusted);
}

// Why manifest.sig does not make `list` trusted, naming the file; empty
// when it is signed under a trusted key.
std::string SignatureDistrust(const std::string& site, const std::string& list, const PublishKeys& keys) {
    const std::string listPath = SiteListPath(site), signaturePath = SiteSignaturePath(site);
    std::string signature, error;
    if (!Exists(signaturePath)) return listPath + ": not signed (there is no manifest.sig)";
    if (!ReadWholeFile(signaturePath, kRawSignatureSize, &signature, &error)) return error;
    if (signature.size() != kRawSignatureSize)
        return signaturePath + ": " + DecimalFromUnsigned(signature.size()) +
               " bytes, not a 64-byte signature";
    if (SignedUnderAny(list, signature, keys.trusted)) return {};
    if (!keys.keyed)
        return signaturePath + ": does not sign manifest.txt under this key (the list was changed since, or "
                               "another key signed it)";
    return signaturePath +
           ": does not sign manifest.txt under --key, --legacy-key, the keys file's root in "
           "force or a list key of its newest statement, nor does the list's .online signature "
           "(the list was changed since, or another key signed it)";
}

void ReadCurrentList(const std::string& site, const PublishKeys& keys, CurrentList* current) {
    std::string listPath = SiteListPath(site), signaturePath = SiteSignaturePath(site);
    current->present = Exists(listPath) || Exists(signaturePath);
    if (!current->present) return; // the first publication of this site
    std::string list, error;
    if (!Exists(listPath)) {
        current->distrust = listPath + ": missing, though manifest.sig is there";
        return;
    }
    if (!ReadWholeFile(listPath, kMaxFileListBytes, &list, &error)) {
        current->distrust = error;
        return;
    }
    for (std::string_view line : KeyStatementLines(list))
        current->keyLines.emplace_back(line);
    // With a keys file a list is judged by either signature a launcher
    // checks, its .online one or manifest.sig, each under a trusted key.
    if (!keys.keyed || current->keyLines.empty() || !OnlineSignatureSigns(site, list, keys.trusted))
        current->distrust = SignatureDistrust(site, list, keys);
    if (!current->distrust.empty()) return;
    if (!ParseManifest(list, &current->manifest))
        current->distrust = listPath + ": signed, but cannot be read as a file list";
    else
        current->trusted = true;
}

// Locks an existing site and reads its current list. A site that does not
// exist yet is created (and locked) only when the blobs are written.
bool OpenSite(const PublishOptions& options, const PublishKeys& keys, SiteLock* lock, CurrentList* current,
              PublishReport* report) {
    struct stat info;
    if (stat(options.siteFolder.c_str(), &info) != 0) return true;
    if (!S_ISDIR(info.st_mode)) {
        report->problems.push_back(options.siteFolder + ": exists and is not a folder");
        return false;
    }
    std::string error;
    if (!LockSite(options.siteFolder, &lock->fd, &error)) {
        report->problems.push_back(error);
        return false;
    }
    FinishInterruptedSwitch(options.siteFolder, keys.trusted, report);
    if (!report->problems.empty()) return false;
    RemoveStaleTemporaries(options.siteFolder);
    ReadCurrentList(options.siteFolder, keys, current);
    return true;
}

// --- Key statements ---------------------------------------------------------------------

// Once a site's lists carry key statements, every list does: launchers that
// know statements fetch the .online signature only for a list that carries
// them, and one that remembers statements checks manifest.sig under the
// online keys, so a list without them would reach neither. And a list never
// carries older statements than the site's: a newer one the keys file
// lacks may have dropped --key. Only what follows from the keys file counts
// (a statement not signed by its root in force proves nothing).
bool CheckSiteStatements(const PublishOptions& options, const PublishKeys& keys, const CurrentList& current,
                         PublishReport* report) {
    const std::string listPath = SiteListPath(options.siteFolder);
    if (!keys.keyed) {
        if (current.keyLines.empty()) return true;
        report->problems.push_back(listPath +
                                   ": the site's lists carry key statements: give --keys (the keys file made "
                                   "by the keys command), with --key one of the online keys it names");
        return false;
    }
    const KeyTrust& mine = keys.chain.trust;
    std::vector<std::string_view> lines(keys.chain.lines.begin(), keys.chain.lines.end());
    lines.insert(lines.end(), current.keyLines.begin(), current.keyLines.end());
    const KeyTrust site = TrustFromStatements(keys.chain.origin, lines, VerifyStatementSignature);
    if (site.number > mine.number) {
        report->problems.push_back(
            listPath + ": carries key statement " + DecimalFromUnsigned(site.number) +
            ", newer than statement " + DecimalFromUnsigned(mine.number) + ", the newest of " +
            options.keysPath +
            ": lists never go back to older statements; publish with the keys file that holds statement " +
            DecimalFromUnsigned(site.number));
        return false;
    }
    // Another statement of the newest number, signed by the root that
    // signed the file's: launchers keep the first of a number they see.
    std::vector<std::string_view> before(keys.chain.lines.begin(), keys.chain.lines.end() - 1);
    for (const std::string& line : current.keyLines) {
        KeyStatement statement;
        if (line == keys.chain.lines.back() || !ParseKeyStatement(line, &statement) ||
            statement.number != mine.number)
            continue;
        before.push_back(line);
        const bool genuine =
            TrustFromStatements(keys.chain.origin, before, VerifyStatementSignature).number == mine.number;
        before.pop_back();
        if (genuine) {
            report->problems.push_back(listPath + ": carries another statement " +
                                       DecimalFromUnsigned(mine.number) + " than " + options.keysPath +
                                       ", also signed by the root: launchers that saw it keep it, so publish "
                                       "with the keys file that "
                                       "made it, or make a newer statement");
            return false;
        }
    }
    return true;
}

// --- The site's history ---------------------------------------------------------------

// One line of releases.log: "<serial> <content digest> <key fingerprint> <version>".
struct PublishedRelease {
    uint64_t serial = 0;
    std::string content; // ContentDigest of its files and launcher
    std::string key;     // KeyFingerprint of the key that signed it
};

std::vector<PublishedRelease> ReadHistory(const std::string& site) {
    std::vector<PublishedRelease> history;
    std::string text, error;
    if (!ReadWholeFile(SiteHistoryPath(site), 16u << 20, &text, &error)) return history;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1),
                     c = b == std::string::npos ? b : line.find(' ', b + 1);
        PublishedRelease r;
        if (c == std::string::npos) continue;
        r.serial = ParseUnsignedDecimal(line.substr(0, a));
        if (r.serial == 0) continue;
        r.content = line.substr(a + 1, b - a - 1);
        r.key = line.substr(b + 1, c - b - 1);
        history.push_back(std::move(r));
    }
    return history;
}

// A digest of what players get: every file's folded path and content, and
// the launcher's content, in one order whatever the list's.
std::string ContentDigest(const Manifest& m) {
    std::vector<std::string> lines;
    for (const ManifestEntry& e : m.files)
        lines.push_back(FoldedPath(ListedPathFromManifestPath(e.path)) + " " + e.hash);
    std::sort(lines.begin(), lines.end());
    std::string all = "launcher " + m.launcherHash + "\n";
    for (const std::string& line : lines)
        all += line + "\n";
    return Sha256Hex(all);
}

// Appends the release just switched to; a failure is only a note (the
// release is live; the next publication then knows less about this one).
void RecordRelease(const std::string& site, const Manifest& m, EVP_PKEY* key, PublishReport* report) {
    const std::string line = DecimalFromUnsigned(m.serial) + " " + ContentDigest(m) + " " +
                             KeyFingerprint(key) + " " + Utf8FromWide(m.version) + "\n";
    const int fd = open(SiteHistoryPath(site).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && WriteAllToFd(fd, line.data(), line.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!ok)
        report->notes.push_back(SiteHistoryPath(site) + ": the release could not be recorded (" +
                                strerror(errno) + ")");
}

// --- What the release changes -------------------------------------------------------------

bool IsTopLevelExecutable(const std::string& path) {
    if (path.find('/') != std::string::npos || path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ".exe";
}

ReleaseChange ChangeFrom(const CurrentList& current, const Manifest& next,
                         const std::vector<PublishedRelease>& history) {
    ReleaseChange change;
    std::map<std::string, const ManifestEntry*> was; // folded path -> the current release's file
    uint64_t wasBytes = 0;
    if (current.trusted)
        for (const ManifestEntry& e : current.manifest.files) {
            was[FoldedPath(ListedPathFromManifestPath(e.path))] = &e;
            wasBytes += e.size;
        }
    std::set<std::string> now;
    for (const ManifestEntry& e : next.files) {
        const std::string path = ListedPathFromManifestPath(e.path), folded = FoldedPath(path);
        now.insert(folded);
        const auto old = was.find(folded);
        if (old == was.end()) {
            ++change.added;
            change.addedBytes += e.size;
            change.largest.emplace_back(e.size, "+ " + path);
        } else if (old->second->hash != e.hash) {
            ++change.changed;
            change.changedBytes += e.size;
            change.largest.emplace_back(e.size, "~ " + path);
        } else {
            ++change.unchanged;
        }
    }
    std::vector<std::string> goneExecutables;
    for (const auto& [folded, e] : was) {
        if (now.contains(folded)) continue;
        const std::string path = ListedPathFromManifestPath(e->path);
        ++change.removed;
        change.removedBytes += e->size;
        change.largest.emplace_back(e->size, "- " + path);
        if (IsTopLevelExecutable(path)) goneExecutables.push_back(path);
    }
    std::sort(change.largest.begin(), change.largest.end(), std::greater<>());
    if (change.largest.size() > 5) change.largest.resize(5);
    if (!current.trusted) return change;

    const std::string serial = "serial " + DecimalFromUnsigned(current.manifest.serial);
    change.launcherDropped = !current.manifest.launcherHash.empty() && next.launcherHash.empty();
    change.sameAsCurrent = change.added == 0 && change.changed == 0 && change.removed == 0 &&
                           current.manifest.launcherHash == next.launcherHash;
    if (!change.sameAsCurrent) {
        const std::string content = ContentDigest(next);
        for (const PublishedRelease& r : history)
            if (r.content == content && r.serial != current.manifest.serial) change.sameAsSerial = r.serial;
    }
    if (change.removed * 4 > was.size() || change.removedBytes * 4 > wasBytes)
        change.warnings.push_back(DecimalFromUnsigned(change.removed) + " of the " +
                                  DecimalFromUnsigned(was.size()) + " files of " + serial + " (" +
                                  MegabytesText(change.removedBytes) +
                                  ") would be removed from every player's "
                                  "game folder: is --game the whole game folder?");
    for (const std::string& path : goneExecutables)
        change.warnings.push_back(path + ", a program at the top of the game folder in " + serial +
                                  ", would be removed from every player's game folder");
    if (change.launcherDropped)
        change.warnings.push_back(serial + " has a launcher line and this release none: launchers would no "
                                           "longer be updated (--launcher FILE keeps the line)");
    if (change.sameAsSerial != 0)
        change.warnings.push_back("these are the files of serial " +
                                  DecimalFromUnsigned(change.sameAsSerial) +
                                  ", an older release: every player would go back to it");
    return change;
}

// --- Serial and remove lines -----------------------------------------------------------

bool ChooseSerial(const PublishOptions& options, const CurrentList& current, const PublishKeys& keys,
                  const std::vector<PublishedRelease>& history, PublishReport* report) {
    std::string listPath = SiteListPath(options.siteFolder);
    EVP_PKEY* key = keys.key.get();
    if (current.present && !current.trusted && keys.keyed) {
        // The keys file says which keys sign now; which one signed the last
        // release does not matter (it may be one a statement dropped).
        if (options.serial == 0) {
            const KeyTrust& trust = keys.chain.trust;
            report->problems.push_back(
                current.distrust + ". Trusted are --key (key " + KeyFingerprint(key) + ")" +
                (keys.legacy ? ", --legacy-key (key " + KeyFingerprint(keys.legacy.get()) + ")"
                             : std::string()) +
                ", the root in force (key " + KeyFingerprint(trust.root) +
                ") and the list keys of statement " + DecimalFromUnsigned(trust.number) + " (" +
                FingerprintsText(trust.listKeys) +
                "). A list signed by a key that a newer statement dropped may be forged by whoever "
                "holds that key: give --serial N (above the site's last serial) to publish without it");
            return false;
        }
        report->notes.push_back(current.distrust + ": the site's serial and remove lines are ignored");
    } else if (current.present && !current.trusted) {
        // Signed by another key, as far as the site's record says: launchers
        // built to trust that key would refuse everything this one signs.
        const std::string mine = KeyFingerprint(key);
        if (!history.empty() && history.back().key != mine && !options.yes) {
            report->problems.push_back(
                listPath + ": serial " + DecimalFromUnsigned(history.back().serial) + " was signed by key " +
                history.back().key + " and --key is key " + mine +
                "; launchers trust the key they were built with, so those that trust key " +
                history.back().key + " would refuse a list signed by key " + mine +
                " and stop updating: sign with the key that signed the site's releases");
            return false;
        }
        if (options.serial == 0) {
            report->problems.push_back(
                current.distrust + ": it does not verify with --key (key " + mine +
                "). If another key signed it, launchers that trust that key would refuse a list signed by "
                "this "
                "one: sign with that key. Only if the list is damaged and the launchers you ship trust key " +
                mine + ", give --serial N (above the site's last serial) to publish without it");
            return false;
        }
        report->notes.push_back(current.distrust + ": the site's serial and remove lines are ignored");
    }
    uint64_t previous = current.trusted ? current.manifest.serial : 0;
    if (options.serial != 0) {
        // Launchers refuse a list below the serial they installed, and one
        // at that serial unless it is the very list they installed: one
        // serial never names two lists.
        if (options.serial <= previous && !options.force) {
            report->problems.push_back("serial " + DecimalFromUnsigned(options.serial) +
                                       (options.serial == previous
                                            ? " is the site's current serial"
                                            : " is below the site's " + DecimalFromUnsigned(previous)) +
                                       "; launchers that installed it would refuse this list (--force to "
                                       "publish anyway)");
            return false;
        }
        if (options.serial <= previous)
            report->notes.push_back("serial forced to " + DecimalFromUnsigned(options.serial) +
                                    ", not above " + DecimalFromUnsigned(previous) +
                                    ": launchers that installed serial " + DecimalFromUnsigned(previous) +
                                    " refuse this list");
        report->serial = options.serial;
        return true;
    }
    if (previous == UINT64_MAX) {
        report->problems.push_back(listPath + ": serial is already the largest possible");
        return false;
    }
    report->serial = previous + 1;
    return true;
}

// Folded folder -> one of `paths` inside it, for every folder of `paths`.
std::map<std::string, std::string> FoldersOf(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> folders;
    for (const std::string& path : paths)
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.emplace(FoldedPath(path.substr(0, slash)), path);
    return folders;
}

// A path that is a file in the current release and a folder in this one, or
// the reverse, is a change that no launcher can apply: the player's file
// stands where the folder must be made (or the folder where the file must
// go), so that download fails, and the remove line that would clear the way
// runs only after every download succeeded. Every later run would fail for
// every player who has the current release. Letter case is ignored, as
// Windows does.
bool CheckFileFolderChanges(const CurrentList& current, const std::vector<GameFile>& files,
                            const LauncherFile& launcher, PublishReport* report) {
    std::vector<std::string> was, now;
    for (const ManifestEntry& entry : current.manifest.files)
        was.push_back(ListedPathFromManifestPath(entry.path));
    for (const GameFile& file : files)
        now.push_back(file.path);
    if (!launcher.place.empty()) now.push_back(launcher.place);
    std::map<std::string, std::string> wasFolders = FoldersOf(was), nowFolders = FoldersOf(now);
    std::string serial = "serial " + DecimalFromUnsigned(current.manifest.serial);
    size_t before = report->problems.size();
    for (const std::string& path : was) {
        auto folder = nowFolders.find(FoldedPath(path));
        if (folder != nowFolders.end())
            report->problems.push_back(path + ": a file in " + serial + ", a folder now (" + folder->second +
                                       "); launchers that have the file cannot make the folder, so every "
                                       "later update would fail for them; give the folder another name");
    }
    for (const std::string& path : now) {
        auto folder = wasFolders.find(FoldedPath(path));
        if (folder != wasFolders.end())
            report->problems.push_back(path + ": a folder in " + serial + " (" + folder->second +
                                       "), a file now; launchers that have the folder cannot put the file "
                                       "there, so every later update would fail for them; give the file "
                                       "another name");
    }
    return report->problems.size() == before;
}

// Paths that the current list shipped or asked to remove and this release
// does not ship. Carrying earlier removals forward lets a player who skipped
// a release still lose the files it dropped. A path that differs from a
// shipped one only in letter case is the same file on Windows, so removing
// it would delete the file just downloaded. Each path meets the rules of a
// new file first: a list signed by an older tool, or by hand, may name what
// no list should, such as the launcher's own launcher.serial.
std::vector<std::wstring> Removals(const CurrentList& current, const std::vector<GameFile>& files,
                                   const LauncherFile& launcher, PublishReport* report) {
    std::set<std::string> shipped, shippedFolders;
    auto ship = [&](const std::string& path) {
        shipped.insert(FoldedPath(path));
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            shippedFolders.insert(FoldedPath(path.substr(0, slash)));
    };
    for (const GameFile& file : files)
        ship(file.path);
    if (!launcher.place.empty()) ship(launcher.place);

    std::set<std::string> candidates;
    for (const ManifestEntry& entry : current.manifest.files)
        candidates.insert(ListedPathFromManifestPath(entry.path));
    for (const std::wstring& path : current.manifest.removals)
        candidates.insert(ListedPathFromManifestPath(path));

    std::vector<std::wstring> removals;
    for (const std::string& path : candidates) {
        std::string folded = FoldedPath(path);
        if (shipped.count(folded)) continue;
        std::string problem = GamePathProblem(path);
        if (!problem.empty()) {
            report->notes.push_back(path + ": " + problem + "; no remove line is carried over for it");
            continue;
        }
        // Only an earlier release's file gets here (the current one's is
        // refused); players who skipped every release since may still have it.
        if (shippedFolders.count(folded))
            report->notes.push_back(
                path + " was a file in an earlier release and is now a folder: players who still "
                       "have the file cannot receive what the folder holds until they delete it");
        std::wstring manifestPath = WideFromUtf8(path);
        std::replace(manifestPath.begin(), manifestPath.end(), L'/', L'\\');
        removals.push_back(std::move(manifestPath));
    }
    return removals;
}

// --- Hashing and storing ----------------------------------------------------------------

struct Content {
    std::string diskPath; // one file holding it
    uint64_t size = 0;
};

// Hashes the files and the launcher with every worker; fills their digests.
// A file that holds a private key is refused from the same reads: PEM lines
// at its start, `key`'s private scalar anywhere (as bytes or in base64 text:
// DER, PEM after any text, OpenSSH), and in a small file any key that parses.
// Some key (the signing key, an old one, another service's) would otherwise
// go out to every player.
bool HashAll(std::vector<GameFile>& files, std::vector<std::string>* hashes, LauncherFile* launcher,
             const PublishKeys& keys, unsigned threads, const PublishOptions& options,
             PublishReport* report) {
    std::vector<const std::string*> paths;
    std::vector<const std::string*> names; // for messages: as listed, or the launcher's own path
    for (const GameFile& file : files) {
        paths.push_back(&file.diskPath);
        names.push_back(&file.path);
    }
    if (!launcher->diskPath.empty()) {
        paths.push_back(&launcher->diskPath);
        names.push_back(&launcher->diskPath);
    }
    std::vector<std::string> digests(paths.size());
    std::vector<uint64_t> sizes(paths.size());
    std::vector<uint64_t> scanSizes(paths.size(), 0);
    for (size_t i = 0; i < files.size(); ++i)
        scanSizes[i] = files[i].size;

    // Largest first, so that no worker is left with a big file at the end.
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return scanSizes[a] > scanSizes[b]; });

    std::mutex problemsLock;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ProcessCpuSeconds();
    uint64_t total = 0;
    for (uint64_t size : scanSizes)
        total += size;
    StepProgress progress(options.progress, "hashing", paths.size(), total, options.progressSeconds);
    // The signing keys' scalars: --key's, and --legacy-key's when it is another.
    struct Secret {
        const char* option;
        std::string scalar;
        ScalarNeedle needle;
    };
    std::vector<Secret> secrets;
    for (const auto& [option, key] :
         {std::pair{"--key", keys.key.get()}, std::pair{"--legacy-key", keys.legacy.get()}}) {
        if (key == nullptr) continue;
        std::string scalar = PrivateScalar(key);
        if (!secrets.empty() && scalar == secrets[0].scalar) continue;
        secrets.push_back({option, scalar, ScalarNeedleFrom(scalar)});
    }
    // Shown every read of a file.
    struct KeyScan {
        std::vector<ScalarSearch> searches; // one per secret
        bool small = true;                  // no larger than kParsedKeyFileBytes so far
        std::string bytes;                  // all of it while it is small
        static void Take(void* context, const char* bytes, size_t size) {
            auto* scan = static_cast<KeyScan*>(context);
            for (ScalarSearch& search : scan->searches)
                SearchForScalar(&search, bytes, size);
            scan->small = scan->small && scan->bytes.size() + size <= kParsedKeyFileBytes;
            if (scan->small) scan->bytes.append(bytes, size);
        }
    };
    RunParallel(order.size(), threads, [&](size_t k) {
        size_t i = order[k];
        std::string error;
        thread_local std::string head;
        thread_local KeyScan scan;
        scan.searches.resize(secrets.size());
        for (size_t j = 0; j < secrets.size(); ++j)
            StartScalarSearch(&secrets[j].needle, &scan.searches[j]);
        scan.small = true;
        scan.bytes.clear();
        const ReadBlockSink sink{KeyScan::Take, &scan};
        const bool hashed = HashFile(*paths[i], &digests[i], &sizes[i], &error, &head, &sink);
        progress.Finished(scanSizes[i]);
        std::string problem;
        HeldPrivateKey held;
        const bool parsed = hashed && scan.small && FindPrivateKey(scan.bytes, &held);
        // The first secret the file holds, and how it was found.
        const Secret* secret = nullptr;
        ScalarFound found = ScalarFound::No;
        for (size_t j = 0; hashed && j < secrets.size() && secret == nullptr; ++j) {
            found = FinishScalarSearch(&scan.searches[j]);
            if (found != ScalarFound::No ||
                (parsed && !secrets[j].scalar.empty() && held.scalar == secrets[j].scalar))
                secret = &secrets[j];
        }
        if (!hashed) {
            problem = error;
        } else if (std::string label = PrivateKeyPemLabel(head); !label.empty()) {
            problem = *names[i] + ": holds a private key (-----BEGIN " + label +
                      "-----); a private key must never be published";
        } else if (secret != nullptr) {
            std::string form = parsed ? held.form : found == ScalarFound::AsBytes ? "binary" : "base64";
            problem = *names[i] + ": holds the private key given to " + secret->option + " (in " + form +
                      " form); a signing key must never be published";
        } else if (parsed) {
            problem = *names[i] + ": holds a private key (in " + held.form +
                      " form); a private key must never be published";
        }
        if (!problem.empty()) {
            std::lock_guard<std::mutex> guard(problemsLock);
            report->problems.push_back(problem);
        }
    });
    report->hashSeconds = SecondsSince(start);
    report->hashCpuSeconds = ProcessCpuSeconds() - cpuStart;
    if (!report->problems.empty()) {
        std::sort(report->problems.begin(), report->problems.end());
        return false;
    }
    for (size_t i = 0; i < paths.size(); ++i)
        report->hashedBytes += sizes[i];
    hashes->assign(digests.begin(), digests.begin() + static_cast<long>(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        files[i].size = sizes[i];
    if (!launcher->diskPath.empty()) {
        launcher->hash = digests.back();
        launcher->size = sizes.back();
    }
    return true;
}

// The launcher is named by its own line only. Listing it as a game file too
// would make the launcher try to overwrite its own running executable
// whenever the two disagree, which fails on every start.
bool SetLauncherApart(std::vector<GameFile>* files, std::vector<std::string>* hashes,
                      const LauncherFile& launcher, PublishReport* report) {
    for (size_t i = 0; i < files->size(); ++i) {
        if ((*files)[i].path != launcher.place) continue;
        if (!launcher.inGameFolder && (*hashes)[i] != launcher.hash) {
            report->problems.push_back(launcher.place + ": the game folder holds another launcher than " +
                                       launcher.diskPath +
                                       "; give that one to --launcher or remove the old copy");
            return false;
        }
        files->erase(files->begin() + static_cast<long>(i));
        hashes->erase(hashes->begin() + static_cast<long>(i));
        return true;
    }
    return true;
}

bool StoreAll(const std::string& site, const std::map<std::string, Content>& contents, unsigned threads,
              bool gzip, const PublishOptions& options, GzSizeTable* gzSizes, PublishReport* report) {
    std::vector<const std::pair<const std::string, Content>*> items;
    uint64_t total = 0;
    for (const auto& item : contents) {
        items.push_back(&item);
        total += item.second.size;
    }
    std::vector<PendingBlob> pending(items.size());
    std::mutex problemsLock;
    auto start = std::chrono::steady_clock::now();
    StepProgress progress(options.progress, "storing", items.size(), total, options.progressSeconds);
    RunParallel(items.size(), threads, [&](size_t i) {
        std::string error;
        const auto& [hash, content] = *items[i];
        const bool stored =
            WriteBlobTemporaries(site, content.diskPath, hash, content.size, gzip, &pending[i], &error);
        progress.Finished(content.size);
        if (!stored) {
            std::lock_guard<std::mutex> guard(problemsLock);
            report->problems.push_back(error);
        }
    });
    std::string error;
    if (report->problems.empty() && !FlushWrites(SiteBlobFolder(site), &error))
        report->problems.push_back(error);
    for (size_t i = 0; i < pending.size() && report->problems.empty(); ++i) {
        if (!PlaceBlob(site, pending[i], &error)) report->problems.push_back(error);
    }
    if (report->problems.empty() && !SyncFolder(SiteBlobFolder(site), &error))
        report->problems.push_back(error);
    report->storeSeconds = SecondsSince(start);
    if (!report->problems.empty()) {
        for (const PendingBlob& blob : pending)
            DiscardBlob(blob);
        std::sort(report->problems.begin(), report->problems.end());
        return false;
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i].blobTemp.empty())
            ++report->blobsWritten;
        else
            ++report->blobsKept;
        if (pending[i].gzSize != 0) (*gzSizes)[pending[i].hash] = pending[i].gzSize;
    }
    return true;
}

// Per content of `next`: the chunks of the file that `current` (the site's
// release, when trusted) had at the same path, where that one was chunked.
std::map<std::string, std::set<ChunkDigest>> PreviousChunks(const std::string& site, const Manifest* current,
                                                            const Manifest& next) {
    std::map<std::string, std::set<ChunkDigest>> previous;
    if (current == nullptr) return previous;
    std::map<std::string, const ManifestEntry*> held; // folded path -> the current release's file
    for (const ManifestEntry& e : current->files)
        held[FoldedPath(ListedPathFromManifestPath(e.path))] = &e;
    for (const ManifestEntry& e : next.files) {
        const auto old = held.find(FoldedPath(ListedPathFromManifestPath(e.path)));
        if (old == held.end() || old->second->hash == e.hash) continue;
        const auto ref = current->chunkIndexes.find(old->second->hash);
        ChunkIndex was;
        if (ref == current->chunkIndexes.end() ||
            !ReadSiteChunkIndex(site, ref->second, old->second->size, &was))
            continue;
        std::set<ChunkDigest>& digests = previous[e.hash];
        for (const ChunkEntry& c : was.chunks)
            digests.insert(c.digest);
    }
    return previous;
}

// Chunks and indexes of every content of at least kChunkedFileBytes, placed
// after one flush; fills the list's "chunks" lines.
bool StoreChunksAll(const std::string& site, const std::map<std::string, Content>& contents, unsigned threads,
                    bool gzip, const Manifest* current, const Manifest& next, const PublishOptions& options,
                    ChunkIndexTable* indexes, PublishReport* report) {
    std::vector<const std::pair<const std::string, Content>*> items;
    uint64_t total = 0;
    for (const auto& item : contents)
        if (item.second.size >= kChunkedFileBytes) {
            items.push_back(&item);
            total += item.second.size;
        }
    const std::map<std::string, std::set<ChunkDigest>> previous = PreviousChunks(site, current, next);
    std::vector<PendingChunks> pending(items.size());
    std::mutex problemsLock;
    auto start = std::chrono::steady_clock::now();
    StepProgress progress(options.progress, "cutting into chunks", items.size(), total,
                          options.progressSeconds);
    RunParallel(items.size(), threads, [&](size_t i) {
        std::string error;
        const auto& [hash, content] = *items[i];
        const auto was = previous.find(hash);
        const bool deflate = !gzip || next.gzSizes.contains(hash); // not tried, or it paid
        const bool cut =
            WriteChunkTemporaries(site, content.diskPath, hash, content.size, deflate,
                                  was == previous.end() ? nullptr : &was->second, &pending[i], &error);
        progress.Finished(content.size);
        if (!cut) {
            std::lock_guard<std::mutex> guard(problemsLock);
            report->problems.push_back(error);
        }
    });
    std::string error;
    if (report->problems.empty() && !FlushWrites(SiteChunkFolder(site), &error))
        report->problems.push_back(error);
    for (size_t i = 0; i < pending.size() && report->problems.empty(); ++i)
        if (!PlaceChunks(pending[i], &error)) report->problems.push_back(error);
    for (const std::string& folder : {SiteChunkFolder(site), SitePieceFolder(site), SiteIndexFolder(site)})
        if (report->problems.empty() && !SyncFolder(folder, &error)) report->problems.push_back(error);
    report->storeSeconds += SecondsSince(start);
    if (!report->problems.empty()) {
        for (const PendingChunks& p : pending)
            DiscardChunks(p);
        std::sort(report->problems.begin(), report->problems.end());
        return false;
    }
    for (const PendingChunks& p : pending) {
        (*indexes)[p.fileHash] = p.index;
        ++report->chunkedFiles;
        report->chunksWritten += p.chunksWritten;
        report->chunksKept += p.chunks - p.chunksWritten;
        report->chunkBytes += p.storedBytes;
    }
    return true;
}

// What a launcher holding `current` fetches to reach `next`, from the
// site's indexes alone.
PatchCost CostOfPatch(const std::string& site, const Manifest& current, const Manifest& next) {
    PatchCost cost;
    cost.known = true;
    cost.previousSerial = current.serial;
    std::map<std::string, const ManifestEntry*> held; // folded path -> the current release's file
    for (const ManifestEntry& e : current.files)
        held[FoldedPath(ListedPathFromManifestPath(e.path))] = &e;
    for (const ManifestEntry& e : next.files) {
        const auto old = held.find(FoldedPath(ListedPathFromManifestPath(e.path)));
        if (old != held.end() && old->second->hash == e.hash) continue;
        const auto gz = next.gzSizes.find(e.hash);
        const uint64_t whole = gz != next.gzSizes.end() ? gz->second : e.size;
        cost.wholeBytes += whole;
        uint64_t bytes = whole, requests = 1;
        const auto newRef = next.chunkIndexes.find(e.hash);
        const auto oldRef =
            old == held.end() ? current.chunkIndexes.end() : current.chunkIndexes.find(old->second->hash);
        ChunkIndex was, now;
        if (newRef != next.chunkIndexes.end() && oldRef != current.chunkIndexes.end() &&
            (ReadSitePieces(site, old->second->hash, old->second->size, &was) ||
             ReadSiteChunkIndex(site, oldRef->second, old->second->size, &was)) &&
            ReadSiteChunkIndex(site, newRef->second, e.size, &now)) {
            // As the launcher plans it: chunks held by the old copy are
            // copied; of the others, each once, the pieces that differ or
            // the stored chunk, whichever is smaller.
            std::set<ChunkDigest> have, used;
            for (const ChunkEntry& c : was.chunks)
                have.insert(c.digest);
            for (const ChunkEntry& c : now.chunks)
                used.insert(c.digest);
            std::vector<HeldPiece> pieces;
            for (const ChunkEntry& c : was.chunks) {
                if (used.contains(c.digest)) continue;
                uint64_t at = c.offset;
                for (uint32_t k = 0; k < c.pieceCount; ++k) {
                    const ChunkPiece& p = was.pieces[c.firstPiece + k];
                    pieces.push_back({p.hash, p.size, at});
                    at += p.size;
                }
            }
            std::sort(pieces.begin(), pieces.end());
            uint64_t patch = newRef->second.size, patchRequests = 1;
            for (const ChunkEntry& c : now.chunks) {
                if (!have.insert(c.digest).second) continue;
                PieceRoute route;
                const bool byPieces = RoutePieces(now, c, pieces, &route);
                patch += byPieces ? route.fetchBytes : c.storedSize;
                patchRequests += byPieces ? route.ranges : 1;
            }
            if (static_cast<double>(patch) <= kPatchWorthShare * static_cast<double>(whole)) {
                bytes = patch;
                requests = patchRequests;
                ++cost.patchedFiles;
            }
        }
        cost.bytes += bytes;
        cost.requests += requests;
    }
    if (!next.launcherHash.empty() && next.launcherHash != current.launcherHash) {
        cost.bytes += next.launcherSize;
        cost.wholeBytes += next.launcherSize;
        ++cost.requests;
    }
    return cost;
}

// --- The switch ------------------------------------------------------------------------

bool SameManifest(const Manifest& a, const Manifest& b) {
    if (a.version != b.version || a.serial != b.serial || a.launcherHash != b.launcherHash ||
        a.launcherSize != b.launcherSize || a.removals != b.removals || a.gzSizes != b.gzSizes ||
        a.files.size() != b.files.size() || a.chunkIndexes.size() != b.chunkIndexes.size())
        return false;
    for (size_t i = 0; i < a.files.size(); ++i) {
        if (a.files[i].hash != b.files[i].hash || a.files[i].size != b.files[i].size ||
            a.files[i].path != b.files[i].path)
            return false;
    }
    for (const auto& [hash, ref] : a.chunkIndexes) {
        const auto other = b.chunkIndexes.find(hash);
        if (other == b.chunkIndexes.end() || other->second.hash != ref.hash || other->second.size != ref.size)
            return false;
    }
    return true;
}

// Writes `signature` as `path` in the signatures folder (signatures/<digest
// of the list>, or its .online), flushed, through a temporary name as blobs
// are stored. The name is only ever given that list's signature, so a cache
// may keep it for a year.
bool WriteNamedSignature(const std::string& site, const std::string& path, const std::string& signature,
                         std::string* error) {
    const std::string folder = SiteSignatureFolder(site), temporary = TemporaryPathIn(folder);
    if (WriteDurably(temporary, signature, error) && RenameOver(temporary, path, error) &&
        SyncFolder(folder, error))
        return true;
    unlink(temporary.c_str());
    return false;
}

// The served list's signature under its list's name, when a tool that
// wrote none published it. Launchers that hold that list for a while after
// this publication (a cache kept it, and the new manifest.sig beside it)
// ask for it. Only a pair that verifies is named: no name may ever hold
// another list's signature. (A list with key statements had its .online
// signature written with it: no tool published one without.)
bool NameServedSignature(const std::string& site, const std::vector<EVP_PKEY*>& trusted, std::string* error) {
    std::string list, signature, unread;
    if (!ReadWholeFile(SiteListPath(site), kMaxFileListBytes, &list, &unread) ||
        !ReadWholeFile(SiteSignaturePath(site), kRawSignatureSize, &signature, &unread) ||
        Exists(SiteNamedSignaturePath(site, Sha256Hex(list))) || !SignedUnderAny(list, signature, trusted))
        return true;
    return WriteNamedSignature(site, SiteNamedSignaturePath(site, Sha256Hex(list)), signature, error);
}

// The signature goes first (see publish.h), then manifest.txt.gz, then
// manifest.txt. Before any of them, it is stored under the list's name, and
// so is `online` (a list with key statements: its online key's signature)
// as <digest>.online: once a launcher can get the new list, it can get the
// signature it checks, named after it. nginx sends the .gz instead of the
// list to a client that accepts gzip, so the .gz is a second copy of the
// list: switched before the list, it is never older than the list,
// whichever encoding a client gets.
// A crash after the signature leaves both waiting as .tmp files for
// FinishInterruptedSwitch. Without gzip forms the old .gz is deleted before
// anything switches; nginx would otherwise go on sending the old list to
// every client that accepts gzip.
bool SwitchRelease(const std::string& site, const std::string& list, const std::string& signature,
                   const std::string& online, const std::vector<EVP_PKEY*>& trusted, bool gzip,
                   PublishStop stopAt, PublishReport* report) {
    std::string error;
    std::string listPath = SiteListPath(site), gzPath = SiteListGzPath(site),
                signaturePath = SiteSignaturePath(site);
    if (stopAt == PublishStop::AfterBlobs) {
        report->problems.push_back("stopped after the blobs, as asked");
        return false;
    }
    const std::string digest = Sha256Hex(list);
    bool ok = NameServedSignature(site, trusted, &error) &&
              (online.empty() ||
               WriteNamedSignature(site, SiteOnlineSignaturePath(site, digest), online, &error)) &&
              WriteNamedSignature(site, SiteNamedSignaturePath(site, digest), signature, &error) &&
              WriteDurably(PendingPath(signaturePath), signature, &error) &&
              WriteDurably(PendingPath(listPath), list, &error) &&
              (!gzip || WriteDurably(PendingPath(gzPath), GzipBytes(list), &error)) &&
              StampNewerThan(PendingPath(signaturePath), signaturePath, &error) &&
              StampNewerThan(PendingPath(listPath), listPath, &error) &&
              (!gzip || StampNewerThan(PendingPath(gzPath), gzPath, &error));
    if (ok && !gzip && unlink(gzPath.c_str()) != 0 && errno != ENOENT) {
        error = gzPath + ": cannot be deleted (" + std::string(strerror(errno)) + ")";
        ok = false;
    }
    ok = ok && RenameOver(PendingPath(signaturePath), signaturePath, &error);
    if (ok && stopAt == PublishStop::AfterSignature) {
        report->problems.push_back("stopped between manifest.sig and manifest.txt, as asked");
        return false;
    }
    ok = ok && (!gzip || RenameOver(PendingPath(gzPath), gzPath, &error)) &&
         RenameOver(PendingPath(listPath), listPath, &error) && SyncFolder(site, &error);
    if (!ok) report->problems.push_back(error);
    return ok;
}

} // namespace

bool PublishRelease(const PublishOptions& options, PublishReport* report) {
    *report = PublishReport{};
    report->threads = WorkerCount(options.threads);
    const std::string& site = options.siteFolder;

    CheckVersion(options.version, report);
    PublishKeys keys;
    std::string error;
    LoadPublishKeys(options, &keys, report);
    std::vector<GameFile> files;
    LauncherFile launcher;
    if (!report->problems.empty() || !GatherFiles(options, &files, &launcher, report)) return false;
    EVP_PKEY* key = keys.key.get();

    SiteLock lock;
    CurrentList current;
    if (!OpenSite(options, keys, &lock, &current, report)) return false;
    if (!current.present && !options.newSite && !options.dryRun) {
        report->problems.push_back(site + ": holds no release; give --new-site to start a new site there (a "
                                          "mistyped --site starts a site that no launcher asks)");
        return false;
    }
    if (!CheckSiteStatements(options, keys, current, report)) return false;
    const std::vector<PublishedRelease> history = ReadHistory(site);
    if (!ChooseSerial(options, current, keys, history, report)) return false;
    if (current.trusted && !CheckFileFolderChanges(current, files, launcher, report)) return false;

    std::vector<std::string> hashes;
    if (!HashAll(files, &hashes, &launcher, keys, report->threads, options, report)) return false;
    if (!launcher.diskPath.empty() && !SetLauncherApart(&files, &hashes, launcher, report)) return false;

    Manifest manifest;
    manifest.version = WideFromUtf8(options.version);
    manifest.serial = report->serial;
    manifest.expires = static_cast<uint64_t>(std::time(nullptr)) + options.expiresInDays * 24 * 60 * 60;
    for (const std::string& mirror : options.mirrors) {
        std::wstring url;
        MirrorUrlFrom(mirror, &url); // checked with the options
        manifest.mirrors.push_back(url);
    }
    manifest.launcherHash = launcher.hash;
    manifest.launcherSize = launcher.size;
    std::map<std::string, Content> contents;
    for (size_t i = 0; i < files.size(); ++i) {
        std::wstring path = WideFromUtf8(files[i].path);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        manifest.files.push_back(ManifestEntry{hashes[i], files[i].size, std::move(path)});
        contents.emplace(hashes[i], Content{files[i].diskPath, files[i].size});
        report->bytes += files[i].size;
    }
    if (!launcher.hash.empty()) contents.emplace(launcher.hash, Content{launcher.diskPath, launcher.size});
    if (options.removals && current.trusted) manifest.removals = Removals(current, files, launcher, report);

    report->change = ChangeFrom(current, manifest, history);
    // New statements are news however few the files that change: after a
    // leak, the statement that drops the key goes out at once.
    const std::vector<std::string> keyLines = keys.keyed ? keys.chain.lines : std::vector<std::string>();
    if (current.trusted && current.keyLines != keyLines) report->change.sameAsCurrent = false;
    if (options.say) {
        for (const std::string& line :
             ReleaseChangeText(report->change, current.trusted ? current.manifest.serial : 0))
            options.say(line);
        if (keys.keyed)
            options.say(
                "key statements: the list carries statement " + DecimalFromUnsigned(keys.chain.trust.number) +
                " (root " + KeyFingerprint(keys.chain.trust.root) + ", list keys " +
                FingerprintsText(keys.chain.trust.listKeys) + "); signatures/<digest>.online by --key (key " +
                KeyFingerprint(key) + "), manifest.sig by " +
                (keys.legacy ? "--legacy-key (key " + KeyFingerprint(keys.legacy.get()) + ")"
                             : "--key (key " + KeyFingerprint(key) + ")"));
    }
    if (report->change.sameAsCurrent && !options.yes) {
        if (options.say)
            options.say("nothing changed since serial " + DecimalFromUnsigned(current.manifest.serial) +
                        ": nothing was published");
        report->wroteNothing = true;
        return true;
    }
    if (options.dryRun) {
        if (options.say) {
            if (current.trusted)
                options.say("players on serial " + DecimalFromUnsigned(current.manifest.serial) +
                            " download at most " +
                            MegabytesText(report->change.addedBytes + report->change.changedBytes) +
                            " (the added and changed files whole; publishing prices the patch by chunks)");
            for (const std::string& warning : report->change.warnings)
                options.say("would refuse without --yes: " + warning);
            options.say("dry run: nothing was written");
        }
        report->wroteNothing = true;
        return true;
    }
    if (!options.yes && !report->change.warnings.empty()) {
        for (const std::string& warning : report->change.warnings)
            report->problems.push_back(warning + " (give --yes if that is meant)");
        return false;
    }

    if (lock.fd < 0) {
        if (!MakeSiteFolders(site, &error) || !LockSite(site, &lock.fd, &error)) {
            report->problems.push_back(error);
            return false;
        }
        if (Exists(SiteListPath(site))) {
            report->problems.push_back(site +
                                       ": another publication created this site meanwhile; publish again");
            return false;
        }
    } else if (!MakeSiteFolders(site, &error)) {
        report->problems.push_back(error);
        return false;
    }
    if (!StoreAll(site, contents, report->threads, options.gzip, options, &manifest.gzSizes, report))
        return false;
    // The launcher replaces itself from its whole blob.
    std::map<std::string, Content> chunked = contents;
    if (!launcher.hash.empty() &&
        std::none_of(manifest.files.begin(), manifest.files.end(),
                     [&](const ManifestEntry& e) { return e.hash == launcher.hash; }))
        chunked.erase(launcher.hash);
    if (options.chunks && !StoreChunksAll(site, chunked, report->threads, options.gzip,
                                          current.trusted ? &current.manifest : nullptr, manifest, options,
                                          &manifest.chunkIndexes, report))
        return false;
    if (current.trusted) {
        report->patch = CostOfPatch(site, current.manifest, manifest);
        if (options.say) options.say(PatchCostText(report->patch));
    }

    std::string list = ManifestTextFromManifest(manifest, keyLines);
    Manifest readBack;
    std::vector<std::string> keyLinesBack;
    for (std::string_view line : KeyStatementLines(list))
        keyLinesBack.emplace_back(line);
    if (!ParseManifest(list, &readBack) || !SameManifest(manifest, readBack) || keyLinesBack != keyLines) {
        report->problems.push_back("the new file list does not read back as written; nothing was switched");
        return false;
    }
    if (list.size() > kMaxFileListBytes) {
        report->problems.push_back("the file list would be " + DecimalFromUnsigned(list.size()) +
                                   " bytes; the launcher refuses lists above 64 MiB");
        return false;
    }
    // manifest.sig's, and with statements the online key's.
    std::string signature, online;
    if (!SignList(list, keys.ListSigner(), &signature, &error) ||
        (keys.keyed && !SignList(list, key, &online, &error))) {
        report->problems.push_back(error);
        return false;
    }
    if (!VerifyListSignature(list, signature, keys.ListSigner()) ||
        (keys.keyed && !VerifyListSignature(list, online, key))) {
        report->problems.push_back("the new signature does not verify; nothing was switched");
        return false;
    }
    if (!SwitchRelease(site, list, signature, online, keys.trusted, options.gzip, options.stopAt, report))
        return false;
    RecordRelease(site, manifest, key, report);
    report->statement = keys.keyed ? keys.chain.trust.number : 0;

    report->files = manifest.files.size();
    report->gzLines = manifest.gzSizes.size();
    report->removals = manifest.removals.size();
    return true;
}

std::vector<std::string> ReleaseChangeText(const ReleaseChange& change, uint64_t currentSerial) {
    std::vector<std::string> lines;
    lines.push_back((currentSerial ? "against serial " + DecimalFromUnsigned(currentSerial) + ": "
                                   : std::string("a new site: ")) +
                    DecimalFromUnsigned(change.added) + " files added (" + MegabytesText(change.addedBytes) +
                    "), " + DecimalFromUnsigned(change.changed) + " changed (" +
                    MegabytesText(change.changedBytes) + "), " + DecimalFromUnsigned(change.removed) +
                    " removed (" + MegabytesText(change.removedBytes) + "), " +
                    DecimalFromUnsigned(change.unchanged) + " unchanged");
    for (const auto& [size, path] : change.largest)
        lines.push_back("  " + path + " (" + MegabytesText(size) + ")");
    return lines;
}

std::string PatchCostText(const PatchCost& cost) {
    return "a player with serial " + DecimalFromUnsigned(cost.previousSerial) + " fetches " +
           MegabytesText(cost.bytes) + " in " + DecimalFromUnsigned(cost.requests) + " requests (" +
           DecimalFromUnsigned(cost.patchedFiles) + " files by chunks; " + MegabytesText(cost.wholeBytes) +
           " whole)";
}
