// The update engine's own figures, without the window: the full check's
// hashing next to BCryptHashData alone, and downloads through the real
// pipeline (WinHTTP, CNG, ".part", flush, rename) with and without the flush.
//
// Usage:
//   update_bench.exe check FOLDER [FILES]
//     writes FILES (default 20,000) small files into FOLDER, then times the
//     up-to-date check: without install records (every file hashed), and
//     with records matching every file (nothing read), next to a bare loop
//     that only reads the same files' attributes.
//   update_bench.exe hash FOLDER [MB]
//     writes MB (default 1024) of pseudo-random data as 16 files into FOLDER,
//     then times the full check ("Check and repair files") over them and
//     BCryptHashData over the same bytes in memory, and prints the ratio.
//   update_bench.exe fetch BASE_URL FOLDER [noflush] [transfers N]
//     fetches BASE_URL + "manifest.txt" (unsigned use: a benchmark only) and
//     downloads every listed file into the new folder FOLDER through the
//     launcher's download pipeline, N at a time (default: the launcher's);
//     prints files/s and MB/s.
//   update_bench.exe run BASE_URL FOLDER
//     one whole update run as the launcher's worker makes it, without the
//     window (signed list, check, downloads, install state), into the new
//     folder FOLDER; prints its seconds.
//   update_bench.exe raw URL
//     one GET through WinHTTP into a sink that only counts the bytes.
//   update_bench.exe cut FOLDER [MB]
//     writes MB (default 512) of data as one file into FOLDER, then times a
//     patch's planning over it (the installed copy read, cut into chunks and
//     each chunk hashed, as a patch of the next release does) next to
//     reading the same file and hashing it through the platform alone; then
//     plans a patch from an index of a 20 GB file and prints the memory the
//     plan takes.
// Prints figures only; the exit status says only whether the work was done.
#include "core/chunk_index.h"
#include "core/chunking.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/http.h"
#include "update/chunk_patch.h"
#include "update/downloads.h"
#include "update/http_client.h"
#include "update/install_state.h"
#include "update/manifest.h"
#include "update/update_run.h"
#include "update/update_status.h"
#include "update/update_worker.h"

#include <windows.h>

#include <bcrypt.h> // needs the types of windows.h
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the engine works on in each benchmark (no window: nothing is posted).
UpdateRun g_run;

using Clock = std::chrono::steady_clock;

// CPU seconds (user and kernel) this process has used so far.
double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](FILETIME f) {
        return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double SecondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// BCryptHashData alone, with nothing around it but opening and finishing.
std::string HashInMemory(const unsigned char* data, size_t size) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
        ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        ::BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0);
        ::BCryptFinishHash(hash, digest, 32, 0);
    }
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return HexFromBytes(digest, 32);
}

bool WriteWhole(const std::wstring& path, const unsigned char* data, size_t size) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    ::CloseHandle(file);
    return ok;
}

