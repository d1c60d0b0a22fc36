// The platform seam: files and folders. Whole-file work goes through
// core/file_util.h; this is the layer under it, plus the two security checks
// of the user data folder.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <string>

namespace plat {

using FileHandle = Handle<struct FileKind>;

enum class FileOpen {
    ReadExisting,   // read access, existing file only
    ReadSequential, // the same with a sequential-scan hint
    CreateAlways,   // write access, create or truncate
    AppendAlways,   // write access, open or create, writes go to the end
    UpdateExisting, // read and write access, existing file only, kept as it is
};
enum FileShare : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share);
bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got);
bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written);
bool FlushFile(FileHandle file); // data and metadata reach the disk
void CloseFile(FileHandle file);
// Moves the position of the next read or write.
bool SeekFile(FileHandle file, uint64_t offset);
// Ends the file at the current position (a file opened for writing).
bool TruncateFileHere(FileHandle file);
// The bytes the caller may still write on the volume that holds `folder`.
bool FreeDiskSpace(const std::wstring& folder, uint64_t* bytes);

constexpr uint32_t kAttrReadOnly = 0x1;
constexpr uint32_t kAttrHidden = 0x2;
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrReparsePoint = 0x400;

// What LastError() says when a file, or a folder on its path, is not there;
// any other failure means it may be there and could not be looked at.
constexpr uint32_t kErrorFileNotFound = 2, kErrorPathNotFound = 3;
inline bool NotThere(uint32_t error) {
    return error == kErrorFileNotFound || error == kErrorPathNotFound;
}

struct FileInfo {
    uint32_t attributes = 0;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0; // FILETIME as one number
};
bool GetFileInfo(const std::wstring& path, FileInfo* info);
bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes);
bool CreateFolder(const std::wstring& path); // one level; fails when it exists
bool DeleteFileAt(const std::wstring& path);

constexpr uint32_t kMoveReplaceExisting = 0x1;
constexpr uint32_t kMoveWriteThrough = 0x8;
bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags);

// GetShortPathNameW with a 260-character buffer: the returned length, 0 on
// failure; `shortPath` is filled when the length fits.
uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath);
// True when the text converts to the system's ANSI code page (into at most
// 520 bytes) without any character replaced by the default character.
bool FitsAnsiCodePage(const std::wstring& text);
// Creates a folder whose protected access list gives full access to its
// owner and to the local system account only.
bool CreateOwnerOnlyFolder(const std::wstring& path);
// Whether the file's owner is the current user (the token's user or its
// default owner). False when any query fails.
bool OwnedByCurrentUser(const std::wstring& path);

// The Authenticode signature of a file opened for reading, checked through
// that handle by the system's trust provider, without fetching anything
// (no revocation check, no user interface).
enum class FileSignature {
    None,      // not signed, or a kind of file the system cannot sign
    Valid,     // signed, intact, by a certificate the system trusts
    Broken,    // signed, but the file changed since, or the signer is distrusted or revoked
    Untrusted, // signed and intact, but the chain does not verify here (unknown root, expired...)
};
FileSignature CheckFileSignature(FileHandle file, const std::wstring& path);

} // namespace plat
