// The installer (or any executable) started as a child process with its
// standard output and error in files and its input from a file or a pipe, as
// a player's shell or script starts it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crash_exit.h"
#include "platform/wide.h"
#include "tests/test_support.h"
#include "ui/command_line.h"

namespace testsupport {

using Args = std::vector<std::string>;

inline std::wstring quoted(const std::string& arg) { return *d2r::wide(d2r::cli::quoteArgument(arg)); }

inline HANDLE inheritable(HANDLE h) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

inline HANDLE openForChild(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return CreateFileW(d2r::wide(path)->c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

struct Outcome {
    unsigned long code = 99;
    std::string out, err;
};

// The installer started with its standard output and error in files and its
// input from a file (by default empty: the end of the input at once) or from
// a pipe the test writes to.
class Child {
public:
    // rawTail goes onto the command line as it is, after the quoted args.
    Child(const std::string& exe, const Args& args, const std::string& workDir, const std::string& input,
          bool inputPipe = false, const std::wstring& rawTail = L"")
        : outPath_(workDir + "\\out-" + std::to_string(++counter_) + ".txt"), errPath_(outPath_ + ".err") {
        std::wstring cmd = quoted(exe);
        for (const auto& a : args) cmd += L" " + quoted(a);
        cmd += rawTail;
        HANDLE in = nullptr;
        if (inputPipe) {
            SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
            CreatePipe(&in, &pipeWrite_, &sa, 0);
            SetHandleInformation(pipeWrite_, HANDLE_FLAG_INHERIT, 0);
        } else {
            std::string inPath = outPath_ + ".in";
            writeBytes(inPath, input);
            in = openForChild(inPath, false);
        }
        HANDLE out = openForChild(outPath_, true), err = openForChild(errPath_, true);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = inheritable(in);
        si.hStdOutput = out;
        si.hStdError = err;
        PROCESS_INFORMATION pi{};
        // Now and then Wine fails to start a process at all; one that never
        // started is asked for again, a few times. A process that started is
        // never run again, whatever became of it.
        for (int attempt = 0; attempt < 3 && !process_; ++attempt) {
            if (attempt > 0) Sleep(250);
            if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
                CloseHandle(pi.hThread);
                process_ = pi.hProcess;
            }
        }
        for (HANDLE h : {in, out, err}) CloseHandle(h);
    }
    ~Child() {
        closeInput();
        if (process_) {
            if (WaitForSingleObject(process_, 60000) != WAIT_OBJECT_0) TerminateProcess(process_, 98);
            CloseHandle(process_);
        }
    }
    bool started() const { return process_ != nullptr; }
    DWORD pid() const { return process_ ? GetProcessId(process_) : 0; }
    std::string out() const { return readBytes(outPath_); }
    std::string err() const { return readBytes(errPath_); }
    void type(const std::string& text) {
        DWORD done = 0;
        WriteFile(pipeWrite_, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    }
    void closeInput() {
        if (pipeWrite_) CloseHandle(pipeWrite_);
        pipeWrite_ = nullptr;
    }
    // crashExpected: the test makes the crash itself (a seam).
    Outcome finish(bool crashExpected = false) {
        Outcome o;
        if (!process_) return o;
        // A process still running has no exit code yet (GetExitCodeProcess
        // would give STILL_ACTIVE, 259): it is ended and the test fails.
        if (WaitForSingleObject(process_, 120000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the installer did not end within 120 s";
            TerminateProcess(process_, 98);
            WaitForSingleObject(process_, 10000);
        }
        DWORD code = 99;
        GetExitCodeProcess(process_, &code);
        o.code = code;
        o.out = readBytes(outPath_);
        o.err = readBytes(errPath_);
        // Whatever the test expects, a crash is a failure.
        if (code == d2r::kCrashExitCode && !crashExpected) ADD_FAILURE() << "the installer crashed: " << o.err;
        return o;
    }

private:
    static inline int counter_ = 0;
    std::string outPath_, errPath_;
    HANDLE pipeWrite_ = nullptr;
    HANDLE process_ = nullptr;
};

}  // namespace testsupport
