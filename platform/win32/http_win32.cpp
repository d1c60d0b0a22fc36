// Win32 backend: one synchronous HTTP(S) GET over WinHTTP, with automatic
// proxy discovery, the platform's certificate checks, fixed time-outs and
// transparent gzip/deflate decoding where WinHTTP offers it.
#include "platform/http.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <new>

namespace {

constexpr DWORD kReadBufferSize = 262144;
constexpr DWORD kHandOverMs = 250;
constexpr std::align_val_t kReadBufferAlignment{32};

struct Handles {
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~Handles() {
        if (request) ::WinHttpCloseHandle(request);
        if (connection) ::WinHttpCloseHandle(connection);
        if (session) ::WinHttpCloseHandle(session);
    }
};

} // namespace

namespace plat {

HttpResult HttpGet(const std::wstring& url, const wchar_t* userAgent, HttpChunkFn chunk, void* context) {
    HttpResult result;
    wchar_t host[256];
    wchar_t path[2048];
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        result.outcome = HttpOutcome::BadUrl;
        return result;
    }

    Handles h;
    h.session = ::WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    // Automatic proxy discovery needs Windows 8.1; older systems take the
    // configured proxy.
    if (!h.session)
        h.session = ::WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
    if (!h.session) return result;
    h.connection = ::WinHttpConnect(h.session, host, parts.nPort, 0);
    if (!h.connection) return result;
    h.request = ::WinHttpOpenRequest(h.connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!h.request) return result;
    ::WinHttpSetTimeouts(h.request, 10000, 10000, 20000, 30000);

    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
    result.decompressionAsked = true;
    result.sessionDecompression =
        ::WinHttpSetOption(h.session, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
    if (!result.sessionDecompression) result.sessionDecompressionError = ::GetLastError();
    result.requestDecompression =
        ::WinHttpSetOption(h.request, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
    if (!result.requestDecompression) result.requestDecompressionError = ::GetLastError();

    if (!::WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                              0) ||
        !::WinHttpReceiveResponse(h.request, nullptr))
        return result;

    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result.status = status;
    if (status != 200) {
        result.outcome = HttpOutcome::BadStatus;
        return result;
    }

    auto* buffer = static_cast<uint8_t*>(::operator new[](kReadBufferSize, kReadBufferAlignment));
    // Reads ask only for what has arrived: a read of a whole buffer would
    // wait for all of it (Wine's does), and a server that drips bytes would
    // then never let the caller see how slowly the transfer goes. The pieces
    // gather in the buffer, which goes to the caller when full, at the end,
    // or when it has held data for kHandOverMs.
    DWORD filled = 0;
    DWORD firstByteTick = 0;
    auto handOver = [&] {
        const bool accepted = filled == 0 || chunk(context, buffer, filled);
        filled = 0;
        return accepted;
    };
    for (;;) {
        DWORD available = 0;
        DWORD got = 0;
        if (!::WinHttpQueryDataAvailable(h.request, &available) ||
            (available > 0 && !::WinHttpReadData(h.request, buffer + filled,
                                                 std::min(available, kReadBufferSize - filled), &got))) {
            handOver(); // the caller still gets what came before the failure
            result.outcome = HttpOutcome::ReadFailed;
            break;
        }
        if (got == 0) {
            result.outcome = handOver() ? HttpOutcome::Complete : HttpOutcome::Abandoned;
            break;
        }
        if (filled == 0) firstByteTick = ::GetTickCount();
        filled += got;
        if ((filled == kReadBufferSize || ::GetTickCount() - firstByteTick >= kHandOverMs) && !handOver()) {
            result.outcome = HttpOutcome::Abandoned;
            break;
        }
    }
    ::operator delete[](buffer, kReadBufferAlignment);
    return result;
}

} // namespace plat
