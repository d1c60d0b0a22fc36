// Signature and anti-rollback checks of the file list; see manifest_check.h.
#include "update/manifest_check.h"

#include "build_config.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace {
constexpr size_t kSignatureSize = 64;
constexpr size_t kSerialFileLimit = 31;
} // namespace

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

SerialCheck CheckAndRecordSerial(const Manifest& manifest, const std::wstring& gameFolder, uint64_t* before) {
    const std::wstring path = gameFolder + L"launcher.serial";
    uint64_t installed = 0;
    std::string bytes;
    plat::FileInfo info;
    if (ReadFilePrefix(path, kSerialFileLimit, &bytes)) {
        installed = SerialFromBytes(bytes);
    } else if (plat::GetFileInfo(path, &info)) {
        return SerialCheck::Unreadable; // there, but locked, a folder, or failing
    }
    if (before) *before = installed;
    if (manifest.serial < installed) return SerialCheck::Older;
    if (!ReplaceFileSafely(path, DecimalFromUnsigned(manifest.serial)))
        WriteLog(L"num\u00E9ro de liste non enregistr\u00E9 dans launcher.serial");
    return SerialCheck::Accepted;
}
