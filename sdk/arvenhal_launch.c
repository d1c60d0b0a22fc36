/* Arvenhal launch SDK: the argument parser, the object names and, on
 * Windows, the launch mapping and the show event. See arvenhal_launch.h.
 *
 * Contents: command-line parsing, object names, launch mapping, show event.
 */
#include "arvenhal_launch.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

/* ---- Command-line parsing ------------------------------------------------ */

static int IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

/* Where the arguments begin: after the program path, which toggles quoting at
 * each double quote and ends at the first blank outside quotes. So
 * "C:\Program Files\x.exe" is one path, and so is "x.exe"--lang=fr, whose
 * would-be argument is not a separate token. An unclosed quote makes the
 * whole line the path. */
static size_t ArgumentsStart(const wchar_t* text, size_t length) {
    size_t i = 0;
    int quoted = 0;
    while (i < length && text[i] != 0) {
        if (text[i] == L'"') {
            quoted = !quoted;
        } else if (!quoted && IsBlank(text[i])) {
            break;
        }
        i++;
    }
    return i;
}

/* Whether the token [token, token + n) starts with the ASCII `key`; on a
 * match *value and *valueLength describe the rest. */
static int TokenHasKey(const wchar_t* token, size_t n, const char* key, const wchar_t** value,
                       size_t* valueLength) {
    size_t keyLength = strlen(key);
    size_t i;
    if (n < keyLength) return 0;
    for (i = 0; i < keyLength; i++) {
        if (token[i] != (wchar_t)(unsigned char)key[i]) return 0;
    }
    *value = token + keyLength;
    *valueLength = n - keyLength;
    return 1;
}

/* Unsigned decimal digits only (no sign, no blanks), at least one, at most
 * `max` in value; the check comes before each step, so nothing overflows or
 * wraps however long the digit run is. */
static int ParseDecimal(const wchar_t* s, size_t n, uint32_t max, uint32_t* out) {
    uint32_t value = 0;
    size_t i;
    if (n == 0) return 0;
    for (i = 0; i < n; i++) {
        uint32_t digit;
        if (s[i] < L'0' || s[i] > L'9') return 0;
        digit = (uint32_t)(s[i] - L'0');
        if (digit > max || value > (max - digit) / 10u) return 0;
        value = value * 10u + digit;
    }
    *out = value;
    return 1;
}

/* Exactly two lower-case ASCII letters, as the launcher writes its codes. */
static int ParseLanguage(const wchar_t* s, size_t n, char out[3]) {
    size_t i;
    if (n != 2) return 0;
    for (i = 0; i < 2; i++) {
        if (s[i] < L'a' || s[i] > L'z') return 0;
    }
    out[0] = (char)s[0];
    out[1] = (char)s[1];
    out[2] = 0;
    return 1;
}

int ArvParseCommandLineN(const wchar_t* text, size_t length, ArvLaunchArgs* out) {
    size_t i;
    int haveLang = 0, haveCascade = 0, havePrelaunch = 0;
    memset(out, 0, sizeof *out);
    if (!text) return 0;
    i = ArgumentsStart(text, length);
    while (i < length && text[i] != 0) {
        size_t start, n;
        const wchar_t* value;
        size_t valueLength;
        uint32_t number;
        if (IsBlank(text[i])) {
            i++;
            continue;
        }
        start = i;
        while (i < length && text[i] != 0 && !IsBlank(text[i]))
            i++;
        n = i - start;
        if (TokenHasKey(text + start, n, "--lang=", &value, &valueLength)) {
            if (!haveLang) haveLang = ParseLanguage(value, valueLength, out->lang);
        } else if (TokenHasKey(text + start, n, "--cascade=", &value, &valueLength)) {
            if (!haveCascade && ParseDecimal(value, valueLength, 3u, &number) && number >= 1u) {
                out->cascade = (int)number;
                haveCascade = 1;
            }
        } else if (TokenHasKey(text + start, n, "--prelaunch=", &value, &valueLength)) {
            /* Process id 0 is the system idle process, never a launcher. */
            if (!havePrelaunch && ParseDecimal(value, valueLength, 0xFFFFFFFFu, &number) && number != 0u) {
                out->launcherPid = number;
                havePrelaunch = 1;
            }
        }
    }
    return haveLang;
}

int ArvParseCommandLine(const wchar_t* commandLine, ArvLaunchArgs* out) {
    return ArvParseCommandLineN(commandLine, ARV_COMMAND_LINE_MAX, out);
}

/* ---- Object names -------------------------------------------------------- */

