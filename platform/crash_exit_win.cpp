#include "platform/crash_exit.h"

#include <windows.h>

#include <csignal>
#include <exception>

namespace d2r {

namespace {

// Builds the line in a fixed buffer: the heap may be what failed.
void appendText(char*& p, const char* s) {
    while (*s) *p++ = *s++;
}

void appendHex(char*& p, unsigned long long v, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) *p++ = hex[(v >> (4 * i)) & 15];
}

// One line on standard error, then the end of the process with the fixed code.
[[noreturn]] void endCrashed(const char* what, unsigned long long code, unsigned long long address) {
    char line[200];
    char* p = line;
    // The English words are what a test log is searched for.
    appendText(p, "오류: 처리되지 않은 예외로 프로그램을 끝냅니다 (unhandled exception: ");
    appendText(p, what);
    appendText(p, " 0x");
    appendHex(p, code, 8);
    appendText(p, " at 0x");
    appendHex(p, address, 16);
    appendText(p, ")\r\n");
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, done = 0;
    if (err && err != INVALID_HANDLE_VALUE) {
        if (GetConsoleMode(err, &mode)) {
            wchar_t wline[200];
            const int n = MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(p - line), wline, 200);
            if (n > 0) WriteConsoleW(err, wline, static_cast<DWORD>(n), &done, nullptr);
        } else {
            WriteFile(err, line, static_cast<DWORD>(p - line), &done, nullptr);
        }
    }
    // No debugger, no destructors, no exit handlers: whatever runs now runs
    // on a broken process, and the other threads stop where they are.
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    ExitProcess(kCrashExitCode);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : nullptr;
    endCrashed("fault", rec ? rec->ExceptionCode : 0,
               rec ? reinterpret_cast<unsigned long long>(rec->ExceptionAddress) : 0);
}

// A C++ exception that leaves a thread, and abort(): the runtime would end
// with 3, which the command line gives to a question answered no.
[[noreturn]] void onTerminate() { endCrashed("terminate", 0, 0); }
void onAbort(int) { endCrashed("abort", 0, 0); }

}  // namespace

void endProcessOnUnhandledException() {
    // The filter ends the process before any system error box could show.
    // (No error mode is set: every program started from here, the game too,
    // would inherit it.)
    SetUnhandledExceptionFilter(onUnhandledException);
    std::set_terminate(onTerminate);
    std::signal(SIGABRT, onAbort);
}

}  // namespace d2r
