// Win32 backend: the game server reachability probe over Winsock 2.
#include "platform/sockets.h"

#include <winsock2.h> // before windows.h, which would bring the old winsock.h
#include <ws2tcpip.h>

#include <windows.h>

namespace plat {

void NetworkStartup() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data); // no matching cleanup: the probe lives as long as the process
}

bool TcpConnectable(const std::string& host, const char* port, uint32_t timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), port, &hints, &addresses) != 0 || !addresses) return false;
    bool online = false;
    SOCKET s = ::socket(addresses->ai_family, SOCK_STREAM, 0);
    if (s != INVALID_SOCKET) {
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        ::connect(s, addresses->ai_addr, static_cast<int>(addresses->ai_addrlen));
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
        if (::select(0, nullptr, &writable, nullptr, &wait) > 0) {
            // Some stacks also mark a refused connection writable; only a
            // connection without a pending error counts.
            int error = 0;
            int length = sizeof error;
            online = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
                     error == 0;
        }
        ::closesocket(s);
    }
    ::freeaddrinfo(addresses);
    return online;
}

} // namespace plat
