/* Arvenhal launch SDK: the argument parser, the object names and, on
 * Windows, the launch mapping and the show event. See arvenhal_launch.h.
 *
 * Contents: command-line parsing, object names, owner-only objects, launch
 * mapping, show event, launcher process.
 */
#include "arvenhal_launch.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif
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

/* ---- Owner-only objects -------------------------------------------------- */

/* The security both sides give the shared objects: the current user as
 * owner (named explicitly: an elevated token's default owner is the
 * Administrators group) and a protected access list with one entry, that
 * user with `access`. No other account can open the object, and nothing is
 * inherited from the namespace. The descriptor points into the record, which
 * therefore stays where it was filled. */
typedef struct OwnerOnlySecurity {
    union {
        TOKEN_USER user;
        unsigned char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } token; /* the current user's SID, from the process token */
    union {
        TOKEN_OWNER owner;
        unsigned char bytes[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
    } defaultOwner; /* what an object made without a descriptor gets as owner */
    union {
        ACL acl;
        DWORD alignment; /* an ACL starts on a DWORD boundary */
        unsigned char bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } dacl;
    SECURITY_DESCRIPTOR descriptor; /* absolute: owner and DACL point into this record */
    SECURITY_ATTRIBUTES attributes; /* what the Create* calls take */
} OwnerOnlySecurity;

static int MakeOwnerOnlySecurity(DWORD access, OwnerOnlySecurity* out) {
    HANDLE token;
    DWORD size = 0;
    BOOL read;
    PSID user;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    read = GetTokenInformation(token, TokenUser, out->token.bytes, (DWORD)sizeof out->token.bytes, &size) &&
           GetTokenInformation(token, TokenOwner, out->defaultOwner.bytes,
                               (DWORD)sizeof out->defaultOwner.bytes, &size);
    CloseHandle(token);
    if (!read) return 0;
    user = out->token.user.User.Sid;
    if (!InitializeAcl(&out->dacl.acl, (DWORD)sizeof out->dacl.bytes, ACL_REVISION) ||
        !AddAccessAllowedAce(&out->dacl.acl, ACL_REVISION, access, user) ||
        !InitializeSecurityDescriptor(&out->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&out->descriptor, user, FALSE) ||
        !SetSecurityDescriptorDacl(&out->descriptor, TRUE, &out->dacl.acl, FALSE) ||
        !SetSecurityDescriptorControl(&out->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return 0;
    out->attributes.nLength = (DWORD)sizeof out->attributes;
    out->attributes.lpSecurityDescriptor = &out->descriptor;
    out->attributes.bInheritHandle = FALSE;
    return 1;
}

/* Principals an object of this user may let in besides the user: the
 * system, the administrators, the user's logon session and "owner rights".
 * A launcher from before the objects were made owner-only creates the show
 * event with the token's default security, which names them; any of them
 * can reach the user's objects anyway. Another account never can. */
static int TrustedPrincipal(PSID sid, const OwnerOnlySecurity* self) {
    static const SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    const SID_IDENTIFIER_AUTHORITY* authority;
    if (EqualSid(sid, self->token.user.User.Sid) || EqualSid(sid, self->defaultOwner.owner.Owner)) return 1;
    if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
        IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
        return 1;
    authority = GetSidIdentifierAuthority(sid);
    return memcmp(authority, &nt, sizeof nt) == 0 && *GetSidSubAuthorityCount(sid) == 3 &&
           *GetSidSubAuthority(sid, 0) == SECURITY_LOGON_IDS_RID; /* S-1-5-5-X-Y */
}

/* Whether the object behind `object` (opened with READ_CONTROL) was made by
 * this user: owned by the user (or the token's default owner), and its
 * access list grants the user something and no other account anything (the
 * trusted principals above aside). Deny entries only take access away, so
 * they may name anyone. A missing or NULL access list lets everyone in, an
 * empty one no one, and an entry of another kind (object, callback,
 * compound) is not one either side makes. */
static int OwnedByUserAlone(HANDLE object, const OwnerOnlySecurity* self) {
    union {
        void* alignment;
        unsigned char bytes[4096];
    } descriptor;
    DWORD needed = 0, i;
    int grantsUser = 0;
    PSID owner = NULL;
    PACL dacl = NULL;
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 descriptor.bytes, (DWORD)sizeof descriptor.bytes, &needed))
        return 0;
    if (!GetSecurityDescriptorOwner(descriptor.bytes, &owner, &defaulted) || !owner ||
        !(EqualSid(owner, self->token.user.User.Sid) || EqualSid(owner, self->defaultOwner.owner.Owner)))
        return 0;
    if (!GetSecurityDescriptorDacl(descriptor.bytes, &present, &dacl, &defaulted) || !present || !dacl)
        return 0;
    for (i = 0; i < dacl->AceCount; i++) {
        void* entry;
        const ACE_HEADER* header;
        PSID sid;
        if (!GetAce(dacl, i, &entry)) return 0;
        header = (const ACE_HEADER*)entry;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_OBJECT_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return 0;
        sid = (PSID) & ((ACCESS_ALLOWED_ACE*)entry)->SidStart;
        if (!TrustedPrincipal(sid, self)) return 0;
        if (EqualSid(sid, self->token.user.User.Sid) || EqualSid(sid, self->defaultOwner.owner.Owner))
            grantsUser = 1;
    }
    return grantsUser;
}

/* ---- Launch mapping ------------------------------------------------------ */

int ArvCreateLaunchMapping(ArvLaunchMapping* out) {
    wchar_t name[ARV_OBJECT_NAME_CAPACITY];
    OwnerOnlySecurity security;
    HANDLE mapping;
    void* view;
    out->handle = NULL;
    out->fields = NULL;
    if (!ArvLaunchMappingName((uint32_t)GetCurrentProcessId(), name, ARV_OBJECT_NAME_CAPACITY)) return 0;
    if (!MakeOwnerOnlySecurity(FILE_MAP_ALL_ACCESS, &security)) return 0;
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE, 0,
                                 ARV_LAUNCH_MAPPING_SIZE, name);
    if (!mapping) return 0;
    /* Someone else made it: whatever it holds (a close command) or whoever
     * may write it is not ours to trust. */
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        return 0;
    }
    view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, ARV_LAUNCH_MAPPING_SIZE);
    if (!view) {
        CloseHandle(mapping);
        return 0;
    }
    out->handle = mapping;
    out->fields = (volatile uint32_t*)view;
    out->fields[ARV_OFFSET_COMMAND / 4] = 0u;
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
    OwnerOnlySecurity security;
    HANDLE event;
    DWORD error;
    out->handle = NULL;
    if (!ArvShowEventName((uint32_t)GetCurrentProcessId(), name, ARV_OBJECT_NAME_CAPACITY)) return 0;
    if (!MakeOwnerOnlySecurity(EVENT_ALL_ACCESS, &security)) return 0;
    /* Creating an existing event opens it and leaves its state alone. */
    event = CreateEventW(&security.attributes, TRUE, FALSE, name);
    error = GetLastError();
    /* An event that grants less than the full access creation asks for is
     * looked at too: waiting needs only SYNCHRONIZE. */
    if (!event && error == ERROR_ACCESS_DENIED) {
        event = OpenEventW(SYNCHRONIZE | READ_CONTROL, FALSE, name);
        error = ERROR_ALREADY_EXISTS;
    }
    if (!event) return 0;
    /* The launcher may have come first; anyone else's event could be held
     * unsignalled for ever, or signalled at will. */
    if (error == ERROR_ALREADY_EXISTS && !OwnedByUserAlone(event, &security)) {
        CloseHandle(event);
        return 0;
    }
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

