// Signature and anti-rollback checks of the file list; see manifest_check.h.
#include "update/manifest_check.h"

#include "build_config.h"
#include "core/chunk_index.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "core/user_data.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/system.h"
#include "update/chunk_patch.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {
// Two 32-byte numbers, r then s. VerifyEcdsaP256 gets a bare pointer with no length, so this size
// is checked before the call.
constexpr size_t kSignatureSize = 64;
// A 64-bit serial has at most 20 decimal digits, so this holds whatever CheckAndRecordSerial
// writes.
constexpr size_t kSerialFileLimit = 31;
constexpr size_t kListsCfgLimit = 64 * 1024;

// The lines of `text` that end with LF; a cut last line is dropped.
std::vector<std::string_view> WholeLines(std::string_view text) {
    // The views point into `text`, so the caller's buffer must outlive them. "a\nb\nc" gives "a"
    // and "b": an unfinished line could hold a shortened folder name.
    std::vector<std::string_view> lines;
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        lines.push_back(text.substr(0, end));
    return lines;
}

// The folder part of a lists.cfg line, or empty when the line is not one.
std::string_view FolderOfLine(std::string_view line, ListFloor* floor) {
    // The first two spaces split the line and the rest is the folder, so folder names may hold
    // spaces: "12 - C:\My Games\" gives serial 12, no digest and "C:\My Games\".
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // A line that starts with a space has an empty serial, which the digit test below would let
    // through.
    if (second == std::string_view::npos || first == 0) return {};
    const std::string_view serial = line.substr(0, first),
                           digest = line.substr(first + 1, second - first - 1);
    if (serial.find_first_not_of("0123456789") != std::string_view::npos) return {};
    floor->serial = ParseUnsignedDecimal(serial);
    floor->listDigest = digest == "-" ? std::string() : std::string(digest);
    return line.substr(second + 1);
}

// Letters outside ASCII must match exactly, and so must the closing backslash.
bool SameFolder(std::string_view recorded, const std::wstring& gameFolder) {
    return EqualsIgnoreCaseAscii(WideFromUtf8(recorded), gameFolder);
}

// Reads the game folder's record and the user data folder's; false when one
// is there but cannot be read.
bool ReadFloors(const std::wstring& serialPath, const std::wstring& listsPath, const std::wstring& gameFolder,
                uint64_t* folderSerial, ListFloor* userFloor, std::string* listsCfg) {
    // A record that does not exist leaves its output as the caller set it, at zero. When a read
    // fails, GetFileInfo tells a missing file, which is normal on a first run, from one that is
    // there.
    std::string bytes;
    plat::FileInfo info;
    if (ReadFilePrefix(serialPath, kSerialFileLimit, &bytes))
        *folderSerial = SerialFromBytes(bytes);
    else if (plat::GetFileInfo(serialPath, &info))
        return false; // there, but locked, a folder, or failing
    // With no user data folder, the record in the game folder is the sole floor.
    if (listsPath.empty()) return true;
    // The raw text goes back to the caller as well, because WithFloor needs the other folders'
    // lines to rewrite the file.
    if (ReadWholeFile(listsPath, kListsCfgLimit, listsCfg))
        *userFloor = FloorForFolder(*listsCfg, gameFolder);
    else if (plat::GetFileInfo(listsPath, &info))
        return false;
    return true;
}
} // namespace

ListFloor FloorForFolder(std::string_view listsCfg, const std::wstring& gameFolder) {
    ListFloor found;
    for (std::string_view line : WholeLines(listsCfg)) {
        ListFloor floor;
        const std::string_view folder = FolderOfLine(line, &floor);
        if (!folder.empty() && SameFolder(folder, gameFolder)) found = floor; // the last one counts
    }
    return found;
}