static int FormatName(const char* prefix, uint32_t pid, wchar_t* out, size_t capacity) {
    char digits[10];
    size_t digitCount = 0, prefixLength = strlen(prefix), i;
    if (!out) return 0;
    do {
        digits[digitCount++] = (char)('0' + pid % 10u);
        pid /= 10u;
    } while (pid != 0u);
    if (capacity < prefixLength + digitCount + 1) {
        if (capacity > 0) out[0] = 0;
        return 0;
    }
    for (i = 0; i < prefixLength; i++)
        out[i] = (wchar_t)(unsigned char)prefix[i];
    for (i = 0; i < digitCount; i++)
        out[prefixLength + i] = (wchar_t)digits[digitCount - 1 - i];
    out[prefixLength + digitCount] = 0;
    return 1;
}

int ArvLaunchMappingName(uint32_t pid, wchar_t* out, size_t capacity) {
    return FormatName("Local\\ArvenhalLaunch_", pid, out, capacity);
}

int ArvShowEventName(uint32_t pid, wchar_t* out, size_t capacity) {
    return FormatName("Local\\ArvenhalPlay_", pid, out, capacity);
}

#ifdef _WIN32

int ArvParseOwnCommandLine(ArvLaunchArgs* out) {
    return ArvParseCommandLine(GetCommandLineW(), out);
}

/* ---- Launch mapping ------------------------------------------------------ */

int ArvCreateLaunchMapping(ArvLaunchMapping* out) {
    wchar_t name[ARV_OBJECT_NAME_CAPACITY];
    HANDLE mapping;
    void* view;
    out->handle = NULL;
    out->fields = NULL;
    if (!ArvLaunchMappingName((uint32_t)GetCurrentProcessId(), name, ARV_OBJECT_NAME_CAPACITY)) return 0;
    /* If the name exists already this opens it; the layout is rewritten below
     * except the command, which may already ask us to close. */
    mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, ARV_LAUNCH_MAPPING_SIZE, name);
    if (!mapping) return 0;
    view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, ARV_LAUNCH_MAPPING_SIZE);
    if (!view) {
        CloseHandle(mapping);
        return 0;
    }
    out->handle = mapping;
    out->fields = (volatile uint32_t*)view;
    out->fields[ARV_OFFSET_PROGRESS / 4] = 0u; /* 0.0f */
    out->fields[ARV_OFFSET_STAGE / 4] = 0u;
    MemoryBarrier(); /* the fields before the magic that validates them */
    out->fields[ARV_OFFSET_MAGIC / 4] = ARV_LAUNCH_MAGIC;
    return 1;
}

void ArvPublishProgress(ArvLaunchMapping* mapping, float progress) {
    uint32_t bits;
    if (!mapping || !mapping->fields) return;
    if (!(progress >= 0.0f)) progress = 0.0f; /* also NaN */
    if (progress > 1.0f) progress = 1.0f;
    memcpy(&bits, &progress, sizeof bits);
    mapping->fields[ARV_OFFSET_PROGRESS / 4] = bits;
}

void ArvPublishStage(ArvLaunchMapping* mapping, int stage) {
    if (!mapping || !mapping->fields) return;
    if (stage < 0) stage = 0;
    if (stage > ARV_STAGE_MAX) stage = ARV_STAGE_MAX;
    mapping->fields[ARV_OFFSET_STAGE / 4] = (uint32_t)stage;
}

int ArvCloseRequested(const ArvLaunchMapping* mapping) {
    if (!mapping || !mapping->fields) return 0;
    return mapping->fields[ARV_OFFSET_COMMAND / 4] == ARV_CLOSE_COMMAND;
}

void ArvReleaseLaunchMapping(ArvLaunchMapping* mapping) {
    if (!mapping) return;
    if (mapping->fields) UnmapViewOfFile((const void*)mapping->fields);
    if (mapping->handle) CloseHandle((HANDLE)mapping->handle);
    mapping->fields = NULL;
    mapping->handle = NULL;
}

/* ---- Show event ---------------------------------------------------------- */

int ArvOpenShowEvent(ArvShowEvent* out) {
    wchar_t name[ARV_OBJECT_NAME_CAPACITY];
    HANDLE event;
    out->handle = NULL;
    if (!ArvShowEventName((uint32_t)GetCurrentProcessId(), name, ARV_OBJECT_NAME_CAPACITY)) return 0;
    /* Creating an existing event opens it and leaves its state alone. */
    event = CreateEventW(NULL, TRUE, FALSE, name);
    /* The launcher's event may grant less than the full access that creation
     * asks for; waiting needs only SYNCHRONIZE. */
    if (!event && GetLastError() == ERROR_ACCESS_DENIED) event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (!event) return 0;
    out->handle = event;
    return 1;
}

int ArvWaitForShowEvent(const ArvShowEvent* event, uint32_t timeoutMs) {
    if (!event || !event->handle) return 0;
    return WaitForSingleObject((HANDLE)event->handle, (DWORD)timeoutMs) == WAIT_OBJECT_0;
}

void ArvCloseShowEvent(ArvShowEvent* event) {
    if (!event) return;
    if (event->handle) CloseHandle((HANDLE)event->handle);
    event->handle = NULL;
}

#endif /* _WIN32 */
