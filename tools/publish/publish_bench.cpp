// Benchmark of a large publication: generates a 2 GiB game folder of 20,000
// files (three quarters incompressible like packed assets, one quarter text
// that gzip shrinks), publishes it into a fresh site, and prints the hashing
// throughput next to what `openssl speed -evp sha256` measures for one core,
// times the number of workers. The goal is a ratio of at least 0.85. Beside
// it, a bare read-and-hash loop over the same files shows what reading them
// through read(2) leaves of that. It only prints figures; nothing passes or
// fails.
//
// With --large, the folder is instead 2 GiB in eight files of 256 MiB (one
// in four text), published twice into fresh sites, without and with chunks,
// to print what cutting large files into chunks adds to a publication.
//
// With --gzip-levels it only compresses 64 MiB of noise and 64 MiB of text
// in memory at each zlib level and prints the time and size of each.
//
// usage: publish_bench [--large | --gzip-levels] [WORK_FOLDER] [THREADS]
//   WORK_FOLDER defaults to /tmp/arvenhal-publish-bench-<pid>; it must not
//   exist and is deleted afterwards. The files are read back from the page
//   cache, as openssl speed hashes from memory.
#include "tools/publish/gzip_blob.h"
#include "tools/publish/parallel.h"
#include "tools/publish/publish.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFileCount = 20000;
constexpr uint64_t kTotalBytes = 2ull << 30;

std::string FilePath(const std::string& root, size_t i) {
    return root + "/data/d" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".bin";
}

uint64_t Next(uint64_t* state) {
    // xorshift64*: fast, and its output does not compress.
    *state ^= *state >> 12;
    *state ^= *state << 25;
    *state ^= *state >> 27;
    return *state * 2685821657736338717ull;
}

void FillRandom(uint64_t seed, std::vector<char>* bytes) {
    uint64_t state = seed | 1;
    size_t i = 0;
    for (; i + 8 <= bytes->size(); i += 8) {
        uint64_t v = Next(&state);
        memcpy(bytes->data() + i, &v, 8);
    }
    for (; i < bytes->size(); ++i)
        (*bytes)[i] = static_cast<char>(Next(&state));
}

void FillText(uint64_t seed, std::vector<char>* bytes) {
    static const char* const kWords[] = {"arvenhal ", "sword ",  "field ",   "texture ", "quest ", "0.25 ",
                                         "north ",    "shield ", "village ", "river\n",  "mana ",  "1024 "};
    uint64_t state = seed | 1;
    size_t i = 0;
    while (i < bytes->size()) {
        const char* word = kWords[Next(&state) % 12];
        for (; *word && i < bytes->size(); ++word)
            (*bytes)[i++] = *word;
    }
}

bool Generate(const std::string& root, std::vector<uint64_t>* sizes) {
    // Sizes spread over two orders of magnitude, scaled to the exact total.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<double> weights(kFileCount);
    double sum = 0;
    for (double& w : weights) {
        w = 1.0 + static_cast<double>(Next(&state) % 10000) / 100.0;
        sum += w;
    }
    uint64_t assigned = 0;
    for (size_t i = 0; i < kFileCount; ++i) {
        uint64_t size = i + 1 == kFileCount
                            ? kTotalBytes - assigned
                            : static_cast<uint64_t>(weights[i] / sum * static_cast<double>(kTotalBytes));
        sizes->push_back(size);
        assigned += size;
    }
    std::vector<char> bytes;
    for (size_t i = 0; i < kFileCount; ++i) {
        std::string folder = root + "/data/d" + std::to_string(i % 100);
        if (i < 100 && mkdir(folder.c_str(), 0755) != 0) return false;
        bytes.resize((*sizes)[i]);
        if (i % 4 == 3)
            FillText(2 * i + 1, &bytes);
        else
            FillRandom(2 * i + 1, &bytes);
        int fd = open(FilePath(root, i).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        close(fd);
    }
    // Written back now, so that the kernel's writeback does not run during
    // the measurement.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    bool flushed = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    return flushed;
}

// One core's SHA-256 speed in bytes per second, from openssl speed (which
// divides by the CPU time it got, not by the time that passed).
double OpensslSha256Speed() {
    FILE* pipe = popen("openssl speed -evp sha256 -bytes 1048576 -seconds 3 2>/dev/null", "r");
    if (pipe == nullptr) return 0;
    char line[512];
    double speed = 0;
    while (fgets(line, sizeof(line), pipe)) {
        if (strncmp(line, "sha256", 6) != 0 && strncmp(line, "SHA256", 6) != 0) continue;
        // "sha256   1907654.66k": thousands of bytes per second.
        const char* last = strrchr(line, ' ');
        if (last != nullptr) speed = strtod(last + 1, nullptr) * 1000.0;
    }
    pclose(pipe);
    return speed;
}

// The floor that reading sets: a bare loop that opens each file, reads it in
// 1 MiB blocks into EVP_DigestUpdate and closes it, on the same threads.
// Returns the seconds it took; `cpuSeconds` gets the process CPU time used.
double BareReadAndHashSeconds(const std::string& root, unsigned threads, double* cpuSeconds) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    auto start = std::chrono::steady_clock::now();
    RunParallel(kFileCount, threads, [&](size_t i) {
        thread_local std::vector<char> block(1 << 20);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        int fd = open(FilePath(root, i).c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = 0;
        while (fd >= 0 && (got = read(fd, block.data(), block.size())) > 0)
            EVP_DigestUpdate(context, block.data(), static_cast<size_t>(got));
        if (fd >= 0) close(fd);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
    });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    *cpuSeconds =
        static_cast<double>(c1.tv_sec - c0.tv_sec) + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e9;
    return seconds;
}

} // namespace

