// launcher.cfg in the game folder: the one place where a studio or a tester
// points the launcher at another update server ("update_url=...").
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The update server compiled into the launcher (ARVENHAL_UPDATE_URL).
extern const wchar_t* const kDefaultUpdateUrl;

// Reads the value after the first "update_url=" of the content up to CR, LF
// or the end, appends "/" when missing, and returns true with the URL when it
// is acceptable. Content shorter than 11 bytes, an empty value or a refused
// URL return false.
bool ParseLauncherConfig(std::string_view content, std::wstring* url);

// True for "https://..." and for plain "http://" only when the host is exactly
// localhost or an IPv4 literal in 127.0.0.0/8, 10.0.0.0/8 or 192.168.0.0/16,
// optionally followed by ":port".
bool IsAcceptedUpdateUrl(std::wstring_view url);

// The base URL of a mirror, from a file list's "mirror" line or a
// "mirror_url=" line here: visible ASCII without query or fragment, accepted
// as update_url is (IsAcceptedUpdateUrl), "/" added when missing. False for
// any other text.
bool MirrorUrlFrom(std::string_view text, std::wstring* url);

// Every acceptable "mirror_url=" line of the content (each up to CR, LF or
// the end), in order: more servers that hold the same blobs, tried after
// the update server and the mirrors the file list names.
std::vector<std::wstring> ParseMirrorUrls(std::string_view content);
// The same from gameFolder + "launcher.cfg" (its first 4,096 bytes).
std::vector<std::wstring> ReadMirrorUrls(const std::wstring& gameFolder);

// The update base URL for this start: launcher.cfg's accepted value, else the
// built-in one. Reads at most 4,096 bytes; a missing file keeps the default.
// `source`, when given, says where the URL came from, for the (French)
// log: "launcher.cfg", "adresse intégrée", or "adresse intégrée :
// launcher.cfg sans ligne update_url= utilisable".
std::wstring ReadUpdateBaseUrl(const std::wstring& gameFolder, std::wstring* source = nullptr);
