// Test tool: starts a program the way a player's Windows starts it.
// start_as.exe explorer <command file> <pid file>
//     as Explorer does (a dropped folder, "Open with"): no console, no
//     standard handles, nothing inherited.
// start_as.exe console <command file> <pid file> <out file> <err file>
//     from a console window of its own whose keyboard is the program's
//     standard input, as cmd.exe starts it; output and errors go to files.
// The command file holds the whole command line in UTF-8. Exits with the
// program's exit code once it ends (90 and up: the tool itself failed).
#include <windows.h>

#include <string>

namespace {

std::wstring readCommand(const wchar_t* path) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return L"";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    bytes.resize(got);
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return w;
}

HANDLE openInheritable(const wchar_t* path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition, 0, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 90;
    const std::wstring mode = argv[1];
    std::wstring cmd = readCommand(argv[2]);
    if (cmd.empty()) return 91;
    FreeConsole();
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    DWORD flags = DETACHED_PROCESS;
    BOOL inherit = FALSE;
    if (mode == L"console") {
        if (argc < 6 || !AllocConsole()) return 92;
        si.hStdInput = openInheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        si.hStdOutput = openInheritable(argv[4], GENERIC_WRITE, CREATE_ALWAYS);
        si.hStdError = openInheritable(argv[5], GENERIC_WRITE, CREATE_ALWAYS);
        flags = 0;
        inherit = TRUE;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &si, &pi)) return 93;
    CloseHandle(pi.hThread);
    HANDLE pidFile = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (pidFile != INVALID_HANDLE_VALUE) {
        std::string pid = std::to_string(pi.dwProcessId);
        DWORD done = 0;
        WriteFile(pidFile, pid.data(), static_cast<DWORD>(pid.size()), &done, nullptr);
        CloseHandle(pidFile);
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 94;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
