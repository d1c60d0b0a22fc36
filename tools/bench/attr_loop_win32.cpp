// The floor of an up-to-date check: reads the attributes (size and last-write
// time) of every file named in a list, the way the launcher's check does for
// a file whose install-state record matches, and prints the time per file.
// Usage: attr_loop.exe LIST [ROUNDS]
//   LIST: UTF-8 text, one full Windows path a line. Prints one line per round:
//   "attr_loop: N files in T ms = U us/file (M missing)".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    HANDLE list = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (list == INVALID_HANDLE_VALUE) return 1;
    std::string text;
    char block[65536];
    DWORD got = 0;
    while (::ReadFile(list, block, sizeof block, &got, nullptr) && got) text.append(block, got);
    ::CloseHandle(list);
    std::vector<std::wstring> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            int n = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
            std::wstring wide(static_cast<size_t>(n), L'\0');
            ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
            paths.push_back(wide);
        }
        start = end + 1;
    }
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    for (int r = 0; r < rounds; ++r) {
        LARGE_INTEGER t0, t1;
        unsigned long long sum = 0;
        size_t missing = 0;
        ::QueryPerformanceCounter(&t0);
        for (const std::wstring& path : paths) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
                sum += data.nFileSizeLow + data.ftLastWriteTime.dwLowDateTime;
            else
                ++missing;
        }
        ::QueryPerformanceCounter(&t1);
        double ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
        std::printf("attr_loop: %zu files in %.1f ms = %.1f us/file (%zu missing, checksum %llu)\n", paths.size(), ms,
                    paths.empty() ? 0.0 : 1000.0 * ms / static_cast<double>(paths.size()), missing, sum % 1000);
    }
    return 0;
}
