// Fetching the file list and keeping the last accepted one; see list_fetch.h.
#include "update/list_fetch.h"

#include "core/file_util.h"
#include "core/text.h"
#include "update/http_client.h"
#include "update/key_statements.h"
#include "update/manifest_check.h"

#include <algorithm>

namespace {

struct CappedBuffer {
    std::string* bytes;
    bool overflowed = false;
};

bool AppendCapped(void* context, const void* data, uint32_t size) {
    auto* buffer = static_cast<CappedBuffer*>(context);
    const size_t room = kMaxSignatureBytes + 1 - buffer->bytes->size();
    buffer->bytes->append(static_cast<const char*>(data), std::min<size_t>(size, room));
    buffer->overflowed = buffer->bytes->size() > kMaxSignatureBytes;
    return !buffer->overflowed;
}

// A signature into memory, capped: an over-long one is kept as far as read
// (it then fails verification) and is no failure to reach the server.
bool FetchSignatureAt(const std::wstring& url, std::string* signature, UpdateError* error) {
    signature->clear();
    CappedBuffer capped{signature};
    if (FetchUrl(url, AppendCapped, &capped, error)) return true;
    if (!capped.overflowed) return false;
    *error = {};
    return true;
}

} // namespace

bool FetchFileList(const std::wstring& baseUrl, FetchedFileList* fetched, UpdateError* error,
                   const FetchedFileList* kept, bool bypassCaches) {
    *fetched = {};
    Revalidation list{kept ? kept->listTag : std::wstring(), bypassCaches};
    if (!FetchUrl(baseUrl + L"manifest.txt", AppendToMemory, &fetched->list, error, &list)) return false;
    if (list.notModified) fetched->list = kept->list;
    fetched->listTag = list.etag.empty() && list.notModified ? kept->listTag : list.etag;

    if (!KeyStatementLines(fetched->list).empty()) {
        fetched->keyed = true;
        fetched->fromKept = fetched->unchanged = list.notModified;
        if (list.notModified) {
            fetched->signature = kept->signature;
            return true;
        }
        return FetchSignatureAt(baseUrl + OnlineSignatureName(ListDigest(fetched->list)), &fetched->signature,
                                error);
    }
    CappedBuffer signature{&fetched->signature};
    Revalidation sig{kept ? kept->signatureTag : std::wstring(), bypassCaches};
    if (!FetchUrl(baseUrl + L"manifest.sig", AppendCapped, &signature, error, &sig)) {
        if (!signature.overflowed) return false;
        *error = {}; // reached and read: what it sent is refused as a signature
        return true;
    }
    if (sig.notModified) fetched->signature = kept->signature;
    fetched->signatureTag = sig.etag.empty() && sig.notModified ? kept->signatureTag : sig.etag;
    fetched->unchanged = list.notModified && sig.notModified;
    fetched->fromKept = list.notModified || sig.notModified;
    return true;
}

std::wstring OnlineSignatureName(const std::string& listDigest) {
    return L"signatures/" + WideFromAscii(listDigest) + L".online";
}

bool FetchNamedSignature(const std::wstring& baseUrl, const std::string& listDigest, std::string* signature,
                         UpdateError* error) {
    return FetchSignatureAt(baseUrl + L"signatures/" + WideFromAscii(listDigest), signature, error);
}

// "launcher.list": a first line naming the format, the list's and the
// signature's entity tags on a line each, the signature's length in decimal
// on a line, then the signature's bytes and the list's bytes as received.
namespace {
constexpr std::string_view kKeptListHead = "arvenhal kept list 1\n";
constexpr size_t kKeptListLimit = kMaxFileListBytes + kMaxSignatureBytes + 1024;

// The next line of `rest`, without its LF, taken off `rest`; false when no LF is left.
bool TakeLine(std::string_view* rest, std::string_view* line) {
    size_t end = rest->find('\n');
    if (end == std::string_view::npos) return false;
    *line = rest->substr(0, end);
    rest->remove_prefix(end + 1);
    return true;
}
} // namespace

bool LoadKeptFileList(const std::wstring& gameFolder, FetchedFileList* kept) {
    *kept = {};
    std::string bytes;
    if (!ReadWholeFile(gameFolder + L"launcher.list", kKeptListLimit, &bytes)) return false;
    std::string_view rest = bytes;
    std::string_view listTag, signatureTag, length;
    if (!rest.starts_with(kKeptListHead)) return false;
    rest.remove_prefix(kKeptListHead.size());
    if (!TakeLine(&rest, &listTag) || !TakeLine(&rest, &signatureTag) || !TakeLine(&rest, &length))
        return false;
    const uint64_t signatureSize = ParseUnsignedDecimal(length);
    if (length.empty() || signatureSize > kMaxSignatureBytes || signatureSize > rest.size()) return false;
    kept->listTag = WideFromUtf8(listTag);
    kept->signatureTag = WideFromUtf8(signatureTag);
    kept->signature = rest.substr(0, signatureSize);
    kept->list = rest.substr(signatureSize);
    return true;
}

bool KeepFileList(const std::wstring& gameFolder, const FetchedFileList& accepted) {
    std::string bytes(kKeptListHead);
    bytes += Utf8FromWide(accepted.listTag) + "\n" + Utf8FromWide(accepted.signatureTag) + "\n" +
             DecimalFromUnsigned(accepted.signature.size()) + "\n";
    bytes += accepted.signature;
    bytes += accepted.list;
    return ReplaceFileSafely(gameFolder + L"launcher.list", bytes);
}
