// Fetching, signature and anti-rollback checks of the file list; see
// manifest_check.h.
#include "update/manifest_check.h"

#include "build_config.h"
#include "core/file_util.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "update/http_client.h"

namespace {
constexpr size_t kSignatureSize = 64;
constexpr size_t kSerialFileLimit = 31;
} // namespace

bool FetchFileList(const std::wstring& baseUrl, FetchedFileList* fetched, UpdateError* error) {
    fetched->list.clear();
    fetched->signature.clear();
    return FetchUrl(baseUrl + L"manifest.txt", AppendToMemory, &fetched->list, error) &&
           FetchUrl(baseUrl + L"manifest.sig", AppendToMemory, &fetched->signature, error);
}

bool VerifyFileListSignature(std::string_view list, std::string_view signature,
                             const uint8_t publicKeyBlob[72]) {
    if (signature.size() != kSignatureSize) return false;
    plat::HashHandle hash = plat::Sha256Begin();
    if (!hash) return false;
    uint8_t digest[32];
    // The list stays far below 4 GiB (kMaxFileListBytes).
    bool hashed = plat::Sha256Add(hash, list.data(), static_cast<uint32_t>(list.size()));
    if (!plat::Sha256Finish(hash, digest) || !hashed) return false;
    return plat::VerifyEcdsaP256(publicKeyBlob, digest, reinterpret_cast<const uint8_t*>(signature.data()));
}

bool VerifyFileListSignature(std::string_view list, std::string_view signature) {
    return VerifyFileListSignature(list, signature, kSigningKeyBlob);
}

uint64_t SerialFromBytes(std::string_view bytes) {
    return ParseUnsignedDecimal(bytes);
}

bool CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder) {
    const std::wstring path = gameFolder + L"launcher.serial";
    std::string bytes;
    uint64_t installed = ReadFilePrefix(path, kSerialFileLimit, &bytes) ? SerialFromBytes(bytes) : 0;
    if (manifest.serial < installed) return false;
    WriteSmallFile(path, DecimalFromUnsigned(manifest.serial));
    return true;
}