// Lines that cannot be parsed are dropped along with this folder's old ones, so each rewrite
// leaves one line for this folder.
std::string WithFloor(std::string_view listsCfg, const std::wstring& gameFolder, const ListFloor& floor) {
    std::vector<std::string_view> kept;
    for (std::string_view line : WholeLines(listsCfg)) {
        ListFloor other;
        const std::string_view folder = FolderOfLine(line, &other);
        if (!folder.empty() && !SameFolder(folder, gameFolder)) kept.push_back(line);
    }
    // Leaves room for the line added below: with 70 kept lines and a maximum of 64, skip is 7, so
    // 63 old lines and the new one remain. Since a recorded folder moves to the end, the lines
    // skipped are those recorded longest ago.
    const size_t skip = kept.size() >= kMaxListFloors ? kept.size() - (kMaxListFloors - 1) : 0;
    std::string text;
    for (size_t i = skip; i < kept.size(); ++i)
        text.append(kept[i]).push_back('\n');
    // The dash keeps the three-field shape when no digest is known; FolderOfLine turns it back
    // into an empty string.
    text += DecimalFromUnsigned(floor.serial) + " " + (floor.listDigest.empty() ? "-" : floor.listDigest) +
            " " + Utf8FromWide(gameFolder) + "\n";
    return text;
}

bool VerifyFileListSignature(std::string_view list, std::string_view signature,
                             const uint8_t publicKeyBlob[72]) {
    if (signature.size() != kSignatureSize) return false;
    plat::HashHandle hash = plat::Sha256Begin();
    if (!hash) return false;
    uint8_t digest[32];
    // The list stays far below 4 GiB (kMaxFileListBytes).
    bool hashed = plat::Sha256Add(hash, list.data(), static_cast<uint32_t>(list.size()));
    // Sha256Finish stands first in the test so that it runs even when adding the data failed, and
    // the hash begun above is ended either way.
    if (!plat::Sha256Finish(hash, digest) || !hashed) return false;
    return plat::VerifyEcdsaP256(publicKeyBlob, digest, reinterpret_cast<const uint8_t*>(signature.data()));
}

bool VerifyFileListSignature(std::string_view list, std::string_view signature) {
    return VerifyFileListSignature(list, signature, kSigningKeyBlob);
}

bool VerifyFileListSignature(std::string_view list, std::string_view signature, const KeyTrust& trust) {
    // One matching key is enough; with no list keys at all the signature is refused.
    for (const PublicPoint& key : trust.listKeys)
        if (VerifyFileListSignature(list, signature, KeyBlobFromPoint(key).data())) return true;
    return false;
}

namespace {
constexpr size_t kKeysCfgLimit = 64 * 1024;

// An empty result means there is nowhere to remember statements: TrustForList then works from the
// built-in key and the list alone, and RememberKeyStatements does nothing.
std::wstring KeysCfgPath(const std::wstring& gameFolder) {
    const std::wstring userFolder = ResolveUserDataFolder(gameFolder);
    return userFolder.empty() ? std::wstring() : userFolder + L"\\keys.cfg";
}

// The callback TrustFromStatements uses to check a statement: it is signed the same way as a list,
// over the SHA-256 of its text.
bool VerifyStatementSignature(const PublicPoint& key, std::string_view message,
                              const RawSignature& signature) {
    return VerifyFileListSignature(message,
                                   std::string_view(reinterpret_cast<const char*>(signature.data()), 64),
                                   KeyBlobFromPoint(key).data());
}

std::wstring StatementRefusalText(StatementRefusal why) {
    switch (why) {
    case StatementRefusal::Malformed:
        return L"ligne illisible";
    case StatementRefusal::NotByRoot:
        return L"non sign\u00E9e par la cl\u00E9 racine en vigueur";
    case StatementRefusal::NotByNewRoot:
        return L"non sign\u00E9e par la nouvelle cl\u00E9 racine";
    }
    return {};
}
} // namespace

