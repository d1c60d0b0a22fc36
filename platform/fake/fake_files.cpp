// The fake file system; see fake_files.h.
#include "platform/fake/fake_internal.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

using fake::FakeOp;
using fake::internal::Fail;
using fake::internal::Injected;
using fake::internal::Lock;
using namespace fake::internal; // error codes

// Keeps a disk in memory: a map from normalised path to Node, and a table of open handles that
// refer to nodes by key. A typical file call takes the lock, asks whether a failure is injected,
// normalises the path with Key, and checks existence, attributes and sharing before it changes
// anything. The fake functions set up and inspect the same state without those checks. Once
// WatchPower is called, a second map follows what flushes, new folders and write-through moves
// leave on the disk, and CutPower makes that map the current state.
struct Node {
    std::wstring path; // as first written
    bool folder = false;
    std::string data;
    uint32_t attributes = plat::kAttrNormal;
    uint64_t lastWriteTime = 1;
    bool ownedByUser = true;
    bool ownerOnly = false;
};

struct OpenedFile {
    std::wstring key;
    bool read = false, write = false, append = false;
    // What this opener allows others to do with the file while it is open.
    uint32_t share = 0;
    size_t position = 0;
    bool held = false; // opened by "another process"
};

struct FileSystem {
    std::map<std::wstring, Node> nodes; // key: lower-case path
    // The flag tells whether the short name can be had; when false, the query fails with access
    // denied.
    std::map<std::wstring, std::pair<std::wstring, bool>> shortNames;
    wchar_t ansiLimit = 0xFF;
    std::map<uintptr_t, OpenedFile> files;
    // Starts above zero so that a real handle is never null.
    uintptr_t nextHandle = 0x100;
    // Counts successful opens in the two read modes; UpdateExisting is not counted.
    int readOpens = 0;
    std::vector<fake::MoveRecord> moves;
    uint64_t freeSpace = 1ull << 40;
    std::map<std::wstring, plat::FileSignature> signatures; // key: lower-case path
    // While the power is watched: what a power cut would leave on the disk.
    std::optional<std::map<std::wstring, Node>> durable;
};

// Never deleted, so it stays usable while other static objects are being destroyed.
FileSystem& Fs() {
    static FileSystem* fs = new FileSystem();
    return *fs;
}

// "C:/Games/App/" becomes "c:\games\app". Only A to Z are lowered, so names that differ in the
// case of an accented letter stay distinct. Apart from the trimmed end, the key has the length of
// the path, which MakeParents relies on.
std::wstring Key(const std::wstring& path) {
    std::wstring k = path;
    for (auto& c : k) {
        if (c == L'/') c = L'\\';
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    }
    while (k.size() > 3 && k.back() == L'\\')
        k.pop_back();
    return k;
}

// "c:\games\a.txt" gives "c:\games", which gives "c:", which gives the empty string.
std::wstring ParentKey(const std::wstring& key) {
    size_t slash = key.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
}

bool IsDriveRoot(const std::wstring& key) {
    return key.size() == 2 && key[1] == L':';
}

bool FolderExists(const std::wstring& key) {
    // Drive roots have no node and count as present whatever the letter. The empty key is the
    // parent of a bare name, so such a file can be created too.
    if (key.empty() || IsDriveRoot(key)) return true;
    auto it = Fs().nodes.find(key);
    return it != Fs().nodes.end() && it->second.folder;
}

// Sharing is checked in both directions: each earlier opener must allow what the newcomer wants,
// and the newcomer must allow what earlier openers already do. A file held with kShareRead alone
// therefore refuses a writer. For a delete or move only the first half counts, and the share
// argument is not looked at.
bool ShareConflict(const std::wstring& key, bool read, bool write, bool deleting, uint32_t share) {
    for (auto& [h, f] : Fs().files) {
        if (f.key != key) continue;
        if (deleting && !(f.share & plat::kShareDelete)) return true;
        if (read && !(f.share & plat::kShareRead)) return true;
        if (write && !(f.share & plat::kShareWrite)) return true;
        if (!deleting) {
            if (f.read && !(share & plat::kShareRead)) return true;
            if (f.write && !(share & plat::kShareWrite)) return true;
        }
    }
    return false;
}

