// Test tool: holds a named lock from a second process.
// hold_lock.exe <lock name> <ready file> <release file>
// Exit 0 after holding the lock until the release file appears; exit 3 when
// the lock was refused (the refusal text goes to standard output).
#include <windows.h>

#include <cstdio>

#include "platform/guards.h"
#include "platform/wide.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    auto lock = d2r::AcquireNamedMutex(d2r::narrow(argv[1]));
    if (!lock.isOk()) {
        std::printf("%s\n", lock.error().text.c_str());
        return 3;
    }
    HANDLE f = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    for (int i = 0; i < 600; ++i) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(100);
    }
    return 4;
}