// Bytes that do not repeat (a fixed xorshift stream), as packed game data.
std::vector<unsigned char> Noise(size_t size) {
    std::vector<unsigned char> data(size);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (unsigned char& b : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<unsigned char>(x);
    }
    return data;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int CheckBench(const std::wstring& folder, size_t count) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    g_run.gameFolder = WithSlash(folder);
    Manifest manifest;
    unsigned char data[64];
    for (size_t i = 0; i < count; ++i) {
        std::memset(data, static_cast<int>(i * 7), sizeof data);
        std::memcpy(data, &i, sizeof i);
        std::wstring sub = L"d" + std::to_wstring(i / 500);
        if (i % 500 == 0) ::CreateDirectoryW((g_run.gameFolder + sub).c_str(), nullptr);
        ManifestEntry entry;
        entry.path = sub + L"\\f" + std::to_wstring(i) + L".dat";
        entry.size = sizeof data;
        entry.hash = HashInMemory(data, sizeof data);
        if (!WriteWhole(g_run.gameFolder + entry.path, data, sizeof data)) {
            std::printf("check: cannot write %ls\n", entry.path.c_str());
            return 1;
        }
        manifest.files.push_back(entry);
    }

    auto check = [&](InstallState* state) {
        DownloadList downloads;
        std::wstring unreadable;
        auto t0 = Clock::now();
        CheckOutcome outcome = CheckFiles(g_run, manifest, false, state, &downloads, &unreadable);
        double t = SecondsSince(t0);
        return outcome == CheckOutcome::Complete && downloads.entries.empty() ? t : -1.0;
    };
    InstallState state;
    double hashed = check(&state); // fills the records
    if (hashed < 0 || state.size() != count) {
        std::printf("check: the check did not pass its own files\n");
        return 1;
    }
    std::vector<double> withState, bare;
    for (int round = 0; round < 3; ++round) {
        withState.push_back(check(&state));
        std::vector<std::wstring> paths;
        paths.reserve(count);
        for (const ManifestEntry& entry : manifest.files)
            paths.push_back(g_run.gameFolder + entry.path);
        uint64_t sum = 0;
        auto t0 = Clock::now();
        for (const std::wstring& path : paths) {
            WIN32_FILE_ATTRIBUTE_DATA attributes;
            if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes))
                sum += attributes.nFileSizeLow + attributes.ftLastWriteTime.dwLowDateTime;
        }
        bare.push_back(SecondsSince(t0));
        if (sum == 0) return 1;
    }
    const double n = static_cast<double>(count);
    double ts = Median(withState), tb = Median(bare);
    std::printf("check, no install records: %zu files hashed in %.2f s = %.0f us/file\n", count, hashed,
                1e6 * hashed / n);
    std::printf("check, with install records: %.3f s = %.1f us/file (median of 3)\n", ts, 1e6 * ts / n);
    std::printf(
        "bare GetFileAttributesExW loop over the same paths: %.3f s = %.1f us/file; check / bare = %.2f\n",
        tb, 1e6 * tb / n, ts / tb);
    for (const ManifestEntry& entry : manifest.files)
        ::DeleteFileW((g_run.gameFolder + entry.path).c_str());
    for (size_t i = 0; i < count; i += 500)
        ::RemoveDirectoryW((g_run.gameFolder + L"d" + std::to_wstring(i / 500)).c_str());
    return 0;
}

int HashBench(const std::wstring& folder, size_t megabytes) {
    constexpr int kFiles = 16;
    const size_t fileSize = megabytes * 1048576 / kFiles;
    std::vector<unsigned char> data = Noise(fileSize);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    g_run.gameFolder = WithSlash(folder);

    // Each file is the same block with its number in the first bytes, so the
    // in-memory pass hashes exactly the bytes that the check reads.
    Manifest manifest;
    for (int i = 0; i < kFiles; ++i) {
        std::memcpy(data.data(), &i, sizeof i);
        ManifestEntry entry;
        entry.path = L"part" + std::to_wstring(i) + L".pak";
        entry.size = fileSize;
        entry.hash = HashInMemory(data.data(), data.size());
        if (!WriteWhole(g_run.gameFolder + entry.path, data.data(), data.size())) {
            std::printf("hash: cannot write %ls\n", entry.path.c_str());
            return 1;
        }
        manifest.files.push_back(entry);
    }

    const double mb = static_cast<double>(fileSize) * kFiles / 1e6;
    std::vector<double> memory, check;
    for (int round = 0; round < 4; ++round) { // round 0 warms the page cache and is not counted
        auto t0 = Clock::now();
        for (int i = 0; i < kFiles; ++i) {
            std::memcpy(data.data(), &i, sizeof i);
            if (HashInMemory(data.data(), data.size()) != manifest.files[i].hash) return 1;
        }
        double tm = SecondsSince(t0);

        InstallState state;
        DownloadList downloads;
        std::wstring unreadable;
        t0 = Clock::now();
        CheckOutcome outcome = CheckFiles(g_run, manifest, true, &state, &downloads, &unreadable);
        double tc = SecondsSince(t0);
        if (outcome != CheckOutcome::Complete || !downloads.entries.empty()) {
            std::printf("hash: the full check did not pass its own files\n");
            return 1;
        }
        if (round == 0) continue;
        memory.push_back(tm);
        check.push_back(tc);
    }
    double tm = Median(memory), tc = Median(check);
    std::printf(
        "full check: %.0f MB in %d files hashed in %.2f s = %.0f MB/s (median of 3, page cache warm)\n", mb,
        kFiles, tc, mb / tc);
    std::printf("BCryptHashData alone over the same bytes in memory: %.2f s = %.0f MB/s\n", tm, mb / tm);
    std::printf("full check / BCryptHashData throughput = %.3f\n", tm / tc);
    for (const ManifestEntry& entry : manifest.files)
        ::DeleteFileW((g_run.gameFolder + entry.path).c_str());
    return 0;
}