void MakeParents(const std::wstring& path) {
    std::wstring key = Key(path);
    std::vector<std::wstring> parents;
    for (std::wstring p = ParentKey(key); !p.empty() && !IsDriveRoot(p); p = ParentKey(p))
        parents.push_back(p);
    std::wstring original = path;
    // The parents were collected from the deepest up, so walking backwards creates the outermost
    // first.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        if (Fs().nodes.count(*it)) continue;
        Node n;
        n.folder = true;
        // Key changes characters one for one, so a key's length also cuts the original spelling:
        // the 12 characters of "c:\games\app" take "C:\Games\App" from the path.
        n.path = original.substr(0, it->size());
        n.attributes = plat::kAttrDirectory;
        Fs().nodes[*it] = n;
    }
}

// Null for a handle that is not open. The pointer stays good until that handle is closed.
OpenedFile* FindOpen(plat::FileHandle h) {
    auto it = Fs().files.find(reinterpret_cast<uintptr_t>(h.raw));
    return it == Fs().files.end() ? nullptr : &it->second;
}

} // namespace

namespace fake::internal {
void ResetFiles() {
    // Also drops open and held files and the power watch. Handle numbers start over, so an old
    // handle could match a new file.
    Fs() = FileSystem{};
}
} // namespace fake::internal

// =============================================================================
// plat:: implementation
// =============================================================================

namespace plat {

// The checks run in a fixed order, which decides the error when several apply: folder, missing
// file or parent, read-only, then sharing. Nothing on the disk changes until all have passed, so a
// refused CreateAlways leaves the old content whole.
FileHandle OpenFile(const std::wstring& path, FileOpen mode, uint32_t share) {
    std::lock_guard g(Lock());
    FileSystem& s = Fs();
    if (Injected(FakeOp::Open)) return {};
    std::wstring key = Key(path);
    bool reading = mode == FileOpen::ReadExisting || mode == FileOpen::ReadSequential;
    const bool existing = reading || mode == FileOpen::UpdateExisting;
    auto it = s.nodes.find(key);
    if (it != s.nodes.end() && it->second.folder) return Fail(kErrorAccessDenied), FileHandle{};
    // A missing file in an existing folder and a missing folder give different errors.
    if (existing && it == s.nodes.end())
        return Fail(FolderExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound), FileHandle{};
    if (!reading && it == s.nodes.end() && !FolderExists(ParentKey(key)))
        return Fail(kErrorPathNotFound), FileHandle{};
    if (!reading && it != s.nodes.end() && (it->second.attributes & kAttrReadOnly))
        return Fail(kErrorAccessDenied), FileHandle{};
    if (ShareConflict(key, reading, !reading, false, share))
        return Fail(kErrorSharingViolation), FileHandle{};
    // Reached only by the creating modes. The new file is not on the watched disk until it is
    // flushed or moved with write-through.
    if (it == s.nodes.end()) {
        Node n;
        n.path = path;
        it = s.nodes.emplace(key, n).first;
    }
    if (mode == FileOpen::CreateAlways) it->second.data.clear();
    // Opening for writing is enough to change the time, even if no byte follows.
    if (!reading) it->second.lastWriteTime = plat::SystemTimeNow();
    if (reading) s.readOpens++;
    OpenedFile f;
    f.key = key;
    f.read = reading || mode == FileOpen::UpdateExisting;
    f.write = !reading;
    f.append = mode == FileOpen::AppendAlways;
    f.share = share;
    uintptr_t h = s.nextHandle++;
    s.files[h] = f;
    return FileHandle{reinterpret_cast<void*>(h)};
}

bool ReadFile(FileHandle file, void* buffer, uint32_t size, uint32_t* got) {
    std::lock_guard g(Lock());
    *got = 0;
    if (Injected(FakeOp::Read)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f || !f->read) return Fail(kErrorInvalidHandle);
    const std::string& data = Fs().nodes[f->key].data;
    // With 10 bytes of data and position 8, a request for 4 yields 2. At or past the end it yields
    // 0 and the call still succeeds, which is how a caller sees the end of the file.
    size_t n = std::min<size_t>(size, data.size() > f->position ? data.size() - f->position : 0);
    std::copy_n(data.data() + f->position, n, static_cast<char*>(buffer));
    f->position += n;
    *got = static_cast<uint32_t>(n);
    return true;
}

bool WriteFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
    std::lock_guard g(Lock());
    *written = 0;
    if (Injected(FakeOp::Write)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f || !f->write) return Fail(kErrorInvalidHandle);
    Node& n = Fs().nodes[f->key];
    // The end is looked up at every write, so two appending handles do not overwrite each other.
    if (f->append) f->position = n.data.size();
    // Only grows the data. Writing 2 bytes at position 10 of a 4-byte file makes it 12 long with
    // zeros in bytes 4 to 9, while a write in the middle keeps the tail.
    if (n.data.size() < f->position + size) n.data.resize(f->position + size);
    std::copy_n(static_cast<const char*>(data), size, n.data.begin() + static_cast<long>(f->position));
    f->position += size;
    n.lastWriteTime = plat::SystemTimeNow();
    *written = size;
    return true;
}

