// The command line's console: the console of the program that started us, or
// the files and pipes our standard handles were redirected to.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/scoped_win.h"

namespace d2r::ui {

// One output stream: a console gets UTF-16 through WriteConsoleW (right in
// any code page), a redirected file or pipe gets the UTF-8 bytes. Line breaks
// are written as CR LF.
class OutStream {
public:
    OutStream() = default;
    explicit OutStream(HANDLE h);
    void write(const std::string& text) const;

private:
    HANDLE h_ = nullptr;
    bool console_ = false;
};

// Set up once at the start of a command-line run; restores the console's
// output code page when it goes.
class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void out(const std::string& line) const { out_.write(line + "\n"); }
    void err(const std::string& line) const { err_.write(line + "\n"); }
    void prompt(const std::string& text) const { out_.write(text); }
    // One typed line without its line break; nullopt at the end of the input
    // or when there is no input at all.
    std::optional<std::string> readLine();
    // Typed at a console (echoed there already), not read from a file or pipe.
    bool interactive() const { return inConsole_; }

private:
    std::optional<ScopedHandle> ownOut_, ownErr_, ownIn_;  // CONOUT$ / CONIN$ when we opened them
    OutStream out_, err_;
    HANDLE in_ = nullptr;
    bool inConsole_ = false;
    UINT savedOutputCP_ = 0;
};

// Ignores Ctrl+C and Ctrl+Break while it lives: an install or restore cut off
// halfway would leave the target half written. At the question the read ends
// instead, which answers no.
class InterruptShield {
public:
    InterruptShield();
    ~InterruptShield();
    InterruptShield(const InterruptShield&) = delete;
    InterruptShield& operator=(const InterruptShield&) = delete;
};

}  // namespace d2r::ui