int FetchBench(const std::wstring& baseUrl, const std::wstring& folder, bool flush) {
    g_run.baseUrl = baseUrl;
    g_run.gameFolder = WithSlash(folder);
    g_flushDownloads = flush;
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        std::printf("fetch: %ls must be a new folder\n", folder.c_str());
        return 1;
    }
    std::string text;
    UpdateError error;
    Manifest manifest;
    if (!FetchUrl(baseUrl + L"manifest.txt", AppendToMemory, &text, &error) ||
        !ParseManifest(text, &manifest)) {
        std::printf("fetch: no file list at %ls (%ls)\n", baseUrl.c_str(), LogReason(error).c_str());
        return 1;
    }
    DownloadList downloads;
    uint64_t bytes = 0;
    for (const ManifestEntry& entry : manifest.files) {
        downloads.entries.push_back(&entry);
        downloads.totalTransfer += TransferSize(entry, manifest);
        bytes += entry.size;
    }
    InstallState state;
    auto t0 = Clock::now();
    const double cpu0 = ProcessCpuSeconds();
    bool ok = DownloadAll(g_run, downloads, manifest, &state, &error);
    double t = SecondsSince(t0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    if (!ok) {
        std::printf("fetch: failed: %ls\n", LogReason(error).c_str());
        return 1;
    }
    size_t n = downloads.entries.size();
    std::printf("fetch (%s, %u at a time): %zu files, %.1f MB in %.2f s = %.0f files/s, %.1f MB/s; "
                "%.2f s of CPU in this process\n",
                flush ? "with flush" : "without flush", g_downloadTransfers, n, bytes / 1e6, t, n / t,
                bytes / 1e6 / t, cpu);

    // The ceiling that CNG's SHA-256 sets on any download here.
    std::vector<unsigned char> block(64 * 1048576, 0x5A);
    t0 = Clock::now();
    HashInMemory(block.data(), block.size());
    double th = SecondsSince(t0);
    std::printf("  BCryptHashData alone in memory: %.0f MB/s\n", block.size() / 1e6 / th);
    return 0;
}

// WinHTTP alone: one GET into a sink that only counts, the ceiling that the
// platform's HTTP stack sets on a download.
struct Counted {
    uint64_t bytes = 0;
    uint64_t chunks = 0;
};

int RawBench(const std::wstring& url) {
    Counted counted;
    auto t0 = Clock::now();
    const double cpu0 = ProcessCpuSeconds();
    plat::HttpSession session = plat::OpenHttpSession(kUserAgent);
    plat::HttpResult result = plat::HttpGet(
        session, url,
        [](void* context, const void*, uint32_t size) {
            auto* c = static_cast<Counted*>(context);
            c->bytes += size;
            ++c->chunks;
            return true;
        },
        &counted);
    double t = SecondsSince(t0);
    plat::CloseHttpSession(session);
    if (result.outcome != plat::HttpOutcome::Complete) {
        std::printf("raw: the GET failed\n");
        return 1;
    }
    std::printf("WinHTTP alone: %.1f MB in %.2f s = %.0f MB/s, %llu reads of %.0f KB on average; "
                "%.2f s of CPU in this process\n",
                counted.bytes / 1e6, t, counted.bytes / 1e6 / t,
                static_cast<unsigned long long>(counted.chunks),
                counted.bytes / 1024.0 / static_cast<double>(std::max<uint64_t>(counted.chunks, 1)),
                ProcessCpuSeconds() - cpu0);
    return 0;
}

// The HTTP part of a download alone: every blob of the list GET into a
// sink that only counts, N at a time in one session, no file touched.
int GetsBench(const std::wstring& baseUrl, unsigned transfers) {
    std::string text;
    UpdateError error;
    Manifest manifest;
    if (!FetchUrl(baseUrl + L"manifest.txt", AppendToMemory, &text, &error) ||
        !ParseManifest(text, &manifest)) {
        std::printf("gets: no file list at %ls\n", baseUrl.c_str());
        return 1;
    }
    std::atomic<size_t> next{0}, failed{0};
    auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < transfers; ++i)
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < manifest.files.size();) {
                Counted counted;
                UpdateError e;
                if (!FetchUrl(
                        baseUrl + L"blobs/" + WideFromUtf8(manifest.files[k].hash),
                        [](void* c, const void*, uint32_t size) {
                            static_cast<Counted*>(c)->bytes += size;
                            return true;
                        },
                        &counted, &e))
                    failed++;
            }
        });
    for (std::thread& t : threads)
        t.join();
    double t = SecondsSince(t0);
    std::printf("gets (%u at a time, no files): %zu in %.2f s = %.0f files/s, %zu failed\n", transfers,
                manifest.files.size(), t, manifest.files.size() / t, failed.load());
    return failed ? 1 : 0;
}