// While the power is watched this copies the whole node, attributes and time included, to the
// durable map; otherwise it only checks the handle.
bool FlushFile(FileHandle file) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Flush)) return false;
    const OpenedFile* f = FindOpen(file);
    if (!f) return Fail(kErrorInvalidHandle);
    // Its content, and the file under its present name, are on the disk now.
    if (Fs().durable) (*Fs().durable)[f->key] = Fs().nodes[f->key];
    return true;
}

bool SeekFile(FileHandle file, uint64_t offset) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Seek)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f) return Fail(kErrorInvalidHandle);
    // May lie past the end: a read there gets nothing, and a write fills the gap with zeros.
    f->position = static_cast<size_t>(offset);
    return true;
}

bool TruncateFileHere(FileHandle file) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Truncate)) return false;
    OpenedFile* f = FindOpen(file);
    if (!f || !f->write) return Fail(kErrorInvalidHandle);
    // Cuts at the current position, so seek first. A position past the end lengthens the file with
    // zeros.
    Fs().nodes[f->key].data.resize(f->position);
    return true;
}

bool FreeDiskSpace(const std::wstring&, uint64_t* bytes) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::FreeSpace)) return false;
    *bytes = Fs().freeSpace;
    return true;
}

void CloseFile(FileHandle file) {
    std::lock_guard g(Lock());
    // An unknown handle removes nothing. Closing does not flush, so unflushed content is still
    // lost in a power cut.
    Fs().files.erase(reinterpret_cast<uintptr_t>(file.raw));
}

bool GetFileInfo(const std::wstring& path, FileInfo* info) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::GetInfo)) return false;
    std::wstring key = Key(path);
    // A drive root has no node to look up, so it is answered here with size and time 0.
    if (IsDriveRoot(key)) {
        *info = FileInfo{kAttrDirectory, 0, 0};
        return true;
    }
    auto it = Fs().nodes.find(key);
    if (it == Fs().nodes.end())
        return Fail(FolderExists(ParentKey(key)) ? kErrorFileNotFound : kErrorPathNotFound);
    info->attributes = it->second.attributes;
    info->size = it->second.folder ? 0 : it->second.data.size();
    info->lastWriteTime = it->second.lastWriteTime;
    return true;
}

bool SetFileAttributesTo(const std::wstring& path, uint32_t attributes) {
    std::lock_guard g(Lock());
    auto it = Fs().nodes.find(Key(path));
    if (it == Fs().nodes.end()) return Fail(kErrorFileNotFound);
    // The folder and reparse bits describe what the node is and survive any change. Setting
    // kAttrNormal on a folder leaves just those bits, since normal is not combined with others.
    uint32_t keep = it->second.attributes & (kAttrDirectory | kAttrReparsePoint);
    it->second.attributes = (attributes == kAttrNormal && keep) ? keep : (attributes | keep);
    return true;
}

bool CreateFolder(const std::wstring& path) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::CreateFolder)) return false;
    std::wstring key = Key(path);
    // A file of the same name blocks the folder as well.
    if (IsDriveRoot(key) || Fs().nodes.count(key)) return Fail(kErrorAlreadyExists);
    // Makes one level only; the parent must already exist.
    if (!FolderExists(ParentKey(key))) return Fail(kErrorPathNotFound);
    Node n;
    n.folder = true;
    n.path = path;
    n.attributes = kAttrDirectory;
    Fs().nodes[key] = n;
    // A new folder is on the watched disk at once, without a flush.
    if (Fs().durable) (*Fs().durable)[key] = n;
    return true;
}

bool DeleteFileAt(const std::wstring& path) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Delete)) return false;
    std::wstring key = Key(path);
    auto it = Fs().nodes.find(key);
    if (it == Fs().nodes.end()) return Fail(kErrorFileNotFound);
    if (it->second.folder || (it->second.attributes & kAttrReadOnly)) return Fail(kErrorAccessDenied);
    // Every open handle on the file must have granted kShareDelete.
    if (ShareConflict(key, false, false, true, 0)) return Fail(kErrorSharingViolation);
    // The durable map is left alone, so a file that was on the watched disk comes back after
    // CutPower.
    Fs().nodes.erase(it);
    return true;
}

