// Log-off and shut-down. A program that loads user32.dll, as this one does
// even on the command line, never sees CTRL_LOGOFF_EVENT or
// CTRL_SHUTDOWN_EVENT in its console handler: Windows asks its top-level
// windows instead (WM_QUERYENDSESSION) and ends the process as soon as
// WM_ENDSESSION returns. Both the window and the command line answer these
// messages so that a write is never cut off halfway.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/console_events.h"

namespace d2r {

// Shown by Windows beside the program while it holds the end of the session.
inline constexpr const char* kSessionEndReason = "설치기가 파일을 쓰고 있습니다. 끝날 때까지 기다려 주세요.";

// WM_QUERYENDSESSION: while an action writes, tells Windows why the program
// will hold the end. The end itself is never refused.
LRESULT answerQueryEndSession(HWND window, bool writing);
// WM_ENDSESSION: when the session does end, holds (holdUntilDone) until the
// running action has finished or rolled back; the process ends once this
// returns.
LRESULT answerEndSession(HWND window, WPARAM ending, const std::function<void()>& holdUntilDone);

// Whether this system ends a session by asking top-level windows: Windows
// does; Wine never does (its programs end with the Unix session).
bool sessionEndAsksWindows();

// The command line's window for these messages: hidden and top-level (a
// message-only window gets no broadcasts), on a thread of its own with its
// own message loop, for the life of the object. A session's end counts as a
// log-off or shut-down event of events: a question answers no, and the end
// waits for the running action.
//
// The first window of a process makes Wine start its window system, which
// costs tens of milliseconds; the window is therefore made beside the
// caller's work, and waitUntilWatching is called where the writing begins.
class SessionEndWatch {
public:
    // Starts making the window; does not wait for it.
    explicit SessionEndWatch(ConsoleEvents& events);
    ~SessionEndWatch();
    // Returns once the window takes the session's end (or could not be made).
    void waitUntilWatching();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // The class tests look the window up by: Wine never ends a session.
    static constexpr const wchar_t* kWindowClass = L"VelmoraInstallerSessionEnd";

private:
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
    void run();

    ConsoleEvents& events_;
    std::mutex m_;
    std::condition_variable made_;
    bool ready_ = false;
    HWND window_ = nullptr;
    std::thread thread_;
};

}  // namespace d2r