/* ---- Launcher process ---------------------------------------------------- */

#ifndef PROCESS_QUERY_LIMITED_INFORMATION
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

int ArvOpenLauncherProcess(uint32_t launcherPid, ArvLauncherProcess* out) {
    HANDLE process;
    FILETIME ownStart, launcherStart, exited, kernel, user;
    out->handle = NULL;
    if (launcherPid == 0u) return 0;
    process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)launcherPid);
    if (!process) return 0;
    /* A process that has ended stays openable while anyone holds a handle to
     * it; and once it is gone its id may name a newer process. */
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT ||
        !GetProcessTimes(GetCurrentProcess(), &ownStart, &exited, &kernel, &user) ||
        !GetProcessTimes(process, &launcherStart, &exited, &kernel, &user) ||
        CompareFileTime(&launcherStart, &ownStart) > 0) {
        CloseHandle(process);
        return 0;
    }
    out->handle = process;
    return 1;
}

void ArvCloseLauncherProcess(ArvLauncherProcess* launcher) {
    if (!launcher) return;
    if (launcher->handle) CloseHandle((HANDLE)launcher->handle);
    launcher->handle = NULL;
}

int ArvWaitForShowOrLauncherExit(const ArvShowEvent* event, const ArvLauncherProcess* launcher,
                                 uint32_t timeoutMs) {
    HANDLE handles[2];
    DWORD count = 0, woken;
    const int canShow = event && event->handle;
    if (!launcher || !launcher->handle) {
        if (canShow && WaitForSingleObject((HANDLE)event->handle, 0) == WAIT_OBJECT_0) return ARV_WAIT_SHOW;
        return ARV_WAIT_LAUNCHER_GONE;
    }
    /* The show event first: when both are set the lower index is reported. */
    if (canShow) handles[count++] = (HANDLE)event->handle;
    handles[count++] = (HANDLE)launcher->handle;
    woken = WaitForMultipleObjects(count, handles, FALSE, (DWORD)timeoutMs);
    if (woken == WAIT_TIMEOUT) return ARV_WAIT_TIMEOUT;
    if (canShow && woken == WAIT_OBJECT_0) return ARV_WAIT_SHOW;
    return ARV_WAIT_LAUNCHER_GONE;
}

#endif /* _WIN32 */