bool MoveFileTo(const std::wstring& from, const std::wstring& to, uint32_t flags) {
    std::lock_guard g(Lock());
    if (Injected(FakeOp::Move)) return false;
    std::wstring src = Key(from), dst = Key(to);
    auto it = Fs().nodes.find(src);
    if (it == Fs().nodes.end()) return Fail(kErrorFileNotFound);
    if (!FolderExists(ParentKey(dst))) return Fail(kErrorPathNotFound);
    if (ShareConflict(src, false, false, true, 0)) return Fail(kErrorSharingViolation);
    auto target = Fs().nodes.find(dst);
    // Equal keys mean a change of spelling only, such as "a.txt" to "A.txt", which needs no
    // replace flag.
    if (target != Fs().nodes.end() && src != dst) {
        if (!(flags & kMoveReplaceExisting)) return Fail(kErrorAlreadyExists);
        if (target->second.folder || (target->second.attributes & kAttrReadOnly))
            return Fail(kErrorAccessDenied);
        // A target in use reports access denied, whereas a source in use reports a sharing
        // violation.
        if (ShareConflict(dst, false, false, true, 0)) return Fail(kErrorAccessDenied);
    }
    Node n = it->second;
    n.path = to;
    // The node was copied first because this erase ends the iterator. Erasing before inserting
    // matters when both keys are equal; the other order would delete the moved file.
    Fs().nodes.erase(src);
    Fs().nodes[dst] = n;
    // Only moves that succeeded are recorded, with the paths as the caller spelled them.
    Fs().moves.push_back({from, to, flags});
    // Written through, the new name is on the disk at once, with whatever of
    // the content was (nothing, if it was never flushed).
    if (Fs().durable && (flags & kMoveWriteThrough)) {
        std::map<std::wstring, Node>& disk = *Fs().durable;
        auto flushed = disk.find(src);
        // A source that was never flushed arrives under the new name as an empty file with only
        // its time kept. Without kMoveWriteThrough this block is skipped, and a power cut brings
        // back the old name and the old target.
        Node moved = flushed != disk.end() ? flushed->second : Node{};
        if (flushed == disk.end()) moved.lastWriteTime = n.lastWriteTime;
        moved.path = to;
        disk.erase(src);
        disk[dst] = moved;
    }
    return true;
}

// Returns the length on success, 0 on failure, or the size needed when the result is too long.
uint32_t ShortPathName(const std::wstring& path, std::wstring* shortPath) {
    std::lock_guard g(Lock());
    std::wstring key = Key(path);
    if (!FolderExists(key) && !Fs().nodes.count(key)) return Fail(kErrorFileNotFound), 0;
    std::wstring result = path;
    auto it = Fs().shortNames.find(key);
    // A path with no registered short name is returned as it was given.
    if (it != Fs().shortNames.end()) {
        if (!it->second.second) return Fail(kErrorAccessDenied), 0;
        result = it->second.first;
    }
    // The limit of 260 includes the terminator, so 259 characters still fit. A result of 300
    // returns 301 and leaves shortPath untouched.
    if (result.size() >= 260) return static_cast<uint32_t>(result.size() + 1);
    *shortPath = result;
    return static_cast<uint32_t>(result.size());
}

bool FitsAnsiCodePage(const std::wstring& text) {
    std::lock_guard g(Lock());
    // Longer text is refused whatever its characters.
    if (text.size() > 520) return false;
    for (wchar_t c : text)
        if (c > Fs().ansiLimit) return false;
    return true;
}

bool CreateOwnerOnlyFolder(const std::wstring& path) {
    std::lock_guard g(Lock());
    // CreateFolder takes the same lock again, so the mutex behind Lock must be recursive.
    if (!CreateFolder(path)) return false;
    Fs().nodes[Key(path)].ownerOnly = true;
    return true;
}

bool OwnedByCurrentUser(const std::wstring& path) {
    std::lock_guard g(Lock());
    auto it = Fs().nodes.find(Key(path));
    // A path that does not exist counts as not owned.
    return it != Fs().nodes.end() && it->second.ownedByUser;
}

FileSignature CheckFileSignature(FileHandle file, const std::wstring&) {
    std::lock_guard g(Lock());
    const OpenedFile* f = FindOpen(file);
    if (!f) return FileSignature::None;
    // Looked up by the key of the open handle; the path argument is not used.
    auto it = Fs().signatures.find(f->key);
    return it == Fs().signatures.end() ? FileSignature::None : it->second;
}

} // namespace plat

// =============================================================================
// fake:: controls
// =============================================================================