// Nothing is saved here; keys.cfg changes when the caller hands the result to
// RememberKeyStatements. `lines` holds views into both `remembered` and `list`, remembered
// statements first.
bool TrustForList(std::string_view list, const std::wstring& gameFolder, KeyTrust* trust) {
    const std::wstring keysPath = KeysCfgPath(gameFolder);
    std::string remembered;
    plat::FileInfo info;
    if (!keysPath.empty() && !ReadWholeFile(keysPath, kKeysCfgLimit, &remembered) &&
        plat::GetFileInfo(keysPath, &info))
        return false; // there, but locked, a folder, too long or failing
    std::vector<std::string_view> lines = KeyStatementLines(remembered);
    // Marks where the remembered lines end, so that the trust from them alone can be worked out
    // again below and compared with the full result.
    const size_t rememberedCount = lines.size();
    for (std::string_view line : KeyStatementLines(list))
        lines.push_back(line);
    *trust = TrustFromStatements(PointFromKeyBlob(kSigningKeyBlob), lines, VerifyStatementSignature);
    // What keys.cfg held was accepted once; a line of it that no longer
    // follows (the launcher now trusts another root) is not news.
    const KeyTrust before =
        TrustFromStatements(PointFromKeyBlob(kSigningKeyBlob),
                            std::vector<std::string_view>(lines.begin(), lines.begin() + rememberedCount),
                            VerifyStatementSignature);
    for (const RefusedStatement& refused : trust->refused) {
        // With statement 3 already in force, a refused number 2 is passed over and a refused
        // number 4 is logged. Number 0 cannot be compared, so it is logged every time.
        if (refused.number != 0 && refused.number <= before.number) continue;
        WriteLog(L"d\u00E9claration de cl\u00E9s " +
                 (refused.number ? std::to_wstring(refused.number) + L" " : std::wstring()) +
                 L"refus\u00E9e : " + StatementRefusalText(refused.why));
    }
    // True when the list itself moved the trust forward, so a later run with the same statements
    // remembered does not log them again.
    if (trust->number > before.number) {
        std::wstring keys;
        for (const PublicPoint& key : trust->listKeys)
            keys +=
                (keys.empty() ? std::wstring() : std::wstring(L", ")) + WideFromAscii(KeyFingerprint(key));
        WriteLog(L"d\u00E9claration de cl\u00E9s " + std::to_wstring(trust->number) +
                 L" lue : cl\u00E9s de liste " + keys +
                 (trust->root == before.root
                      ? L""
                      : L", nouvelle cl\u00E9 racine " + WideFromAscii(KeyFingerprint(trust->root))));
    }
    return true;
}

// The file is replaced by the whole chain, not appended to, so lines outside the chain disappear
// from it.
void RememberKeyStatements(const KeyTrust& trust, const std::wstring& gameFolder) {
    const std::wstring keysPath = KeysCfgPath(gameFolder);
    if (keysPath.empty() || trust.number == 0) return;
    std::string text;
    for (const std::string& line : trust.chain)
        text += line + "\n";
    std::string remembered;
    if (ReadWholeFile(keysPath, kKeysCfgLimit, &remembered) && remembered == text) return;
    if (!ReplaceFileSafely(keysPath, text))
        WriteLog(L"d\u00E9claration de cl\u00E9s non enregistr\u00E9e dans keys.cfg");
}

std::string KeyFingerprint(const PublicPoint& point) {
    return ListDigest(HexFromPoint(point)).substr(0, 16);
}

// Callers must allow for the empty result: CheckAndRecordSerial takes it as an unknown digest, and
// KeyFingerprint returns an empty name.
std::string ListDigest(std::string_view list) {
    ChunkDigest digest;
    return DigestOf(list.data(), list.size(), &digest) ? HexFromChunkDigest(digest) : std::string();
}

// `now > expires` must come before the subtraction, which is unsigned and would wrap to a huge
// value. With expires 1000000, a clock at 1086400 still passes and 1086401 is too late. The value
// 1 that the parser gives a malformed line is thus long past on a normal clock.
bool ListExpired(uint64_t expires, uint64_t now) {
    return expires != 0 && now > expires && now - expires > kExpiryMarginSeconds;
}

