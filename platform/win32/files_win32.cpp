// Win32 backend: files and folders, short names and the ANSI code page
// test, the owner-only folder and owner test of the user data fallback
// folder, and the Authenticode check of a file held open.
#include "platform/files.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <softpub.h>
#include <wintrust.h>

namespace plat {

namespace {
// Wraps Win32 file and folder calls, an ownership test and an Authenticode check behind FileHandle
// and wide-string paths. OpenFile yields the handle that reading, writing, flushing, seeking and
// truncating share, along with its file position, until CloseFile ends it. The path-based
// functions leave nothing open, and CheckFileSignature takes both an open handle and its path.
HANDLE Raw(FileHandle file) {
    return static_cast<HANDLE>(file.raw);
}
} // namespace

FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share) {
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING, flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case FileOpen::ReadExisting:
        break;
    case FileOpen::ReadSequential:
        flags |= FILE_FLAG_SEQUENTIAL_SCAN;
        break;
    case FileOpen::CreateAlways:
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case FileOpen::AppendAlways:
        // Append access without general write access makes the system put each write at the end of
        // the file, wherever the position stands.
        access = FILE_APPEND_DATA;
        disposition = OPEN_ALWAYS;
        break;
    case FileOpen::UpdateExisting:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    }
    DWORD shareMode = ((share & kShareRead) ? FILE_SHARE_READ : 0) |
                      ((share & kShareWrite) ? FILE_SHARE_WRITE : 0) |
                      ((share & kShareDelete) ? FILE_SHARE_DELETE : 0);
    HANDLE h = ::CreateFileW(path.c_str(), access, shareMode, nullptr, disposition, flags, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; mapping it to null
    // gives callers one empty handle to test for.
    return FileHandle{h == INVALID_HANDLE_VALUE ? nullptr : h};
}

bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    DWORD n = 0;
    // Reading at the end of a file succeeds with zero bytes, so the end shows as true with *got at
    // 0, not as a failure.
    BOOL ok = ::ReadFile(Raw(file), buffer, size, &n, nullptr);
    *got = n;
    return ok != FALSE;
}

bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    DWORD n = 0;
    BOOL ok = ::WriteFile(Raw(file), data, size, &n, nullptr);
    *written = n;
    return ok != FALSE;
}

bool FlushFile(FileHandle file) {
    return ::FlushFileBuffers(Raw(file)) != FALSE;
}

// The offset counts from the start of the file. Going past the end is allowed and does not grow
// the file by itself.
bool SeekFile(FileHandle file, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(Raw(file), to, nullptr, FILE_BEGIN) != FALSE;
}

// Cuts or extends the file at the current position, so SeekFile to the wanted length comes first.
bool TruncateFileHere(FileHandle file) {
    return ::SetEndOfFile(Raw(file)) != FALSE;
}

bool FreeDiskSpace(const std::wstring& folder, uint64_t* bytes) {
    ULARGE_INTEGER available;
    // The first output is what the calling user may still use, which a disk quota can make smaller
    // than the volume's free space.
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}
void CloseFile(FileHandle file) {
    ::CloseHandle(Raw(file));
}

bool GetFileInfo(const std::wstring& path, FileInfo* info) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    info->attributes = data.dwFileAttributes;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast must come
    // before the shift, which would otherwise overflow 32 bits.
    info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->lastWriteTime = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes) {
    return ::SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

bool CreateFolder(const std::wstring& path) {
    return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}
bool DeleteFileAt(const std::wstring& path) {
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags) {
    // Not the same as MoveFileExW with no flags: MoveFileW may also move a file to another volume
    // by copying it.
    if (flags == 0) return ::MoveFileW(from.c_str(), to.c_str()) != FALSE;
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE;
}

uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath) {
    wchar_t buffer[260];
    DWORD n = ::GetShortPathNameW(path.c_str(), buffer, 260);
    // On success n excludes the terminator, so 259 characters just fit. 0 means failure, and a
    // larger n is the buffer size needed; both leave shortPath untouched.
    if (n >= 1 && n <= 259) shortPath->assign(buffer, n);
    return n;
}

bool FitsAnsiCodePage(const std::wstring& text) {
    char buffer[520];
    BOOL usedDefault = FALSE;
    // The length of -1 converts the terminator too, so an empty text gives 1 and fits. Text
    // needing more than 520 bytes gives 0 and counts as not fitting.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

bool CreateOwnerOnlyFolder(const std::wstring& path) {
    // Protected (not inheriting from the game folder): full access for the
    // owner rights principal and for the local system account, nobody else.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // OICI passes both entries on to the files and subfolders created inside.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)",
                                                                SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The descriptor applies only to a folder created here; one that already exists makes the call
    // fail and keeps its own access list.
    BOOL ok = ::CreateDirectoryW(path.c_str(), &attributes);
    // Saved because LocalFree may change the last error, from which the caller can tell an
    // existing folder from other failures.
    DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return ok != FALSE;
}

bool OwnedByCurrentUser(const std::wstring& path) {
    // Points into descriptor, which therefore must outlive both comparisons below.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool result = false;
    HANDLE token = nullptr;
    if (owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char buffer[256];
        DWORD size = 0;
        // The token's user is tried first, then its default owner: an elevated administrator's new
        // files may belong to the Administrators group instead of the user.
        if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
            ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, owner)) {
            result = true;
        } else if (::GetTokenInformation(token, TokenOwner, buffer, sizeof buffer, &size) &&
                   ::EqualSid(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner, owner)) {
            result = true;
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return result;
}

FileSignature CheckFileSignature(FileHandle file, const std::wstring& path) {
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = path.c_str();
    // With the handle given, the check reads the file the caller already holds open instead of
    // opening the path again.
    info.hFile = Raw(file);
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // Keeps the check off the network: only locally cached data is used for URL retrieval.
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const auto noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE); // never any user interface
    const LONG status = ::WinVerifyTrust(noWindow, &action, &data);
    // The verify call left state data allocated in data; this second call frees it. The verdict is
    // already in status.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(noWindow, &action, &data);
    switch (static_cast<HRESULT>(status)) {
    case ERROR_SUCCESS:
        return FileSignature::Valid;
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_PROVIDER_UNKNOWN:
        return FileSignature::None;
    case TRUST_E_BAD_DIGEST:
    case TRUST_E_EXPLICIT_DISTRUST:
    case CERT_E_REVOKED:
        return FileSignature::Broken;
    // Covers signatures that are present but not accepted, such as an expired certificate or an
    // untrusted root, and any other error.
    default:
        return FileSignature::Untrusted;
    }
}

} // namespace plat