namespace fake {

void SetFreeDiskSpace(uint64_t bytes) {
    std::lock_guard g(Lock());
    Fs().freeSpace = bytes;
}

void PutFolder(const std::wstring& path) {
    std::lock_guard g(Lock());
    // The added last part is never created; it makes the folder itself one of the parents that
    // MakeParents fills in.
    MakeParents(path + L"\\x");
}

void PutFile(const std::wstring& path, const std::string& bytes, uint64_t lastWriteTime) {
    std::lock_guard g(Lock());
    MakeParents(path);
    Node n;
    n.path = path;
    n.data = bytes;
    n.lastWriteTime = lastWriteTime;
    // Replaces the whole node, so attributes and ownership return to their defaults. Open handles
    // and the read-only bit do not stop it.
    Fs().nodes[Key(path)] = n;
}

bool GetFile(const std::wstring& path, std::string* bytes) {
    std::lock_guard g(Lock());
    auto it = Fs().nodes.find(Key(path));
    // A folder counts as no file, and bytes is then left as it was.
    if (it == Fs().nodes.end() || it->second.folder) return false;
    *bytes = it->second.data;
    return true;
}

bool Exists(const std::wstring& path) {
    std::lock_guard g(Lock());
    return Fs().nodes.count(Key(path)) != 0;
}

bool IsFolder(const std::wstring& path) {
    std::lock_guard g(Lock());
    return FolderExists(Key(path));
}

void SetAttributes(const std::wstring& path, uint32_t attributes) {
    std::lock_guard g(Lock());
    // Put the file first: indexing a missing path adds an empty node. Unlike SetFileAttributesTo,
    // this replaces all the bits.
    Fs().nodes[Key(path)].attributes = attributes;
}

void SetOwnedByCurrentUser(const std::wstring& path, bool owned) {
    std::lock_guard g(Lock());
    Fs().nodes[Key(path)].ownedByUser = owned;
}

bool CreatedOwnerOnly(const std::wstring& path) {
    std::lock_guard g(Lock());
    auto it = Fs().nodes.find(Key(path));
    return it != Fs().nodes.end() && it->second.ownerOnly;
}

void SetShortPathName(const std::wstring& path, const std::wstring& shortPath, bool available) {
    std::lock_guard g(Lock());
    Fs().shortNames[Key(path)] = {shortPath, available};
}

void SetAnsiLimit(wchar_t highestFitting) {
    std::lock_guard g(Lock());
    Fs().ansiLimit = highestFitting;
}

void WatchPower() {
    std::lock_guard g(Lock());
    // Everything present now counts as safely written. Files added later with PutFile do not reach
    // this map by themselves.
    Fs().durable = Fs().nodes;
}

void CutPower() {
    std::lock_guard g(Lock());
    if (!Fs().durable) return;
    Fs().nodes = *Fs().durable;
    // Open handles die with the power; later calls on them fail as invalid.
    Fs().files.clear();
    // The watch ends here, so a second cut needs another WatchPower.
    Fs().durable.reset();
}

void SetFileSignature(const std::wstring& path, plat::FileSignature signature) {
    std::lock_guard g(Lock());
    // Kept by path and not in the node, so it can be set before the file exists and outlasts a
    // rewrite.
    Fs().signatures[Key(path)] = signature;
}

// Enters an open file without checking for conflicts. It shows only through ShareConflict: held
// with share 0, the file can be neither opened, deleted nor moved until ReleaseHeld.
void HoldOpen(const std::wstring& path, bool forWrite, uint32_t share) {
    std::lock_guard g(Lock());
    OpenedFile f;
    f.key = Key(path);
    f.read = !forWrite;
    f.write = forWrite;
    f.share = share;
    f.held = true;
    Fs().files[Fs().nextHandle++] = f;
}

void ReleaseHeld() {
    std::lock_guard g(Lock());
    // Erasing returns the next entry, so the loop has no step of its own.
    for (auto it = Fs().files.begin(); it != Fs().files.end();)
        it = it->second.held ? Fs().files.erase(it) : std::next(it);
}

std::vector<std::wstring> ListFiles() {
    std::lock_guard g(Lock());
    std::vector<std::wstring> list;
    // The order is that of the lower-case keys, while the paths keep their own spelling.
    for (auto& [k, n] : Fs().nodes)
        if (!n.folder) list.push_back(n.path);
    return list;
}

int OpenForReadCount() {
    std::lock_guard g(Lock());
    return Fs().readOpens;
}

std::vector<MoveRecord> Moves() {
    std::lock_guard g(Lock());
    return Fs().moves;
}

} // namespace fake
