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

// Set up once at the start of a command-line run. The console's code page is
// left alone: it belongs to the shell, and what we write is right in any.
class Console {
public:
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void out(const std::string& line) const { out_.write(line + "\n"); }
    void err(const std::string& line) const { err_.write(line + "\n"); }
    // The question's texts go to standard error, so "> log.txt" never hides one.
    void prompt(const std::string& text) const { err_.write(text); }
    // One typed line without its line break; nullopt at the end of the input
    // or when there is no input at all.
    std::optional<std::string> readLine();
    // Typed at a console (echoed there already), not read from a file or pipe.
    bool interactive() const { return inConsole_; }
    // Neither a console nor a redirected standard error: started from
    // Explorer or a shortcut, where nobody would read what we write.
    bool unseen() const { return !hasErr_; }

private:
    std::optional<ScopedHandle> ownOut_, ownErr_, ownIn_;  // CONOUT$ / CONIN$ when we opened them
    OutStream out_, err_;
    HANDLE in_ = nullptr;
    bool inConsole_ = false;
    bool hasErr_ = false;
};

}  // namespace d2r::ui