int RunBench(const std::wstring& baseUrl, const std::wstring& folder) {
    g_run.baseUrl = baseUrl;
    g_run.gameFolder = WithSlash(folder);
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        std::printf("run: %ls must be a new folder\n", folder.c_str());
        return 1;
    }
    auto t0 = Clock::now();
    const double cpu0 = ProcessCpuSeconds();
    RunUpdate(g_run);
    const double t = SecondsSince(t0), cpu = ProcessCpuSeconds() - cpu0;
    const UpdateStatus status = CopyUpdateStatus();
    if (status.phase != UpdatePhase::UpToDate) {
        std::printf("run: ended in phase %d: %ls\n", static_cast<int>(status.phase),
                    LogReason(status.error).c_str());
        return 1;
    }
    std::printf("run (a whole update run, no window): %.2f s; %.2f s of CPU in this process\n", t, cpu);
    return 0;
}

} // namespace

// The process's committed bytes, now and at their peak.
double PrivateMegabytes(bool peak = false) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(peak ? counters.PeakPagefileUsage : counters.PagefileUsage) / 1048576.0;
}

// Reads `path` in 1 MiB blocks into the platform's SHA-256: the floor of any
// pass over the file.
bool ReadAndHash(const std::wstring& path) {
    plat::FileHandle file = plat::OpenFile(path, plat::FileOpen::ReadSequential, plat::kShareRead);
    plat::HashHandle hash = plat::Sha256Begin();
    if (!file || !hash) return false;
    std::vector<unsigned char> block(1 << 20);
    uint32_t got = 0;
    while (plat::ReadFile(file, block.data(), static_cast<uint32_t>(block.size()), &got) && got > 0)
        plat::Sha256Add(hash, block.data(), got);
    unsigned char digest[32];
    plat::Sha256Finish(hash, digest);
    plat::CloseFile(file);
    return true;
}

// A 20 GB file of 64 KiB chunks: its index as served, then parsed and
// planned against an installed copy, as a launcher does; prints the private
// bytes the plan holds and the peak while planning (Windows' peak counter,
// read before anything else of the benchmark is allocated).
void PlanMemory(const ManifestEntry& installed) {
    const double before = PrivateMegabytes();
    ChunkIndex big;
    big.sizes = kChunkSizes;
    big.fileSize = 20ull << 30;
    const size_t count = static_cast<size_t>(big.fileSize / kChunkSizes.normalSize);
    big.chunks.resize(count);
    for (size_t i = 0; i < count; ++i) {
        ChunkEntry& c = big.chunks[i];
        c.size = c.storedSize = kChunkSizes.normalSize;
        std::memcpy(c.digest.data(), &i, sizeof i);
    }
    std::string bytes = FormatChunkIndex(big);
    big = {};
    const double served = PrivateMegabytes() - before; // the bytes as fetched
    ChunkIndex parsed;
    if (ParseChunkIndex(bytes, big.fileSize = 20ull << 30, &parsed) != ChunkIndexFault::None) return;
    const double indexMb = static_cast<double>(bytes.size()) / 1048576.0;
    bytes = {};
    ManifestEntry huge = installed;
    huge.size = 20ull << 30;
    PatchPlan plan;
    PlanPatchFrom(g_run, huge, std::move(parsed), 0, huge.size, &plan);
    std::printf("20 GB file, %zu chunks, index %.1f MB (%.1f MB as fetched): the plan holds %.1f MB; the "
                "process's peak while planning is %.1f MB above its start\n",
                count, indexMb, served, PrivateMegabytes() - before, PrivateMegabytes(true) - before);
}

