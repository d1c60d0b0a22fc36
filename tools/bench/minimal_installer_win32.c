/* The floor of the small-files benchmark: the least a correct installer of
 * the same files does, written against the platform alone, so that the
 * launcher's rate can be printed beside it in the same run.
 *
 * For every "file <sha256> <size> <path>" line of a file list, on THREADS
 * threads sharing one WinHTTP session: GET base + "blobs/" + digest into
 * memory, SHA-256 it with CNG and compare, write it to <path>.part, flush
 * it, and move it over <path> with write-through. A folder is made only when
 * the .part cannot be created for want of it. No signature, no install
 * record, no progress, no window: what remains is what any installer that
 * loses nothing must pay for.
 *
 * Usage: minimal_installer.exe BASE_URL LIST_FILE FOLDER [THREADS]
 * Prints "minimal installer: N files in S s = R files/s (T threads)". */
#include <windows.h>

#include <bcrypt.h>
#include <winhttp.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef struct {
    char hash[65];
    unsigned long long size;
    wchar_t path[MAX_PATH];
} Entry;

static Entry* g_entries;
static LONG g_count, g_next = -1, g_failed;
static HINTERNET g_session;
static wchar_t g_host[256], g_prefix[1024], g_folder[MAX_PATH];
static INTERNET_PORT g_port;
static BCRYPT_ALG_HANDLE g_sha256;

static int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
}

static int DigestMatches(const unsigned char* data, ULONG size, const char* hex) {
    unsigned char digest[32];
    if (BCryptHash(g_sha256, NULL, 0, (PUCHAR)data, size, digest, 32) != 0) return 0;
    for (int i = 0; i < 32; ++i)
        if (HexDigit(hex[2 * i]) != digest[i] >> 4 || HexDigit(hex[2 * i + 1]) != (digest[i] & 15)) return 0;
    return 1;
}

/* Makes every missing folder of `path` below the install folder. */
static void MakeFolders(wchar_t* path) {
    for (wchar_t* at = path + wcslen(g_folder); *at; ++at) {
        if (*at != L'\\') continue;
        *at = 0;
        CreateDirectoryW(path, NULL);
        *at = L'\\';
    }
}

static int Install(HINTERNET connection, const Entry* e, unsigned char* buffer) {
    wchar_t object[1200];
    swprintf(object, 1200, L"%lsblobs/%hs", g_prefix, e->hash);
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", object, NULL, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (!request) return 0;
    ULONG got = 0;
    DWORD status = 0, length = sizeof status;
    int ok =
        WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(request, NULL) &&
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX) &&
        status == 200;
    for (DWORD read = 1; ok && read > 0;) {
        ok = got < e->size + 1 && WinHttpReadData(request, buffer + got, (DWORD)(e->size + 1 - got), &read);
        got += read;
    }
    WinHttpCloseHandle(request);
    if (!ok || got != e->size || !DigestMatches(buffer, got, e->hash)) return 0;

    wchar_t target[MAX_PATH + 8], part[MAX_PATH + 8];
    swprintf(target, MAX_PATH + 8, L"%ls%ls", g_folder, e->path);
    swprintf(part, MAX_PATH + 8, L"%ls.part", target);
    HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        MakeFolders(part);
        file = CreateFileW(part, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    ok = WriteFile(file, buffer, got, &written, NULL) && written == got && FlushFileBuffers(file);
    CloseHandle(file);
    return ok && MoveFileExW(part, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

static DWORD WINAPI Worker(void* unused) {
    (void)unused;
    HINTERNET connection = WinHttpConnect(g_session, g_host, g_port, 0);
    unsigned char* buffer = NULL;
    size_t capacity = 0;
    for (LONG k; connection && (k = InterlockedIncrement(&g_next)) < g_count;) {
        if (g_entries[k].size + 1 > capacity) {
            free(buffer);
            capacity = (size_t)g_entries[k].size + 1;
            buffer = malloc(capacity);
        }
        if (!buffer || !Install(connection, &g_entries[k], buffer)) InterlockedIncrement(&g_failed);
    }
    free(buffer);
    if (connection) WinHttpCloseHandle(connection);
    return 0;
}

/* Reads the file lines of a list: digest, size, path (slashes made backslashes). */
static int ReadList(const wchar_t* listPath) {
    FILE* f = _wfopen(listPath, L"rb");
    if (!f) return 0;
    char line[2048];
    LONG capacity = 1024;
    g_entries = malloc(sizeof(Entry) * (size_t)capacity);
    while (g_entries && fgets(line, sizeof line, f)) {
        char hash[65], path[1800];
        unsigned long long size;
        if (sscanf(line, "file %64s %llu %1799[^\r\n]", hash, &size, path) != 3) continue;
        if (g_count == capacity) g_entries = realloc(g_entries, sizeof(Entry) * (size_t)(capacity *= 2));
        if (!g_entries) break;
        Entry* e = &g_entries[g_count++];
        memcpy(e->hash, hash, 65);
        e->size = size;
        MultiByteToWideChar(CP_UTF8, 0, path, -1, e->path, MAX_PATH);
        for (wchar_t* c = e->path; *c; ++c)
            if (*c == L'/') *c = L'\\';
    }
    fclose(f);
    return g_entries != NULL && g_count > 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fwprintf(stderr, L"usage: minimal_installer.exe BASE_URL LIST_FILE FOLDER [THREADS]\n");
        return 2;
    }
    const int threads = argc > 4 ? _wtoi(argv[4]) : 8;
    URL_COMPONENTS parts = {sizeof parts};
    parts.lpszHostName = g_host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = g_prefix;
    parts.dwUrlPathLength = 1024;
    if (!WinHttpCrackUrl(argv[1], 0, 0, &parts) || !ReadList(argv[2])) {
        fwprintf(stderr, L"minimal installer: bad URL or list\n");
        return 2;
    }
    g_port = parts.nPort;
    swprintf(g_folder, MAX_PATH, L"%ls%ls", argv[3], argv[3][wcslen(argv[3]) - 1] == L'\\' ? L"" : L"\\");
    CreateDirectoryW(g_folder, NULL);
    if (BCryptOpenAlgorithmProvider(&g_sha256, BCRYPT_SHA256_ALGORITHM, NULL, 0) != 0) return 1;
    g_session = WinHttpOpen(L"minimal-installer/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
    DWORD connections = (DWORD)threads;
    WinHttpSetOption(g_session, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof connections);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    HANDLE workers[64];
    const int count = threads < 1 ? 1 : (threads > 64 ? 64 : threads);
    for (int i = 0; i < count; ++i)
        workers[i] = CreateThread(NULL, 0, Worker, NULL, 0, NULL);
    WaitForMultipleObjects((DWORD)count, workers, TRUE, INFINITE);
    QueryPerformanceCounter(&end);
    const double seconds = (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
    printf("minimal installer: %ld files in %.2f s = %.0f files/s (%d threads)%s\n", g_count - g_failed,
           seconds, (double)(g_count - g_failed) / seconds, count, g_failed ? ", some FAILED" : "");
    return g_failed ? 1 : 0;
}