uint64_t UnixTimeNow() {
    constexpr uint64_t kFrom1601To1970 = 11644473600ull;
    // The system time counts 100-nanosecond steps from 1601. A clock set before 1970 gives 0
    // instead of wrapping around.
    const uint64_t seconds = plat::SystemTimeNow() / 10000000;
    return seconds > kFrom1601To1970 ? seconds - kFrom1601To1970 : 0;
}

std::wstring UtcDateText(uint64_t seconds) {
    // Days to the civil date (proleptic Gregorian), as in Howard Hinnant's
    // days_from_civil inverse.
    const int64_t z = static_cast<int64_t>(seconds / 86400) + 719468;
    // An era is 400 years, or 146097 days, counted from 1 March of year 0. For 2027-01-13, day
    // 20831 since 1970, z is 740299, era 5 and doe 9814.
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: (9814 - 6) / 365 gives year 26 of the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years start in March here, which puts the leap day last, where it shifts no other month. In
    // the example doy is 318.
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months run from March as 0, and each five of them span 153 days. Here mp is 10, which gives
    // day 13 and month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 26 + 2000 + 1 is 2027.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    wchar_t text[16];
    std::swprintf(text, 16, L"%04lld-%02lld-%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day));
    return text;
}

uint64_t SerialFromBytes(std::string_view bytes) {
    return ParseUnsignedDecimal(bytes);
}

SerialCheck CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder,
                                 std::string_view listDigest, uint64_t* before) {
    // The name is appended directly, so `gameFolder` must end with a backslash; the user data
    // folder gets its own below.
    const std::wstring serialPath = gameFolder + L"launcher.serial";
    const std::wstring userFolder = ResolveUserDataFolder(gameFolder);
    const std::wstring listsPath = userFolder.empty() ? std::wstring() : userFolder + L"\\lists.cfg";
    uint64_t folderSerial = 0;
    ListFloor userFloor;
    std::string listsCfg;
    if (!ReadFloors(serialPath, listsPath, gameFolder, &folderSerial, &userFloor, &listsCfg))
        return SerialCheck::Unreadable;
    // Deleting or lowering one record does not lower the floor while the other stands: 7 in
    // launcher.serial and 9 in lists.cfg give 9.
    const uint64_t installed = std::max(folderSerial, userFloor.serial);
    if (before) *before = installed;
    if (manifest.serial < installed) return SerialCheck::Older;
    // The digest belongs to the serial in lists.cfg, so it is compared when the list has that very
    // serial, not the higher of the two.
    if (manifest.serial == userFloor.serial && !userFloor.listDigest.empty() && !listDigest.empty() &&
        userFloor.listDigest != listDigest)
        return SerialCheck::OtherSameSerial;

    // Writing starts here, after every refusal, so a refused list leaves both records as they
    // were. A missing or lagging launcher.serial is brought up to date even when lists.cfg already
    // has this serial.
    if (folderSerial != manifest.serial &&
        !ReplaceFileSafely(serialPath, DecimalFromUnsigned(manifest.serial)))
        WriteLog(L"num\u00E9ro de liste non enregistr\u00E9 dans launcher.serial");
    const ListFloor accepted{manifest.serial,
                             std::string(listDigest.empty() ? userFloor.listDigest : listDigest)};
    // Running again with the same list finds both values unchanged and leaves lists.cfg alone.
    const bool recorded = userFloor.serial == accepted.serial && userFloor.listDigest == accepted.listDigest;
    if (!listsPath.empty() && !recorded &&
        !ReplaceFileSafely(listsPath, WithFloor(listsCfg, gameFolder, accepted)))
        WriteLog(L"num\u00E9ro de liste non enregistr\u00E9 dans lists.cfg");
    return SerialCheck::Accepted;
}