// Eight files of 256 MiB, two publications: what chunks add.
int LargeBench(const std::string& work, unsigned threads) {
    const std::string game = work + "/game";
    if (mkdir(work.c_str(), 0755) != 0 || mkdir(game.c_str(), 0755) != 0) {
        fprintf(stderr, "%s: cannot be created (it must not exist yet)\n", work.c_str());
        return 1;
    }
    std::vector<char> bytes(256u << 20);
    for (int i = 0; i < 8; ++i) {
        if (i % 4 == 3)
            FillText(static_cast<uint64_t>(2 * i + 1), &bytes);
        else
            FillRandom(static_cast<uint64_t>(2 * i + 1), &bytes);
        const std::string path = game + "/pack" + std::to_string(i) + ".pak";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
        close(fd);
    }
    int fd = open(game.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || syncfs(fd) != 0) return 1;
    close(fd);
    // Without, with, without chunks: the two runs without share the drift
    // of a shared machine; each prints its time and its CPU time.
    double seconds[3] = {}, cpu[3] = {};
    PublishReport reports[3];
    for (int run = 0; run < 3; ++run) {
        const bool withChunks = run == 1;
        PublishOptions options;
        options.gameFolder = game;
        options.siteFolder = work + "/site-" + std::to_string(run);
        options.version = "bench";
        options.privateKeyPath = std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/test-signing-private.pem";
        options.threads = threads;
        options.allowTestKey = true;
        options.newSite = true;
        options.chunks = withChunks;
        struct rusage r0, r1;
        getrusage(RUSAGE_SELF, &r0);
        const auto start = std::chrono::steady_clock::now();
        if (!PublishRelease(options, &reports[run])) {
            for (const std::string& problem : reports[run].problems)
                fprintf(stderr, "refused: %s\n", problem.c_str());
            return 1;
        }
        seconds[run] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &r1);
        if ((reports[run].chunkedFiles > 0) != withChunks) {
            fprintf(stderr, "the publication %s chunks cut %zu files\n", withChunks ? "with" : "without",
                    reports[run].chunkedFiles);
            return 1;
        }
        const auto cpuOf = [](const struct rusage& r) {
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        cpu[run] = cpuOf(r1) - cpuOf(r0);
        printf("publish %s chunks: %.1f s, %.1f CPU-s\n", withChunks ? "with" : "without", seconds[run],
               cpu[run]);
        fflush(stdout);
        std::filesystem::remove_all(options.siteFolder);
    }
    std::filesystem::remove_all(work);
    printf("2 GiB in 8 files of 256 MiB on %u threads: with chunks (%zu chunks, %.1f MB stored) / without = "
           "%.2f x in time, %.2f x in CPU time\n",
           reports[1].threads, reports[1].chunksWritten, static_cast<double>(reports[1].chunkBytes) / 1e6,
           2 * seconds[1] / (seconds[0] + seconds[2]), 2 * cpu[1] / (cpu[0] + cpu[2]));
    return 0;
}

