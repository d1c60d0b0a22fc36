// launcher.cfg reading; see launcher_config.h.
#include "core/launcher_config.h"

#include "build_config.h"
#include "core/file_util.h"
#include "core/text.h"

// ReadUpdateBaseUrl hands this out as it is, with no check and no "/" added, so the build value
// must itself end with "/".
const wchar_t* const kDefaultUpdateUrl = ARVENHAL_UPDATE_URL;

namespace {

// "0" to "255" without leading zeros.
bool ParseOctet(std::wstring_view text, int* value) {
    // Three digits at most keep v at 999 or less, so the sum below cannot overflow.
    if (text.empty() || text.size() > 3) return false;
    // "0" passes but "010" does not, since some address parsers read a leading zero as octal.
    if (text.size() > 1 && text[0] == L'0') return false;
    int v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
    }
    if (v > 255) return false;
    *value = v;
    return true;
}

// Cuts the host at its first three dots and takes the whole remainder as the fourth octet.
// "127.0.0.1.evil.example" therefore fails on "1.evil.example", and "10.1" fails for want of a
// second dot.
bool IsPrivateIpv4(std::wstring_view host) {
    int octets[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = i < 3 ? host.find(L'.', start) : host.size();
        if (dot == std::wstring_view::npos) return false;
        if (!ParseOctet(host.substr(start, dot - start), &octets[i])) return false;
        start = dot + 1;
    }
    return octets[0] == 127 || octets[0] == 10 || (octets[0] == 192 && octets[1] == 168);
}

bool IsPort(std::wstring_view text) {
    if (text.empty() || text.size() > 5) return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return true;
}

} // namespace

bool IsAcceptedUpdateUrl(std::wstring_view url) {
    if (url.starts_with(L"https://")) return true;
    constexpr std::wstring_view kHttp = L"http://";
    if (!url.starts_with(kHttp)) return false;
    std::wstring_view rest = url.substr(kHttp.size());
    std::wstring_view authority = rest.substr(0, rest.find(L'/'));
    std::wstring_view host = authority;
    size_t colon = authority.find(L':');
    if (colon != std::wstring_view::npos) {
        if (!IsPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    return host == L"localhost" || IsPrivateIpv4(host);
}

bool ParseLauncherConfig(std::string_view content, std::wstring* url) {
    constexpr std::string_view kKey = "update_url=";
    if (content.size() < kKey.size()) return false;
    size_t at = content.find(kKey);
    if (at == std::string_view::npos) return false;
    std::string_view value = content.substr(at + kKey.size());
    // Without a line end find_first_of gives npos, and substr then keeps the value to the end of
    // the content.
    value = value.substr(0, value.find_first_of("\r\n"));
    if (value.empty()) return false;
    std::wstring candidate = WideFromUtf8(value);
    if (candidate.back() != L'/') candidate.push_back(L'/');
    if (!IsAcceptedUpdateUrl(candidate)) return false;
    *url = candidate;
    return true;
}

std::wstring ReadUpdateBaseUrl(const std::wstring& gameFolder, std::wstring* source) {
    std::string content;
    std::wstring url;
    // The name is appended directly, so gameFolder must end with a backslash. `present` is kept
    // apart from `usable` so that the log can tell an unreadable file from one without a good
    // line.
    const bool present = ReadFilePrefix(gameFolder + L"launcher.cfg", 4096, &content);
    const bool usable = present && ParseLauncherConfig(content, &url);
    if (source)
        *source = usable    ? L"launcher.cfg"
                  : present ? L"adresse int\u00E9gr\u00E9e : launcher.cfg sans ligne update_url= utilisable"
                            : L"adresse int\u00E9gr\u00E9e";
    return usable ? url : std::wstring(kDefaultUpdateUrl);
}

// A non-ASCII byte is refused whether char is signed (negative, so below the space) or unsigned
// (above 0x7F). The 512 limit applies before the "/" is added, and `url` is written only on
// success.
bool MirrorUrlFrom(std::string_view text, std::wstring* url) {
    if (text.empty() || text.size() > 512) return false;
    // Visible ASCII only: no space, control character or non-ASCII byte can
    // change what the URL names on its way to the system; no query or
    // fragment, which would swallow the path appended to it.
    for (char c : text)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#') return false;
    std::wstring candidate = WideFromAscii(text);
    if (candidate.back() != L'/') candidate.push_back(L'/');
    if (!IsAcceptedUpdateUrl(candidate)) return false;
    *url = std::move(candidate);
    return true;
}

std::vector<std::wstring> ParseMirrorUrls(std::string_view content) {
    constexpr std::string_view kKey = "mirror_url=";
    std::vector<std::wstring> urls;
    // The search resumes one character after each match, and `continue` still runs that step. A
    // refused line is passed over without ending the scan.
    for (size_t at = content.find(kKey); at != std::string_view::npos; at = content.find(kKey, at + 1)) {
        // Only at a line's start, so that "update_url=...mirror_url=" is no mirror.
        if (at > 0 && content[at - 1] != '\n' && content[at - 1] != '\r') continue;
        std::string_view value = content.substr(at + kKey.size());
        value = value.substr(0, value.find_first_of("\r\n"));
        std::wstring url;
        if (MirrorUrlFrom(value, &url)) urls.push_back(std::move(url));
    }
    return urls;
}

// An unreadable file gives an empty list; mirrors have no built-in default.
std::vector<std::wstring> ReadMirrorUrls(const std::wstring& gameFolder) {
    std::string content;
    return ReadFilePrefix(gameFolder + L"launcher.cfg", 4096, &content) ? ParseMirrorUrls(content)
                                                                        : std::vector<std::wstring>();
}
