// Win32 backend: the owner-only folder and the owner test of the user data
// fallback folder.
#include "platform/platform.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace plat {

bool CreateOwnerOnlyFolder(const std::wstring& path) {
    // Protected (not inheriting from the game folder): full access for the
    // owner rights principal and for the local system account, nobody else.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)",
                                                                 SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    BOOL ok = ::CreateDirectoryW(path.c_str(), &attributes);
    DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    return ok != FALSE;
}

bool OwnedByCurrentUser(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool result = false;
    HANDLE token = nullptr;
    if (owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char buffer[256];
        DWORD size = 0;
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

} // namespace plat
