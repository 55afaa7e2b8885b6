// Test tool: a program that only waits, to stand in for another program that
// runs (copied under the name a test needs, such as the game's).
// wait_in_place.exe: waits until a file "stop" appears beside the executable,
// at most two minutes; exit 0 when it did, 4 when the time ran out.
#include <windows.h>

#include <string>

int wmain() {
    std::wstring path(MAX_PATH * 4, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return 2;
    path.resize(n);
    const std::wstring stop = path.substr(0, path.find_last_of(L'\\') + 1) + L"stop";
    for (int i = 0; i < 1200; ++i) {
        if (GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(100);
    }
    return 4;
}
