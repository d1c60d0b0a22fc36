// Naming rules of published paths; see path_rules.h.
#include "tools/publish/path_rules.h"

#include "core/game_paths.h"
#include "core/text.h"

#include <cwctype>
#include <locale.h>
#include <map>

namespace {

// Decides whether a relative path may be published and finds paths that collide on Windows.
// GamePathProblem returns the first problem it meets, as a phrase: it checks the whole path, then
// each component through ComponentProblem, then the names the launcher keeps for itself.
// FoldedPath makes the key by which LetterCaseClashes and publish.cpp match paths whatever their
// letter case. Utf16Length counts straight from the bytes and is right only for valid UTF-8, so
// that check has to stay ahead of the length checks.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string ComponentProblem(std::string_view component) {
    switch (NameFaultOf(WideFromUtf8(component))) {
    case NameFault::None:
        return {};
    case NameFault::Empty:
        return "has an empty folder name";
    case NameFault::ControlCharacter:
        return "holds a control character, which Windows file names cannot hold";
    case NameFault::ForbiddenCharacter:
        // NameFaultOf tells only the kind of fault, so the name is searched again for the
        // character to quote.
        for (char c : component)
            if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
                return std::string("holds the character ") + c + ", which Windows file names cannot hold";
        return "holds a character that Windows file names cannot hold";
    case NameFault::TrailingDotOrSpace:
        return "has a name ending with a dot or a space, which Windows drops";
    case NameFault::DeviceName:
        return "uses the reserved Windows device name \"" + std::string(component) + "\"";
    }
    return {};
}

// C.UTF-8 gives towupper the Unicode case pairs; without it only ASCII folds.
locale_t FoldingLocale() {
    // Made once, on first use, and kept for the life of the process. It is null when the system
    // has no C.UTF-8 locale, and FoldedPath tests for that.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string GamePathProblem(std::string_view path) {
    if (path.empty()) return "is empty";
    if (path.find('\n') != std::string_view::npos || path.find('\r') != std::string_view::npos)
        return "holds a line feed or carriage return, which the file list cannot carry";
    // Text that does not survive the trip to wide characters and back is taken as invalid.
    if (Utf8FromWide(WideFromUtf8(path)) != path)
        return "is not valid UTF-8, which the file list needs for names";
    if (path.front() == '/') return "begins with a slash; listed paths are relative to the game folder";
    // Matches two dots anywhere, so "a..b.dat" is refused as well as "../a".
    if (path.find("..") != std::string_view::npos)
        return "holds \"..\", which makes the launcher refuse the whole list";
    if (path.find(':') != std::string_view::npos)
        return "holds \":\", which makes the launcher refuse the whole list";
    if (path.find('\\') != std::string_view::npos)
        return "holds a backslash, which Windows reads as a folder separator";
    if (size_t length = Utf16Length(path); length > kMaxListedPath)
        return "is " + std::to_string(length) +
               " characters long; with \".part\" in a game folder of up to " +
               std::to_string(kGameFolderAllowance) + " characters Windows takes at most " +
               std::to_string(kMaxListedPath);
    size_t lastSlash = path.rfind('/');
    // The folder is all that precedes the last slash: "data/maps/field.dat" gives "data/maps", 9
    // units. A file at the top counts 0.
    if (size_t length = lastSlash == std::string_view::npos ? 0 : Utf16Length(path.substr(0, lastSlash));
        length > kMaxListedFolder)
        return "lies in a folder " + std::to_string(length) + " characters long; in a game folder of up to " +
               std::to_string(kGameFolderAllowance) + " characters Windows creates folders of at most " +
               std::to_string(kMaxListedFolder);
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        // The last component has no slash after it, so `end` is npos and substr takes the rest. A
        // path such as "data/" yields an empty last component.
        std::string problem =
            ComponentProblem(path.substr(start, end == std::string_view::npos ? end : end - start));
        if (!problem.empty()) return problem;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // "x.part" is where the launcher downloads "x", and the launcher refuses
    // a list that names one.
    constexpr std::string_view kPart = ".part";
    // The size test keeps the subtraction from wrapping on short paths. Letter case is ignored, so
    // "a.PART" is refused too.
    if (path.size() >= kPart.size() && EqualsIgnoreAsciiCase(path.substr(path.size() - kPart.size()), kPart))
        return "ends with \".part\", the name the launcher downloads a file under";
    if (IsLauncherOwnFile(WideFromUtf8(path), L""))
        return "is a file that the launcher itself writes in the game folder";
    return {};
}

std::string FoldedPath(std::string_view path) {
    std::wstring wide = WideFromUtf8(path);
    locale_t locale = FoldingLocale();
    for (wchar_t& c : wide) {
        // Without the locale only a to z fold, and clashes between accented letters go unseen.
        if (locale != static_cast<locale_t>(nullptr))
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - 32);
    }
    return Utf8FromWide(wide);
}

std::vector<std::string> LetterCaseClashes(const std::vector<std::string>& paths) {
    std::vector<std::string> clashes;
    std::map<std::string, std::string> files;   // folded -> first path seen
    std::map<std::string, std::string> folders; // folded folder -> a file inside it
    for (const std::string& path : paths) {
        std::string folded = FoldedPath(path);
        auto [file, added] = files.emplace(folded, path);
        // emplace keeps the path already there, so later spellings are reported against the first.
        // The same path given twice is no clash.
        if (!added && file->second != path)
            clashes.push_back(file->second + " and " + path +
                              " differ only in letter case; a Windows folder holds one");
        // Records each folder above the file: "a/b/c.dat" adds "a" and "a/b", both folded.
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.emplace(FoldedPath(path.substr(0, slash)), path);
    }
    // Needs a pass of its own, as a file may come before the path that needs its name as a folder:
    // "Maps" and the folder of "maps/x.dat" both fold to "MAPS".
    for (const auto& [folded, path] : files) {
        auto folder = folders.find(folded);
        if (folder != folders.end())
            clashes.push_back(path + " is a file, but " + folder->second +
                              " needs a folder of that name on Windows, where names ignore letter case");
    }
    return clashes;
}

size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (char c : utf8) {
        // Where char is signed, a byte of 0xF0 or more is negative and would fail the second test
        // below.
        unsigned char u = static_cast<unsigned char>(c);
        if ((u & 0xC0) != 0x80) ++units; // each lead byte starts a character
        if (u >= 0xF0) ++units;          // four bytes: beyond U+FFFF, a surrogate pair
    }
    return units;
}
