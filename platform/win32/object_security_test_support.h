// Helpers of the Windows-side tests of the named objects shared by the
// launcher and the game (the launcher's in platform/win32/, the SDK's in
// sdk/): objects made with a given security, as a squatter or the other side
// would make them, and a readable account of an object's security.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

inline std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !::ConvertSidToStringSidW(sid, &text)) return L"(none)";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

inline std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const BOOL read = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : L"";
}

// Security attributes from SDDL text in which {user} stands for the current
// user's SID; a null text gives none at all (the default security). Wine's
// parser reads "D:NO_ACCESS_CONTROL" as an empty access list, so that NULL
// list is set by hand.
struct Sddl {
    PSECURITY_DESCRIPTOR converted = nullptr;
    SECURITY_DESCRIPTOR nullDacl{}; // the owner of `converted` and a NULL access list
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};

    explicit Sddl(const wchar_t* text) {
        if (!text) return;
        std::wstring filled = text;
        const std::wstring user = CurrentUserSid();
        for (size_t at; (at = filled.find(L"{user}")) != std::wstring::npos;)
            filled.replace(at, 6, user);
        const size_t nullList = filled.find(L"D:NO_ACCESS_CONTROL");
        if (nullList != std::wstring::npos) filled.erase(nullList);
        EXPECT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(filled.c_str(), SDDL_REVISION_1,
                                                                           &converted, nullptr))
            << "SDDL " << ::testing::PrintToString(filled);
        attributes.lpSecurityDescriptor = converted;
        if (nullList == std::wstring::npos) return;
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ::GetSecurityDescriptorOwner(converted, &owner, &defaulted);
        ::InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorOwner(&nullDacl, owner, FALSE);
        ::SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE);
        attributes.lpSecurityDescriptor = &nullDacl;
    }
    ~Sddl() { ::LocalFree(converted); }
    SECURITY_ATTRIBUTES* Get() { return converted ? &attributes : nullptr; }
};

// Who owns an object and which SIDs its access list lets in.
struct Security {
    std::wstring owner;
    bool dacl = false;                 // an access list is present and not NULL
    bool protectedDacl = false;        // nothing is inherited into it
    std::vector<std::wstring> allowed; // the SIDs of its allow entries, in order
};

inline Security SecurityOf(HANDLE object) {
    Security security;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return security;
    security.owner = SidText(owner);
    security.dacl = dacl != nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    security.protectedDacl = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (::GetAce(dacl, i, &entry) && static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            security.allowed.push_back(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart));
    }
    ::LocalFree(descriptor);
    return security;
}

inline void ExpectOwnerOnly(HANDLE object) {
    const Security security = SecurityOf(object);
    const std::wstring user = CurrentUserSid();
    EXPECT_EQ(security.owner, user);
    EXPECT_TRUE(security.dacl);
    EXPECT_TRUE(security.protectedDacl);
    EXPECT_EQ(security.allowed, std::vector<std::wstring>{user});
}

// What the launcher makes of the show event: the current user as owner and
// a protected access list granting that user alone.
inline constexpr wchar_t kOwnerOnly[] = L"O:{user}D:P(A;;GA;;;{user})";

// An object put under `name` first, as a squatter or the other side would:
// a mapping of `size` bytes holding the close command where it fits (its
// view in `*bytes`), an event, or a mutex. Null when it could not be made.
enum class SquatterKind { Mapping, Event, Mutex };
inline HANDLE MakeSquatter(SquatterKind kind, const std::wstring& name, Sddl& security, DWORD size,
                           unsigned char** bytes) {
    *bytes = nullptr;
    if (kind == SquatterKind::Event) return ::CreateEventW(security.Get(), TRUE, FALSE, name.c_str());
    if (kind == SquatterKind::Mutex) return ::CreateMutexW(security.Get(), FALSE, name.c_str());
    HANDLE mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, security.Get(), PAGE_READWRITE, 0, size, name.c_str());
    if (!mapping) return nullptr;
    *bytes = static_cast<unsigned char*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size));
    if (*bytes && size >= 16) std::memcpy(*bytes + 12, "CNAC", 4);
    return mapping;
}