int CutBench(const std::wstring& folder, size_t megabytes) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    g_run.gameFolder = WithSlash(folder);
    {
        // A small installed copy: the memory goes with the index, not the copy.
        ManifestEntry small;
        small.path = L"small.pak";
        std::vector<unsigned char> some(4 << 20, 7);
        if (!WriteWhole(g_run.gameFolder + small.path, some.data(), some.size())) return 1;
        PlanMemory(small);
        ::DeleteFileW((g_run.gameFolder + small.path).c_str());
    }
    std::vector<unsigned char> data = Noise(megabytes << 20);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    g_run.gameFolder = WithSlash(folder);
    ManifestEntry entry;
    entry.path = L"world.pak";
    entry.size = data.size();
    entry.hash = HashInMemory(data.data(), data.size());
    if (!WriteWhole(g_run.gameFolder + entry.path, data.data(), data.size())) {
        std::printf("cut: cannot write the file\n");
        return 1;
    }
    // The index of the same bytes, as the publisher makes it: every chunk
    // is then found, which is the most the planning reads and hashes.
    ChunkIndex index;
    index.sizes = kChunkSizes;
    index.fileSize = data.size();
    for (size_t at = 0; at < data.size();) {
        ChunkEntry c;
        c.offset = at;
        c.size = static_cast<uint32_t>(NextChunkLength(data.data() + at, data.size() - at, kChunkSizes));
        c.storedSize = c.size;
        DigestOf(data.data() + at, c.size, &c.digest);
        index.chunks.push_back(c);
        at += c.size;
    }
    data = {};

    const double mb = static_cast<double>(entry.size) / 1e6;
    std::vector<double> raw, cut;
    for (int round = 0; round < 4; ++round) { // round 0 warms the page cache and is not counted
        auto t0 = Clock::now();
        if (!ReadAndHash(g_run.gameFolder + entry.path)) return 1;
        const double tr = SecondsSince(t0);
        PatchPlan plan;
        t0 = Clock::now();
        PlanPatchFrom(g_run, entry, index, 0, entry.size, &plan);
        const double tc = SecondsSince(t0);
        if (plan.fetchCount != 0) {
            std::printf("cut: the plan did not find every chunk of the file in itself\n");
            return 1;
        }
        if (round == 0) continue;
        raw.push_back(tr);
        cut.push_back(tc);
    }
    const double tr = Median(raw), tc = Median(cut);
    std::printf(
        "read, cut and hash every chunk (a patch's planning): %.0f MB in %.2f s = %.0f MB/s (median of 3)\n",
        mb, tc, mb / tc);
    std::printf("read and hash through the platform alone: %.2f s = %.0f MB/s\n", tr, mb / tr);
    std::printf("planning / read-and-hash throughput = %.3f\n", tr / tc);

    ::DeleteFileW((g_run.gameFolder + entry.path).c_str());
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"check" && argc >= 3)
        return CheckBench(argv[2], argc > 3 ? static_cast<size_t>(_wtoi(argv[3])) : 20000);
    if (mode == L"hash" && argc >= 3)
        return HashBench(argv[2], argc > 3 ? static_cast<size_t>(_wtoi(argv[3])) : 1024);
    if (mode == L"fetch" && argc >= 4) {
        std::wstring base = argv[2];
        if (base.back() != L'/') base += L'/';
        bool flush = true;
        for (int i = 4; i < argc; ++i) {
            if (std::wstring(argv[i]) == L"noflush") flush = false;
            if (std::wstring(argv[i]) == L"transfers" && i + 1 < argc)
                g_downloadTransfers = static_cast<unsigned>(_wtoi(argv[++i]));
        }
        return FetchBench(base, argv[3], flush);
    }
    if (mode == L"raw" && argc >= 3) return RawBench(argv[2]);
    if (mode == L"cut" && argc >= 3)
        return CutBench(argv[2], argc > 3 ? static_cast<size_t>(_wtoi(argv[3])) : 512);
    if (mode == L"run" && argc >= 4) {
        std::wstring base = argv[2];
        if (base.back() != L'/') base += L'/';
        return RunBench(base, argv[3]);
    }
    if (mode == L"gets" && argc >= 3) {
        std::wstring base = argv[2];
        if (base.back() != L'/') base += L'/';
        return GetsBench(base, argc > 3 ? static_cast<unsigned>(_wtoi(argv[3])) : 1);
    }
    std::fputs(
        "usage: update_bench.exe check FOLDER [FILES] | hash FOLDER [MB] | fetch BASE_URL FOLDER [noflush]"
        " [transfers N] | run BASE_URL FOLDER | raw URL | gets BASE_URL [N] | cut FOLDER [MB]\n",
        stderr);
    return 2;
}
