/*
 * Holds up a Windows logoff or shutdown while work is unfinished. A separate thread owns a hidden
 * window, whose procedure answers the session query, with a block reason if needed, and runs the
 * console event handler when the session really ends. The destructor meets that thread through
 * ready_, set under m_ whether or not the window could be made.
 */
#include "platform/session_end.h"

#include "platform/wide.h"

namespace d2r {

LRESULT answerQueryEndSession(HWND window, bool writing) {
    if (writing) {
        auto reason = wide(kSessionEndReason);
        ShutdownBlockReasonCreate(window, wptr(reason));
    }
    return TRUE;
}

// The hold comes before the reason is withdrawn, because Windows may end the process once this
// message is answered. With ending 0 the shutdown was cancelled, so only the reason goes.
LRESULT answerEndSession(HWND window, WPARAM ending, const std::function<void()>& holdUntilDone) {
    if (ending) holdUntilDone();
    ShutdownBlockReasonDestroy(window);
    return 0;
}

bool sessionEndAsksWindows() {
    // Wine's ntdll exports its version; Windows' never does.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return !ntdll || !GetProcAddress(ntdll, "wine_get_version");
}

SessionEndWatch::SessionEndWatch(ConsoleEvents& events) : events_(events) {
    thread_ = std::thread([this] { run(); });
}

void SessionEndWatch::waitUntilWatching() {
    std::unique_lock<std::mutex> l(m_);
    made_.wait(l, [&] { return ready_; });
}

SessionEndWatch::~SessionEndWatch() {
    // A window still being made would miss the close and keep its loop alive.
    waitUntilWatching();
    // Only the owning thread can destroy a window, so the close is posted: WM_CLOSE leads to
    // WM_DESTROY, then WM_QUIT, and run() returns for the join.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
}

void SessionEndWatch::run() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // already registered by an earlier watch: that class serves
    // A hidden top-level window, because message-only windows get no broadcasts such as the
    // session messages.
    HWND h = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, this);
    {
        std::lock_guard<std::mutex> l(m_);
        window_ = h;
        ready_ = true;
        made_.notify_all();
    }
    if (!h) return;  // no window: the session's end finds nothing to hold, as before
    MSG m;
    while (static_cast<int>(GetMessageW(&m, nullptr, 0, 0)) > 0) DispatchMessageW(&m);
}

LRESULT CALLBACK SessionEndWatch::proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null for messages sent before WM_NCCREATE.
    auto* self = reinterpret_cast<SessionEndWatch*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    switch (msg) {
        case WM_QUERYENDSESSION:
            if (self) return answerQueryEndSession(h, self->events_.acting());
            break;
        case WM_ENDSESSION: {
            // lp is a set of flags, so the logoff bit is tested with a mask; 0 means shutdown or
            // restart.
            const unsigned long event = (static_cast<unsigned long>(lp) & ENDSESSION_LOGOFF) ? CTRL_LOGOFF_EVENT
                                                                                               : CTRL_SHUTDOWN_EVENT;
            return answerEndSession(h, wp, [event] { ConsoleEvents::onEvent(event); });
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace d2r