// One core's gzip of noise and of text at each level.
int GzipLevels() {
    std::vector<char> noise(64u << 20), text(64u << 20);
    FillRandom(1, &noise);
    FillText(2, &text);
    printf("%6s %22s %22s\n", "level", "noise: MB/s, of size", "text: MB/s, of size");
    for (int level : {1, 3, 6, 9}) {
        printf("%6d", level);
        for (const std::vector<char>* data : {&noise, &text}) {
            const auto start = std::chrono::steady_clock::now();
            const std::string gz = GzipBytes(std::string_view(data->data(), data->size()), level);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printf(" %12.1f %8.3f", static_cast<double>(data->size()) / 1e6 / seconds,
                   static_cast<double>(gz.size()) / static_cast<double>(data->size()));
        }
        printf("\n");
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--gzip-levels") return GzipLevels();
    const bool large = argc > 1 && std::string(argv[1]) == "--large";
    if (large) {
        --argc;
        ++argv;
    }
    std::string work = argc > 1 ? argv[1] : "/tmp/arvenhal-publish-bench-" + std::to_string(getpid());
    unsigned threads = WorkerCount(argc > 2 ? static_cast<unsigned>(atoi(argv[2])) : 0);
    if (large) return LargeBench(work, threads);
    std::string game = work + "/game", site = work + "/site";
    if (mkdir(work.c_str(), 0755) != 0 || mkdir(game.c_str(), 0755) != 0 ||
        mkdir((game + "/data").c_str(), 0755) != 0) {
        fprintf(stderr, "%s: cannot be created (it must not exist yet)\n", work.c_str());
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    std::vector<uint64_t> sizes;
    bool generated = Generate(game, &sizes);
    double generateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!generated) {
        fprintf(stderr, "cannot generate the game folder under %s\n", game.c_str());
        std::filesystem::remove_all(work);
        return 1;
    }
    printf("game folder: %zu files, %llu bytes, generated in %.1f s\n", kFileCount,
           static_cast<unsigned long long>(kTotalBytes), generateSeconds);

    std::string loadBefore = "unknown\n";
    if (FILE* load = fopen("/proc/loadavg", "r")) {
        char line[128];
        if (fgets(line, sizeof(line), load)) loadBefore = line;
        fclose(load);
    }
    double oneCore = OpensslSha256Speed();
    double bareCpu = 0;
    double bareSeconds = BareReadAndHashSeconds(game, threads, &bareCpu);

    PublishOptions options;
    options.gameFolder = game;
    options.siteFolder = site;
    options.version = "bench";
    options.privateKeyPath = std::string(ARVENHAL_SOURCE_DIR) + "/tests/keys/test-signing-private.pem";
    options.threads = threads;
    options.allowTestKey = true;
    options.newSite = true;
    PublishReport report;
    start = std::chrono::steady_clock::now();
    bool published = PublishRelease(options, &report);
    double publishSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(work);
    if (!published) {
        for (const std::string& problem : report.problems)
            fprintf(stderr, "refused: %s\n", problem.c_str());
        return 1;
    }

    double hashing = static_cast<double>(report.hashedBytes) / report.hashSeconds;
    double perCpuSecond = static_cast<double>(report.hashedBytes) / report.hashCpuSeconds;
    printf("publish: %.1f s in all; %zu blobs, %zu gz forms; storing (copy, check, gzip) %.1f s\n",
           publishSeconds, report.blobsWritten, report.gzLines, report.storeSeconds);
    printf("hashing: %.1f MB in %.2f s = %.1f MB/s on %u threads\n",
           static_cast<double>(report.hashedBytes) / 1e6, report.hashSeconds, hashing / 1e6, report.threads);
    if (oneCore <= 0) {
        printf("openssl speed: not available\n");
        return 0;
    }
    double cores = oneCore * report.threads;
    printf("openssl speed -evp sha256 -bytes 1048576 -seconds 3: %.1f MB/s on one core, x %u = %.1f MB/s\n",
           oneCore / 1e6, report.threads, cores / 1e6);
    printf("ratio: %.3f (goal 0.85)\n", hashing / cores);
    // On a machine shared with other work the threads get less than whole
    // cores; bytes per CPU-second show the code's own cost regardless.
    printf("hashing per CPU-second: %.1f MB/s = %.3f of one core's openssl speed (%.2f CPU-s over %.2f s)\n",
           perCpuSecond / 1e6, perCpuSecond / oneCore, report.hashCpuSeconds, report.hashSeconds);
    double bare = static_cast<double>(kTotalBytes) / bareSeconds;
    printf("bare loop (open, read 1 MiB blocks, EVP_DigestUpdate, close) over the same files: %.1f MB/s "
           "= %.3f of openssl speed x %u (%.2f CPU-s); publish hashing / bare loop = %.3f\n",
           bare / 1e6, bare / cores, report.threads, bareCpu, hashing / bare);
    printf("load average before the run: %s", loadBefore.c_str());
    return 0;
}
